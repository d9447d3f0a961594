// The recording double of CLed for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/led/led.h"

#include "call_log.h"

using ctltest::RecordCall;

CLed::CLed(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LED") {}
int CLed::Init() { return 1; }
int CLed::SetStatusMode(int mode) { return RecordCall(1, "CLed::SetStatusMode(%d)", mode); }
