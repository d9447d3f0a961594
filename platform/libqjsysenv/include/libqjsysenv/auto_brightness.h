// The display's automatic brightness as the settings store gives it and the
// backlight driver takes it.
#pragma once

#include <stdint.h>

struct AUTO_BRIGHTNESS {
  int32_t enable;    // > 0: the level follows daylight
  int32_t maxLevel;  // by day
  int32_t minLevel;  // by night, and while the GPS has no fix
};
static_assert(sizeof(AUTO_BRIGHTNESS) == 12, "AUTO_BRIGHTNESS is three int32");
