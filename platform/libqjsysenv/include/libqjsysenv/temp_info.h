// The temperature thresholds and waits of the temperature driver, as the
// settings store fills them (GetHighTempValue). 36 bytes, nine int32.
#pragma once

#include <stdint.h>

struct TEMP_INFO {
  int32_t powerOn;    // C: after a power-off step the mean must stay below this
  int32_t powerOff;   // C: the mean above this leads to power-off
  int32_t lcdOn;      // C: the mean below this leads back to normal
  int32_t lcdOff;     // C: the mean above this leads to the display-off step
  int32_t clockDown;  // C: stored and logged only
  int32_t clockUp;    // C: stored and logged only
  int32_t tempWait;   // ms the power-off / power-on condition must last
  int32_t lcdWait;    // ms the display-off / normal condition must last
  int32_t clkWait;    // ms: stored and logged only
};
static_assert(sizeof(TEMP_INFO) == 36, "TEMP_INFO is nine int32");

// The defaults; a threshold of 0 or less switches its rule off.
inline constexpr TEMP_INFO kTempInfoDefaults{60, 100, 65, 70, 80, 75, 60000, 60000, 60000};
