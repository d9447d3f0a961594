// Placeholder of the driver until it is built: identity and enable state
// (no thread); the operations record their call (driver_trace.h) and give
// neutral answers.
#include "drivers/rtc/rtc.h"

#include "drivers/base/driver_trace.h"
#include "libqjutil/libqjutil.h"

CRtc::CRtc(int id, const char* name) : CDriver(id, name, "BB_DEBUG_RTC") {
  flagOnly = true;
  DrvTrace("CRtc(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CRtc::CheckRTCReset() { return 0; }
int CRtc::ClearRTCReset() { return 1; }
int CRtc::SetSystemRtcTime(struct tm*, int) { return 1; }
int CRtc::GetTime(struct tm* time) {
  Clock_GetSystemTimeTM(time);
  return 1;
}
