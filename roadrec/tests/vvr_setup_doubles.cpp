/*
 * Stands in for the option readers and the rate setter beside the set-up layer. A test fills one
 * options struct through a reference, the layer reads its fields through the C functions below,
 * and the calls worth checking are kept in vectors. The getters hand out copies made under the
 * lock, so a test can look at them while another thread still adds to them.
 */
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
std::vector<int> g_rates, g_reloads;

}  // namespace

VvrTestOptions& VvrOptions() { return g_options; }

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
  g_rates.clear();
  g_reloads.clear();
  if (VvrCallbackDoublesReset) VvrCallbackDoublesReset();
  // The current table is read, one entry changed and the table put back, so callbacks installed by
  // others survive this reset.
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

// ---- The control layer's rate setter ----
int RecordUserDataRateSet(int rate) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_rates.push_back(rate);
  }
  // The lock is dropped before this edit, so g_lock is not held while the record is being changed.
  RecordEditInfo([rate](ROADREC_INFO& i) { i.userDataRate = rate; });
  return rate;
}
