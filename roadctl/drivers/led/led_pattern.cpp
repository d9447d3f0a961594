/*
 * Computes one blink step from the mode, the reported states and two counters, touching no
 * hardware. The step counter advances on every call and times the slow blink, while the shared one
 * moves only in modes that blink through it. A mode change resets neither, so a new pattern starts
 * wherever the last left off.
 */
#include "drivers/led/led_pattern.h"

namespace {

// The shared variable as a toggle (inverted each step), and as the medium
// (modulo 4, on in 2-3), slow-own (modulo 8, on in 4-7) and chase (modulo 5)
// counters.
bool Fast(LedPatternState* s) {
  s->shared = s->shared ? 0 : 1;
  return s->shared != 0;
}
bool Medium(LedPatternState* s) {
  s->shared = (s->shared + 1) % 4;
  return s->shared >= 2;
}
bool SlowOwn(LedPatternState* s) {
  // From a fresh 1 the counter runs 2, 3, 4 to 7, 0, 1, giving 00111100.
  s->shared = (s->shared + 1) % 8;
  return s->shared >= 4;
}

void Set(LedStep* out, bool mic, bool status, bool wifi, bool gps) {
  out->on[LED_MIC] = mic;
  out->on[LED_STATUS] = status;
  out->on[LED_WIFI] = wifi;
  out->on[LED_GPS] = gps;
}

}  // namespace

LedStep LedPatternStep(LedPatternState* s, int mode, int mic, int wifi, int gps) {
  s->step = (s->step + 1) % 8;
  bool slow = s->step >= 4;
  bool micOn = mic > 0;
  bool wifiOn = wifi > 1 || (wifi == 1 && slow);
  // Only 2 is steady here, so a GPS state of 3 is dark, while a Wi-Fi state of 3 is lit.
  bool gpsOn = gps == 2 || (gps == 1 && slow);
  LedStep out;
  switch (mode) {
    case 1: Set(&out, true, true, true, true); break;
    case 2: {
      // Called once and kept, since each call flips the toggle.
      bool on = Fast(s);
      Set(&out, on, on, on, on);
      break;
    }
    case 3: Set(&out, false, Fast(s), false, false); break;
    case 5: Set(&out, micOn, true, wifiOn, gpsOn); break;
    case 6: Set(&out, micOn, SlowOwn(s), wifiOn, gpsOn); break;
    case 7: Set(&out, micOn, Medium(s), wifiOn, gpsOn); break;
    case 8: case 9: case 10: case 11: Set(&out, micOn, Fast(s), wifiOn, gpsOn); break;
    case 12: case 13: Set(&out, micOn, Medium(s), wifiOn, gpsOn); break;
    case 15: case 16: case 17: out.keep = true; break;
    case 18: case 19: case 20: Set(&out, micOn, false, wifiOn, gpsOn); break;
    case 21: case 22: case 29: {
      bool on = Fast(s);
      Set(&out, on, on, on, gpsOn);
      break;
    }
    case 25: case 26: Set(&out, false, Fast(s), false, gpsOn); break;
    case 27: {
      // Microphone, status, Wi-Fi, a dark step, GPS.
      s->shared = (s->shared + 1) % 5;
      Set(&out, s->shared == 0, s->shared == 1, s->shared == 2, s->shared == 4);
      break;
    }
    default: break;  // 0, 4, 14, 23, 24, 28 and unknown modes: all off
  }
  // Asked for on every step, which ends a running event dimming early; modes 9, 11 and 13 ask for
  // nothing and let it run out.
  if (mode == 5 || mode == 6 || mode == 7 || (mode >= 18 && mode <= 20)) out.security = LED_SECURITY_RESTORE;
  if (mode == 8 || mode == 10 || mode == 12) {
    out.nextMode = mode + 1;
    out.security = LED_SECURITY_EVENT;
    out.eventDimming = mode == 8 ? 240 : mode == 10 ? 241 : 242;
  }
  return out;
}
