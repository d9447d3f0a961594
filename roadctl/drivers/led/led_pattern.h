// One step of the LEDs' blink patterns, without the board: which of the
// microphone, status, Wi-Fi and GPS LEDs a status mode lights at this step.
#pragma once

#include <stdint.h>

// The pattern's own counters, kept across mode changes.
struct LedPatternState {
  int32_t step = 0;    // modulo 8; the slow phase is on in 4-7
  int32_t shared = 1;  // the toggle and the medium, slow-own and chase counters
};

enum LedIndex { LED_MIC = 0, LED_STATUS = 1, LED_WIFI = 2, LED_GPS = 3, LED_COUNT = 4 };

// What the step does to the security LED.
enum LedSecurityAction {
  LED_SECURITY_NONE = 0,
  LED_SECURITY_RESTORE,  // back to the security setting
  LED_SECURITY_EVENT,    // the event dimming (LedStep::eventDimming)
};

struct LedStep {
  bool keep = false;            // the LEDs stay as they are (modes 15-17)
  bool on[LED_COUNT] = {};
  int32_t nextMode = -1;        // an event mode turns into its follower (8 -> 9), else -1
  LedSecurityAction security = LED_SECURITY_NONE;
  int32_t eventDimming = 0;     // 240, 241 or 242 with LED_SECURITY_EVENT
};

// Advances the counters and gives the step of that mode with the
// microphone, Wi-Fi and GPS states as the controller reported them.
LedStep LedPatternStep(LedPatternState* state, int mode, int mic, int wifi, int gps);
