// The recording double of CRtc for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/rtc/rtc.h"

#include <mutex>

#include "call_log.h"
#include "driver_doubles.h"

using ctltest::RecordCall;

namespace {

std::mutex g_lock;
struct tm g_rtc_time;

}  // namespace

CRtc::CRtc(int id, const char* name) : CDriver(id, name, "BB_DEBUG_RTC") {}
int CRtc::CheckRTCReset() { return RecordCall(0, "CRtc::CheckRTCReset()"); }
int CRtc::ClearRTCReset() { return RecordCall(1, "CRtc::ClearRTCReset()"); }
int CRtc::SetSystemRtcTime(struct tm* time, int writeChip) {
  if (!time) return RecordCall(1, "CRtc::SetSystemRtcTime(null, %d)", writeChip);
  return RecordCall(1, "CRtc::SetSystemRtcTime(%04d/%02d/%02d %02d:%02d:%02d, %d)", time->tm_year + 1900,
                    time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec, writeChip);
}
int CRtc::GetTime(struct tm* time) {
  if (time) {
    std::lock_guard<std::mutex> lock(g_lock);
    *time = g_rtc_time;
  }
  return RecordCall(1, "CRtc::GetTime()");
}

namespace ctltest {

void SetRtcTime(const struct tm& time) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_rtc_time = time;
}

}  // namespace ctltest
