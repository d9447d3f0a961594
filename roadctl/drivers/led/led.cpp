/*
 * Lights four LEDs on GPIO lines and sets a dimming file, with the timing done on a worker thread.
 * Setters leave their values in atomics for that thread; the security and record setters also
 * write the dimming at once, on the caller's thread. Pass turns the monotonic clock into ticks,
 * and Tick calls Step once enough time has gathered, then SecurityTail. Step takes the lit LEDs
 * from LedPatternStep and may change the status mode and the dimming value, which SecurityTail
 * writes out when it differs from the last one. Init opens the slots before the thread starts, and
 * Exit closes them after ending it.
 */
#include "drivers/led/led.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"

namespace {

constexpr char kDimmingMode[] = "/sys/devices/platform/led_dimming/mode";
constexpr char kDimmingSpeed[] = "/sys/devices/platform/led_dimming/speed";
constexpr int kEventHoldMs = 2999;
constexpr int kPollMs = 1;

// The slots' wiring: slot 0 the dimming file, 5-7 and 9 the lines.
struct SlotWiring {
  const char* path;
  int line;
};
// A null path with line -1 leaves a slot empty, and LEDOnOff on it returns 0.
constexpr SlotWiring kWiring[CLed::kSlots] = {
    {kDimmingMode, -1}, {nullptr, -1}, {nullptr, -1}, {nullptr, -1}, {nullptr, -1},
    {nullptr, 204},     {nullptr, 205}, {nullptr, 203}, {nullptr, -1}, {nullptr, 198},
};
// The slot of each pattern LED (LedIndex).
constexpr int kPatternSlot[LED_COUNT] = {5, 6, 7, 9};

bool IsEventDimming(int d) { return d >= 240 && d <= 243; }

}  // namespace

struct CLed::Slot {
  BoardValueFile file;
  BB_GPIO* gpio = nullptr;
};

CLed::CLed(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LED") {
  DrvTrace("CLed(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

void CLed::OpenSlots() {
  slots_ = new Slot[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots_[i];
    const SlotWiring& w = kWiring[i];
    // An absent file is no error: slot 0 has no line to fall back on, so it stays empty and later
    // dimming writes are skipped.
    if (w.path && BoardAccess(w.path, F_OK) == 1) {
      if (s.file.Open(w.path, O_RDWR) != 1) DrvDebug(-1, "LED%d file(%s) open error.\n", i, w.path);
      DrvDebug(1, "LED%d type is %d(%s)\n", i, 1, w.path);
    } else if (w.line >= 0) {
      s.gpio = bbGpioInit(w.line);
      // A line that refuses its direction is released and nulled, so a non-null gpio means a
      // usable output.
      if (s.gpio && bbGpioDirection(s.gpio, 1, 0) != 1) {
        bbGpioDeinit(s.gpio);
        s.gpio = nullptr;
      }
      if (!s.gpio) DrvDebug(-1, "LED%d gpio(%d) open error.\n", i, w.line);
      DrvDebug(1, "LED%d type is %d(%s)\n", i, 0, "gpio");
    }
  }
}

void CLed::CloseSlots() {
  if (!slots_) return;
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i].file.IsOpen()) slots_[i].file.Close();
    if (slots_[i].gpio) bbGpioDeinit(slots_[i].gpio);
  }
  delete[] slots_;
  slots_ = nullptr;
}

int CLed::Init() {
  // A repeated Init keeps the open slots, so lines are not claimed twice.
  if (!slots_) OpenSlots();
  tick_ = 100;
  stepTime_ = 250;
  LEDDimmingMode(0, 7);
  securityDimming_.store(securityMode_.load());
  // Starting equal to the setting, SecurityTail sees no change, and the mode 7 just written stays
  // until a setter or an event changes it.
  lastDimming_ = securityMode_.load();
  pattern_ = LedPatternState();
  eventTimer_ = 0;
  elapsed_ = 0;
  nextTickMs_ = -1;
  return StartThread<CLed>(kPollMs, true);
}

int CLed::Exit() {
  // Read first, because the base Exit ends the thread. The idle dimming needs the open file, so it
  // comes before CloseSlots; a second Exit finds slots_ null and writes nothing.
  bool wasAlive = isAlive();
  CDriver::Exit();
  // The thread's way out: the security LED back to its idle pattern.
  if (wasAlive && slots_) SetSecurityDimming(0);
  CloseSlots();
  return 1;
}

void CLed::Pass() {
  int64_t now = Clock_GetSystemElapseMSEC();
  if (nextTickMs_ < 0) nextTickMs_ = now + tick_;
  if (now < nextTickMs_) return;
  // Advancing from the due time, not from now, keeps the average rate: a tick due at 1000 but run
  // at 1030 is still followed by one at 1100. Each pass runs at most one tick, so a short lag is
  // caught up over the next passes.
  nextTickMs_ += tick_;
  // Far behind (the clock jumped, the process stood still): from now on.
  if (now - nextTickMs_ >= 1000) nextTickMs_ = now + tick_;
  Tick();
}

void CLed::Tick() {
  // Time gathers even while disabled, so the first tick after enabling may step at once. With 100
  // ms ticks the 250 ms threshold is met at 300, hence every third tick.
  elapsed_ += tick_;
  if (!__atomic_load_n(&enable, __ATOMIC_ACQUIRE)) return;
  if (elapsed_ >= stepTime_) {
    Step();
    elapsed_ = 0;
  }
  SecurityTail();
}

void CLed::Step() {
  int mode = statusMode_.load();
  LedStep step = LedPatternStep(&pattern_, mode, micStatus_.load(), wifiStatus_.load(), gpsStatus_.load());
  if (!step.keep) {
    for (int i = 0; i < LED_COUNT; ++i) LEDOnOff(kPatternSlot[i], step.on[i] ? 1 : 0);
  }
  if (step.security == LED_SECURITY_RESTORE) {
    securityDimming_.store(securityMode_.load());
  } else if (step.security == LED_SECURITY_EVENT && securityMode_.load() > 0) {
    securityDimming_.store(step.eventDimming);
    eventTimer_ = 0;
  }
  // A mode set by another thread meanwhile stays.
  if (step.nextMode >= 0) statusMode_.compare_exchange_strong(mode, step.nextMode);
}

void CLed::SecurityTail() {
  int dimming = securityDimming_.load();
  if (IsEventDimming(dimming)) {
    // Step zeroes the timer and this tick already adds 100, so it reaches 3000 on the thirtieth
    // tick; the next one restores the setting, 3 s after the step.
    if (eventTimer_ <= kEventHoldMs) {
      eventTimer_ += tick_;
    } else {
      // Exchanged, not stored, so that a value set by another thread at this moment survives; the
      // reload then picks up whichever won.
      securityDimming_.compare_exchange_strong(dimming, securityMode_.load());
      dimming = securityDimming_.load();
    }
  }
  // With the security setting at 0 nothing is written here, whatever the status mode does.
  if (securityMode_.load() > 0 && dimming != lastDimming_) {
    SetSecurityDimming(dimming);
    lastDimming_ = dimming;
  }
}

int CLed::SetStatusMode(int mode) {
  DrvTrace("CLed::SetStatusMode(%d)", mode);
  DrvDebug(0, "SetStatusMode - %d\n", mode);
  statusMode_.store(mode);
  return 1;
}

int CLed::SetGpsStatus(int status) {
  DrvDebug(0, "SetGpsStatus - %d\n", status);
  gpsStatus_.store(status);
  return 1;
}

int CLed::SetWifiStatus(int status) {
  DrvDebug(0, "SetWifiStatus - %d\n", status);
  wifiStatus_.store(status);
  return 1;
}

int CLed::SetMicStatus(int status) {
  DrvDebug(0, "SetMicStatus - %d\n", status);
  micStatus_.store(status);
  return 1;
}

int CLed::SetSecurityMode(int mode) {
  DrvTrace("CLed::SetSecurityMode(%d)", mode);
  securityMode_.store(mode);
  securityDimming_.store(mode);
  SetSecurityDimming(mode);
  DrvDebug(0, "SetSecurityMode - %d\n", mode);
  return 1;
}

int CLed::SetRecordMode(int mode) {
  DrvTrace("CLed::SetRecordMode(%d)", mode);
  recordMode_.store(mode);
  return SetSecurityDimming(securityDimming_.load());
}

// Writes the board only: securityDimming_ is not changed, so SetRecordMode afterwards brings back
// the stored value.
int CLed::SetSecurityDimming(int dimming) {
  int mode = dimming == 0 ? 7 : IsEventDimming(dimming) ? 10 : 5;
  const char* speed = mode == 5 ? "700" : "3000";
  LEDDimmingMode(0, mode);
  // Only where the dimming driver is: its speed beside its mode.
  if (!slots_ || !slots_[0].file.IsOpen()) return 1;
  DrvDebug(1, "SetSecurityDimming - %d: speed %s\n", dimming, speed);
  if (BoardWriteText(kDimmingSpeed, std::string(speed) + "\n") != 1)
    DrvDebug(-1, "SetSecurityDimming: cannot write %s to %s\n", speed, kDimmingSpeed);
  return 1;
}

int CLed::LEDOnOff(int slot, int value) {
  if (!slots_ || slot < 0 || slot >= kSlots) return 0;
  Slot& s = slots_[slot];
  if (s.gpio) return bbGpioSetValue(s.gpio, value > 0 ? 1 : 0);
  if (s.file.IsOpen()) {
    if (s.file.Write(value > 0 ? "1" : "0") != 1) {
      DrvDebug(-1, "LED%d onoff(%d) error.\n", slot, value);
      return 0;
    }
    return 1;
  }
  return 0;
}

int CLed::LEDDimmingMode(int slot, int mode) {
  DrvDebug(1, "LEDDimmingMode: index: %d, mode: %d\n", slot, mode);
  if (!slots_ || slot < 0 || slot >= kSlots || !slots_[slot].file.IsOpen()) return 0;
  std::string text = std::to_string(mode);
  // Write reports the characters written, so mode 10 must give 2.
  if (slots_[slot].file.Write(text) != static_cast<int>(text.size())) {
    DrvDebug(-1, "LED%d Dimming Mode(%d) error.\n", slot, mode);
    return 0;
  }
  return 1;
}

int CLed::SetParkChnage() { return 1; }

