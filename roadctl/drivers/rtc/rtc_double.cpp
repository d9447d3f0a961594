// The recording double of CRtc for the state-machine tests: its shape
// without a thread or chip, and each declared operation recorded in the call
// log.
#include "drivers/rtc/rtc.h"

#include <mutex>

#include "call_log.h"
#include "driver_doubles.h"

using ctltest::RecordCall;

namespace {

// Guards g_rtc_time, the one time that all doubles share, so a test may set it while another
// thread reads it.
std::mutex g_lock;
struct tm g_rtc_time;

int RecordTime(int result, const char* op, const struct tm* time, int writeChip) {
  // A null time is logged as null instead of being read for its fields.
  if (!time) return RecordCall(result, "CRtc::%s(null, %d)", op, writeChip);
  return RecordCall(result, "CRtc::%s(%04d/%02d/%02d %02d:%02d:%02d, %d)", op, time->tm_year + 1900,
                    time->tm_mon + 1, time->tm_mday, time->tm_hour, time->tm_min, time->tm_sec, writeChip);
}

void CopyTime(struct tm* time) {
  if (!time) return;
  std::lock_guard<std::mutex> lock(g_lock);
  *time = g_rtc_time;
}

}  // namespace

// Does not call Init or touch a clock, so construction adds no CRtc entry to the call log.
CRtc::CRtc(int id, const char* name) : CDriver(id, name, "BB_DEBUG_RTC") {}
CRtc::~CRtc() { Destroy(); }
int CRtc::Init() { return 1; }
int CRtc::Enable() { return CDriver::Enable(); }
int CRtc::Disable() { return CDriver::Disable(); }
// Answers as if the chip were found, in line with the reads below, which give 1.
int CRtc::ExtRTCIsExist() { return RecordCall(kS35390A, "CRtc::ExtRTCIsExist()"); }
int CRtc::CheckRTCReset() { return RecordCall(0, "CRtc::CheckRTCReset()"); }
int CRtc::ClearRTCReset() { return RecordCall(1, "CRtc::ClearRTCReset()"); }
// Hands out the time last given to SetRtcTime, the same one GetTime gives. A null pointer is
// accepted and the call still recorded.
int CRtc::GetRTCTime(struct tm* time) {
  CopyTime(time);
  return RecordCall(1, "CRtc::GetRTCTime()");
}
int CRtc::GetTime(struct tm* time) {
  CopyTime(time);
  return RecordCall(1, "CRtc::GetTime()");
}
// Only records its arguments: the time that the getters return does not change.
int CRtc::SetSystemRtcTime(struct tm* time, int writeChip) { return RecordTime(1, "SetSystemRtcTime", time, writeChip); }
int CRtc::SetTime(struct tm* time, int writeChip) { return RecordTime(1, "SetTime", time, writeChip); }
int CRtc::SystemTimeUpdate() { return RecordCall(1, "CRtc::SystemTimeUpdate()"); }

namespace ctltest {

// Replaces the time for later reads; until the first call it is all zeros.
void SetRtcTime(const struct tm& time) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_rtc_time = time;
}

}  // namespace ctltest
