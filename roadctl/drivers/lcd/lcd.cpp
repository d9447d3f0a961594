// The backlight driver of a configuration without a display: it keeps the
// automatic-brightness settings and the GPS states, and switches nothing.
#include "drivers/lcd/lcd.h"

#include "drivers/base/driver_trace.h"
#include "libqjutil/libqjutil.h"

CLcd::CLcd(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LCD") {
  flagOnly = true;
  DrvTrace("CLcd(%d, %s)", id, name);
  PrintIdentity();
}

int CLcd::Init() {
  DrvTrace("CLcd::Init()");
  return 1;
}

int CLcd::Reset() {
  DrvTrace("CLcd::Reset()");
  return 1;
}

int CLcd::TurnOn() { return 1; }

int CLcd::TurnOff() {
  DrvTrace("CLcd::TurnOff()");
  return 1;
}

int CLcd::IsTurnOff() { return 0; }

int CLcd::SetBrightness(int) { return 1; }

int CLcd::GetBrightness() { return brightness_.load(); }

int CLcd::SetAutoBrightness(AUTO_BRIGHTNESS setting) {
  if (setting.enable > 0) {
    maxLevel_.store(setting.maxLevel);
    minLevel_.store(setting.minLevel);
    currentLevel_.store(-1);
    autoBrightness_.store(1);
  } else {
    autoBrightness_.store(0);
  }
  return 1;
}

int CLcd::SetAutoBrightnessGPS(int state) {
  int prev = prevGps_.load(), curr = gps_.load();
  DrvDebug(3, "SetAutoBrightnessGPS. prev:%d, curr:%d, new:%d\n", prev, curr, state);
  if (state == 0) {
    prev = curr = 0;
  } else if (prev != 0 && curr != 0) {
    // A fix back after a loss is a change from the lost state, confirmed later.
    if (prev == 2 && state == 2 && curr != 2) {
      prev = curr;
      curr = 2;
    } else {
      curr = state;
    }
  } else if (state == 2) {
    prev = curr = 2;
  } else {
    curr = state;
  }
  prevGps_.store(prev);
  gps_.store(curr);
  gpsTime_.store(Clock_GetSystemTime());
  return 1;
}
