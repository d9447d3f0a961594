// CWatchdog: the watchdog (id 11, "Watchdog Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CWatchdog : public CDriver {
 public:
  CWatchdog(int id, const char* name);
  ~CWatchdog() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  int WatchdogStart();
  int WatchdogStop();
  // Refresh interval of the external watchdog, in seconds.
  int SetWatchdogRefreshTime(int value);
};
