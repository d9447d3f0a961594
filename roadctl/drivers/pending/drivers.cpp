// Stand-ins of the driver operations that callers use before their driver is
// built. No driver object exists yet (every reference is null), so none of
// these runs; they keep the program linked.
#include <cstring>

#include "drivers/gps.h"
#include "drivers/led.h"
#include "drivers/rtc.h"

int CLed::SetStatusMode(int) { return 0; }

int CGps::CyclopsDBVersion(char* out) {
  if (out) memset(out, 0, kCyclopsVersionSize);
  return 1;
}

int CRtc::CheckRTCReset() { return 0; }
int CRtc::ClearRTCReset() { return 1; }
int CRtc::SetSystemRtcTime(struct tm*, int) { return 1; }
