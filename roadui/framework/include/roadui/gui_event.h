// The input records the receiver hands to an application and the
// application passes on to its window (CWindowBase reads key, x and y).
#pragma once

#include <cstdint>

// A key: event 223 (GUI_MSG_ID_UI_KEY_DOWN) or 224 (GUI_MSG_ID_UI_KEY_UP),
// and the key code.
struct KEY_MESSAGE {
  int32_t event;
  int32_t key;
};
static_assert(sizeof(KEY_MESSAGE) == 8, "KEY_MESSAGE is 8 bytes");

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
