// CLcd: the display backlight (id 12, "Lcd Driver").
// This configuration has no display: the backlight operations do nothing and
// the driver only keeps the automatic-brightness settings it is given. No
// thread (the automatic brightness is not run).
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/base/driver.h"
#include "libqjsysenv/auto_brightness.h"

class CLcd : public CDriver {
 public:
  CLcd(int id, const char* name);
  ~CLcd() override { Destroy(); }
  // The display set up again (after a power-off step switched it off).
  int Init() override;
  int Reset();
  int TurnOn();
  int TurnOff();
  // Non-zero while the display is off.
  int IsTurnOff();
  int SetBrightness(int level);
  int GetBrightness();
  // enable > 0 stores the day and night levels and turns it on; otherwise off.
  int SetAutoBrightness(AUTO_BRIGHTNESS setting);
  // The GPS state (2 a good fix) the daylight rule follows.
  int SetAutoBrightnessGPS(int state);

  int GetAutoBrightness() const { return autoBrightness_.load(); }
  int GetPrevGps() const { return prevGps_.load(); }
  int GetGps() const { return gps_.load(); }

 private:
  std::atomic<int32_t> autoBrightness_{0};
  std::atomic<int32_t> maxLevel_{0};
  std::atomic<int32_t> minLevel_{0};
  std::atomic<int32_t> currentLevel_{0};
  std::atomic<int32_t> prevGps_{0};
  std::atomic<int32_t> gps_{0};
  std::atomic<int64_t> gpsTime_{0};
  std::atomic<int32_t> brightness_{0};
};
