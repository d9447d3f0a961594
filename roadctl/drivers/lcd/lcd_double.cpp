// The recording double of CLcd for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/lcd/lcd.h"

#include "call_log.h"

using ctltest::RecordCall;

CLcd::CLcd(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LCD") {}
int CLcd::Init() { return RecordCall(1, "CLcd::Init()"); }
int CLcd::Reset() { return RecordCall(1, "CLcd::Reset()"); }
int CLcd::TurnOn() { return RecordCall(1, "CLcd::TurnOn()"); }
int CLcd::TurnOff() { return RecordCall(1, "CLcd::TurnOff()"); }
int CLcd::IsTurnOff() { return RecordCall(0, "CLcd::IsTurnOff()"); }
int CLcd::SetBrightness(int level) { return RecordCall(1, "CLcd::SetBrightness(%d)", level); }
int CLcd::GetBrightness() { return RecordCall(0, "CLcd::GetBrightness()"); }
int CLcd::SetAutoBrightness(AUTO_BRIGHTNESS s) {
  return RecordCall(1, "CLcd::SetAutoBrightness(%d, %d, %d)", s.enable, s.maxLevel, s.minLevel);
}
int CLcd::SetAutoBrightnessGPS(int state) { return RecordCall(1, "CLcd::SetAutoBrightnessGPS(%d)", state); }
