// The event records the receiver hands by value to the active application's
// four event operations; the window reads key, x and y. All fields are
// signed 32-bit, little-endian, in this order.
#pragma once

#include <cstddef>
#include <cstdint>

// A key: event 223 (GUI_MSG_ID_UI_KEY_DOWN) or 224 (GUI_MSG_ID_UI_KEY_UP),
// and the key code.
struct KEY_MESSAGE {
  int32_t event;
  int32_t key;
};
static_assert(sizeof(KEY_MESSAGE) == 8, "KEY_MESSAGE is 8 bytes");
static_assert(offsetof(KEY_MESSAGE, key) == 4, "KEY_MESSAGE key at 4");

// A touch: event 211 (GUI_MSG_ID_UI_MOUSE_DOWN), 212 (GUI_MSG_ID_UI_MOUSE_UP)
// or 214, 215 (gestures); the point in screen pixels; the press time in ms
// on a release (0 on a press); the gesture (first word its type; all 0 for a
// press or release).
struct MOUSE_MESSAGE {
  int32_t event;
  int32_t x;
  int32_t y;
  int32_t interval;
  int32_t gesture[6];
};
static_assert(sizeof(MOUSE_MESSAGE) == 40, "MOUSE_MESSAGE is 40 bytes");
static_assert(offsetof(MOUSE_MESSAGE, x) == 4 && offsetof(MOUSE_MESSAGE, y) == 8, "MOUSE_MESSAGE x, y at 4, 8");
static_assert(offsetof(MOUSE_MESSAGE, interval) == 12 && offsetof(MOUSE_MESSAGE, gesture) == 16,
              "MOUSE_MESSAGE interval, gesture at 12, 16");

// A GUI event (one of the GUI message ids) and its four parameters.
struct USER_MESSAGE {
  int32_t event;
  int32_t param[4];
};
static_assert(sizeof(USER_MESSAGE) == 20, "USER_MESSAGE is 20 bytes");
static_assert(offsetof(USER_MESSAGE, param) == 4, "USER_MESSAGE param at 4");

// An expired timer of the "Gui" service (GUI_TIMER_ID_*).
struct TIMER_MESSAGE {
  int32_t timerId;
};
static_assert(sizeof(TIMER_MESSAGE) == 4, "TIMER_MESSAGE is 4 bytes");
