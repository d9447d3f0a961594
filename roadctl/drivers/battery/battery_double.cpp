// The recording double of CBattery for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/battery/battery.h"

#include "call_log.h"

using ctltest::RecordCall;

// Both link pointers are ignored, so a test can pass nullptr for them. Init is left to the caller.
CBattery::CBattery(int id, const char* name, CMicom*, CObd*) : CDriver(id, name, "BB_DEBUG_BATTERY") {}
// Destroy runs here because, once the base destructor begins, virtual calls no longer reach
// CBattery's overrides.
CBattery::~CBattery() { Destroy(); }
// Starts no worker and, unlike the operations below, makes no log entry.
int CBattery::Init() { return 1; }
int CBattery::Exit() { return CDriver::Exit(); }
// Neither this nor Disable calls the base class.
int CBattery::Enable() { return RecordCall(1, "CBattery::Enable()"); }
int CBattery::Disable() { return RecordCall(1, "CBattery::Disable()"); }
int CBattery::MonitorEnable() { return RecordCall(1, "CBattery::MonitorEnable()"); }
int CBattery::MonitorDisable() { return RecordCall(1, "CBattery::MonitorDisable()"); }
void CBattery::SetLowVoltageEventGenerate(int generate) {
  // The argument becomes part of the entry, so 1 is logged as
  // "CBattery::SetLowVoltageEventGenerate(1)".
  RecordCall(0, "CBattery::SetLowVoltageEventGenerate(%d)", generate);
}
void CBattery::SetLowVoltageLimit() { RecordCall(0, "CBattery::SetLowVoltageLimit()"); }
int CBattery::SetRecordMode(int mode) { return RecordCall(1, "CBattery::SetRecordMode(%d)", mode); }
// Keep this 12 in step with GetVoltage, so that type and voltage describe the same system.
int CBattery::GetVoltageType() { return RecordCall(12, "CBattery::GetVoltageType()"); }
float CBattery::GetVoltage() { return static_cast<float>(RecordCall(12, "CBattery::GetVoltage()")); }
float CBattery::GetLowLimitVoltage() { return static_cast<float>(RecordCall(0, "CBattery::GetLowLimitVoltage()")); }
int CBattery::GetACC() { return RecordCall(1, "CBattery::GetACC()"); }
int CBattery::GetAccStatusRaw() { return RecordCall(1, "CBattery::GetAccStatusRaw()"); }
int CBattery::GetParkHWKeyStatus() { return RecordCall(1, "CBattery::GetParkHWKeyStatus()"); }
int CBattery::GetDC() { return RecordCall(1, "CBattery::GetDC()"); }
int CBattery::GetDcStatusRaw() { return RecordCall(1, "CBattery::GetDcStatusRaw()"); }
std::string CBattery::GetV3ADCStr() {
  RecordCall(0, "CBattery::GetV3ADCStr()");
  // RecordCall's result is dropped above; each call returns this fixed text.
  return "1640";
}
