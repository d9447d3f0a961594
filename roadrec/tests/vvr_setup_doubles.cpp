#include "vvr_setup_doubles.h"

#include <cstring>
#include <mutex>

#include "roadrec/record_vvr_callbacks.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"

namespace {

std::mutex g_lock;
VvrTestOptions g_options;
std::string g_line;
std::vector<VvrOsdCall> g_osd;
std::vector<int> g_rates, g_reloads;

}  // namespace

VvrTestOptions& VvrOptions() { return g_options; }

void VvrSetOverlayLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_line = line;
}

std::vector<VvrOsdCall> VvrOsdCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_osd;
}

std::vector<int> VvrUserDataRates() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_rates;
}

std::vector<int> VvrTuningReloads() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_reloads;
}

void VvrDoublesReset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_options = VvrTestOptions();
  g_line.clear();
  g_osd.clear();
  g_rates.clear();
  g_reloads.clear();
  RecordVvrCallbacks up = RECORD_VVR_Callbacks();
  up.userDataRateSet = RecordUserDataRateSet;
  RECORD_VVR_SetCallbacks(up);
}

// ---- Option values ----
int Record_get_isp_debug_mode(void) { return g_options.ispDebug; }
const char* Record_isp_opd_path_get(void) { return g_options.opdPath; }
int RecordIsCustomClockSet(void) { return g_options.clockSet; }
int RecordGetCustomCodecCLK(void) { return g_options.clock; }
int RecordIsCodecTricky(void) { return g_options.trick; }
const char* Record_isp_tuning_ver_reload(int wdr) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_reloads.push_back(wdr);
  return g_options.tuningVersion;
}

// ---- Overlay line ----
int RECORD_OSD_MakeString(char* buffer, int size, int unused1, int unused2, int tempFlag, int offReason) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_osd.push_back({size, unused1, unused2, tempFlag, offReason});
  if (buffer && size > 0) {
    size_t n = size >= 2 && g_line.size() > size_t(size - 2) ? size_t(size - 2) : g_line.size();
    if (size < 2) n = 0;
    memcpy(buffer, g_line.data(), n);
    buffer[n] = 0;
  }
  return int(g_line.size());
}

// ---- The control layer's rate setter ----
int RecordUserDataRateSet(int rate) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_rates.push_back(rate);
  }
  RecordEditInfo([rate](ROADREC_INFO& i) { i.userDataRate = rate; });
  return rate;
}

// ---- Pipeline callbacks: only their addresses matter (each returns its own
// value, so that no two can be folded into one) ----
int RECORD_VVR_UserDataCallBack(void) { return 101; }
int RECORD_VVR_Motion_Callback(void*, int, unsigned int) { return 102; }
int RECORD_VVR_TextOverlayCallBack(void*, unsigned char*, int, int, int) { return 103; }
int RECORD_VVR_FontOverlayCallBack(char*, int, int) { return 104; }
int RECORD_VVR_TextISPDebugCallBack(void*, unsigned char*, int, int, int) { return 105; }
int RECORD_VVR_TextOPDDebugCallBack(unsigned char*, char*, int, int, int, int) { return 106; }
int RECORD_VVR_RawCallback(void*, int, int) { return 107; }
int RECORD_VVR_StopNGoCallback(void*, void*, int, int) { return 108; }
int RECORD_VVR_AudioDumpCallBack(void*, int) { return 109; }
