// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/watchdog/watchdog.h"

#include "drivers/base/driver_trace.h"

namespace {
constexpr int kPeriodMs = 100;
}

CWatchdog::CWatchdog(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WATCHDOG", true) {
  DrvTrace("CWatchdog(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CWatchdog::Init() { return StartThread<CWatchdog>(kPeriodMs, true); }

void CWatchdog::Pass() {}

int CWatchdog::WatchdogStart() {
  DrvTrace("CWatchdog::WatchdogStart()");
  return 1;
}

int CWatchdog::WatchdogStop() {
  DrvTrace("CWatchdog::WatchdogStop()");
  return 1;
}

int CWatchdog::SetWatchdogRefreshTime(int value) {
  DrvTrace("CWatchdog::SetWatchdogRefreshTime(%d)", value);
  return 1;
}
