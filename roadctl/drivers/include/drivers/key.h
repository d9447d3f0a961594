// CKey: the buttons (id 4, "Key Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

#include <cstdint>

// The parameter of APP_MSG_ID_UI_KEY_DOWN and _UP: the key value ored with
// one press bit.
enum : int32_t {
  KEY_VALUE_POWER = 0x01,
  KEY_VALUE_EVENT = 0x02,  // event / format
  KEY_VALUE_PARK = 0x04,
  KEY_VALUE_VOICE = 0x08,  // voice / volume
  KEY_VALUE_WIFI = 0x10,
  KEY_VALUE_FACTORY_RESET = 0x40,
  KEY_PRESS_SHORT = 0x01000000,        // short press, on release
  KEY_PRESS_LONG = 0x02000000,         // long press, or switch engaged
  KEY_PRESS_REPEAT = 0x04000000,       // repeat while held
  KEY_PRESS_REPEAT_END = 0x08000000,   // release after a repeating long press
};

class CKey {
 public:
};
