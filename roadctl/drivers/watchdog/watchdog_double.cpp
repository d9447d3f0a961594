// The recording double of CWatchdog for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/watchdog/watchdog.h"

#include "call_log.h"

using ctltest::RecordCall;

CWatchdog::CWatchdog(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WATCHDOG", true) {}
int CWatchdog::Init() { return 1; }
void CWatchdog::Pass() {}
int CWatchdog::WatchdogStart() { return RecordCall(1, "CWatchdog::WatchdogStart()"); }
int CWatchdog::WatchdogStop() { return RecordCall(1, "CWatchdog::WatchdogStop()"); }
int CWatchdog::SetWatchdogRefreshTime(int value) { return RecordCall(1, "CWatchdog::SetWatchdogRefreshTime(%d)", value); }
int CWatchdog::WatchdogReset() { return RecordCall(1, "CWatchdog::WatchdogReset()"); }
int CWatchdog::WatchdogRunExtWDG() { return RecordCall(1, "CWatchdog::WatchdogRunExtWDG()"); }
