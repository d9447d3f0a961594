// The recording double of CLcd for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/lcd/lcd.h"

#include "call_log.h"

using ctltest::RecordCall;

CLcd::CLcd(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LCD") {}
int CLcd::TurnOn() { return RecordCall(1, "CLcd::TurnOn()"); }
int CLcd::TurnOff() { return RecordCall(1, "CLcd::TurnOff()"); }
int CLcd::IsTurnOff() { return RecordCall(0, "CLcd::IsTurnOff()"); }
