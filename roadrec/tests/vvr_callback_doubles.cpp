// Doubles of the pipeline's callbacks and the overlay line for the tests of
// the set-up, start and file layers (the callback layer's own tests link the
// real ones instead).
#include <cstring>
#include <mutex>

#include "roadrec/record_seams.h"
#include "vvr_setup_doubles.h"

namespace {

std::mutex g_lock;
std::string g_line;
std::vector<VvrOsdCall> g_osd;

}  // namespace

void VvrSetOverlayLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_line = line;
}

std::vector<VvrOsdCall> VvrOsdCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_osd;
}

void VvrCallbackDoublesReset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_line.clear();
  g_osd.clear();
}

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

// Only their addresses matter (each returns its own value, so that no two
// can be folded into one).
int RECORD_VVR_UserDataCallBack(void) { return 101; }
int RECORD_VVR_Motion_Callback(void*, int, unsigned int) { return 102; }
int RECORD_VVR_TextOverlayCallBack(void*, unsigned char*, int, int, int) { return 103; }
int RECORD_VVR_FontOverlayCallBack(char*, int, int) { return 104; }
int RECORD_VVR_TextISPDebugCallBack(void*, unsigned char*, int, int, int) { return 105; }
int RECORD_VVR_TextOPDDebugCallBack(unsigned char*, char*, int, int, int, int) { return 106; }
int RECORD_VVR_RawCallback(void*, int, int) { return 107; }
int RECORD_VVR_StopNGoCallback(void*, void*, int, int) { return 108; }
int RECORD_VVR_AudioDumpCallBack(void*, int) { return 109; }
