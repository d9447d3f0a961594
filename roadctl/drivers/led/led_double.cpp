// The recording double of CLed for the state-machine tests: its shape
// without a thread, and each setter recorded in the call log.
#include "drivers/led/led.h"

#include "call_log.h"

using ctltest::RecordCall;

// Empty because no slot is opened here and slots_ stays null.
struct CLed::Slot {};

// Init is not called, so constructing the double starts no thread.
CLed::CLed(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LED") {}
int CLed::Init() { return 1; }
int CLed::Exit() { return CDriver::Exit(); }
void CLed::Pass() {}
// Nothing is stored: GetStatusMode still gives the initial 1 after any SetStatusMode, so tests
// must check the log, not the getters.
int CLed::SetStatusMode(int mode) { return RecordCall(1, "CLed::SetStatusMode(%d)", mode); }
int CLed::SetGpsStatus(int status) { return RecordCall(1, "CLed::SetGpsStatus(%d)", status); }
int CLed::SetWifiStatus(int status) { return RecordCall(1, "CLed::SetWifiStatus(%d)", status); }
int CLed::SetMicStatus(int status) { return RecordCall(1, "CLed::SetMicStatus(%d)", status); }
// One call leaves one record; the driver's inner call to SetSecurityDimming does not show up.
int CLed::SetSecurityMode(int mode) { return RecordCall(1, "CLed::SetSecurityMode(%d)", mode); }
int CLed::SetRecordMode(int mode) { return RecordCall(1, "CLed::SetRecordMode(%d)", mode); }
int CLed::SetSecurityDimming(int dimming) { return RecordCall(1, "CLed::SetSecurityDimming(%d)", dimming); }
// Slot numbers are not checked, so a slot outside 0-9 is recorded like any other.
int CLed::LEDOnOff(int slot, int value) { return RecordCall(1, "CLed::LEDOnOff(%d, %d)", slot, value); }
int CLed::LEDDimmingMode(int slot, int mode) { return RecordCall(1, "CLed::LEDDimmingMode(%d, %d)", slot, mode); }
int CLed::SetParkChnage() { return RecordCall(1, "CLed::SetParkChnage()"); }
