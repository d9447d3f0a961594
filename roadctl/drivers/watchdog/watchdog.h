// CWatchdog: the watchdog (id 11, "Watchdog Driver"). Keeps the board's
// external watchdog ("/sys/devices/platform/ext-watchdog/") from firing:
// armed with interval 20 at start, refreshed every 2 s until WatchdogStop,
// whether the driver is enabled or not.
#pragma once

#include <stdint.h>

#include <atomic>

#include "drivers/base/driver.h"

class CWatchdog : public CDriver {
 public:
  CWatchdog(int id, const char* name);
  ~CWatchdog() override { Destroy(); }
  // Period 2000 ms, stop 0, the thread started.
  int Init() override;
  // One pass of the worker loop; the first also arms the watchdog.
  void Pass();
  // Refreshing resumed / suspended from the next pass on.
  int WatchdogStart();
  int WatchdogStop();
  // Writes the watchdog's time-out (seconds) to "interval", then one refresh.
  int SetWatchdogRefreshTime(int value);
  // "0" to "enable": the watchdog stops (before a reboot).
  int WatchdogReset();
  // "2000" to "force": the watchdog fires 2 s later.
  int WatchdogRunExtWDG();
  int IsStopped() const { return stop_.load() > 0; }

 private:
  std::atomic<int32_t> stop_{0};
  bool armed_ = false;
};
