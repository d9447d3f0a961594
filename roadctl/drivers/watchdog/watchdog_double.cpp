// The recording double of CWatchdog for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/watchdog/watchdog.h"

CWatchdog::CWatchdog(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WATCHDOG", true) {}
int CWatchdog::Init() { return 1; }
