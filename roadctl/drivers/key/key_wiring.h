// The board's keys as the driver manager hands them to CKey: buttons, active
// low, without repeat, read from their input lines.
#pragma once

#include <iterator>

#include "drivers/key/key.h"

// keyValue, keyGpio, keyValue2, keyGpio2, keyType, keyActive, keyRepeat,
// keyMicom, keyDisable, adcLow, adcHigh.
inline constexpr INPUT_KEY kKeyWiring[] = {
    {KEY_VALUE_EVENT, 200, 0, -1, KEY_TYPE_BUTTON, 0, 0, 0, 0, 0, 0},
    {KEY_VALUE_VOICE, 201, 0, -1, KEY_TYPE_BUTTON, 0, 0, 0, 0, 0, 0},
    {KEY_VALUE_WIFI, 199, 0, -1, KEY_TYPE_BUTTON, 0, 0, 0, 0, 0, 0},
};
inline constexpr int kKeyWiringCount = static_cast<int>(std::size(kKeyWiring));
