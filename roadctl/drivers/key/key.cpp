// The key driver: buttons on GPIO lines or an ADC window, slide switches and
// three-position switches, polled every 100 ms. Hold times count in periods,
// so a pass is one tick of the key clock.
#include "drivers/key/key.h"

#include <errno.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "board/board_file.h"
#include "common/decimal.h"
#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "drivers/micom/micom.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

constexpr int kPeriodMs = 100;
// PassButton compares this with a hold time that grows by one period per pass, so the limit is
// reached on the 15th pressed pass.
constexpr int kLongMs = 1500;       // a hold of this long is a long press
constexpr int kShortMinMs = 100;    // one tick seen
constexpr int kRepeatMs = 500;      // repeat timer
constexpr int k3StepLongMs = 1000;  // second position held this long
constexpr int kProbeTries = 10;
// One file serves all ADC keys; each key tells its own press by the window adcLow to adcHigh.
constexpr char kAdcPath[] = "/sys/devices/platform/gpadc_iio/gp3data";

// Atomic because a test thread sets the hook while the worker thread may be loading it.
std::atomic<KeyProbeWriteHook> g_probe_hook{nullptr};

// "value@gpio/gpio2" of each used slot.
std::string KeyText(int count, const INPUT_KEY* keys) {
  std::string text;
  for (int i = 0; keys && i < count && i < kMaxKeys; ++i) {
    if (keys[i].keyValue < 1) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(keys[i].keyValue) + "@" + std::to_string(keys[i].keyGpio) + "/" +
            std::to_string(keys[i].keyGpio2);
  }
  return text.empty() ? "-" : text;
}

}  // namespace

void KeySetProbeWriteHookForTest(KeyProbeWriteHook hook) { g_probe_hook.store(hook); }

// Copies the table into keys_, so the caller's array is not needed afterwards. Init comes last
// because it may start the thread, which reads keys_ and count_.
CKey::CKey(int id, const char* name, CMicom* micom, int count, const INPUT_KEY* keys)
    : CDriver(id, name, "BB_DEBUG_KEY"), micom_(micom) {
  DrvTrace("CKey(%d, %s, %s, %d, %s)", id, name, micom ? "micom" : "-", count, KeyText(count, keys).c_str());
  if (count > kMaxKeys) {
    DrvDebug(-1, "Key Overflow. Set Default Max:%d\n", kMaxKeys);
    count = kMaxKeys;
  }
  if (count > 0 && !keys) {
    DrvDebug(-1, "CKey: no key table for %d keys\n", count);
    count = 0;
  }
  count_ = count;
  for (int i = 0; i < count_; ++i) {
    keys_[i] = keys[i];
    const INPUT_KEY& k = keys_[i];
    DrvDebug(0, "%dth key. keyValue:%x, keyType:%x, keyGpio:%x, keyActive:%x, keyRepeat:%x, keyMicom:%x, keyDisable:%x\n",
             i, k.keyValue, k.keyType, k.keyGpio, k.keyActive, k.keyRepeat, k.keyMicom, k.keyDisable);
  }
  DrvDebug(0, "%s, ID:%d, Dbg:%d, Max:%d\n", this->name, this->id, debugLevel, count_);
  Init();
}

// Destroy comes before the lines are released, since a pass still running would read through the
// released pointers.
CKey::~CKey() {
  Destroy();
  ReleaseLines();
}

// Slots past count_ stay zeroed, so the keyValue test skips them and the loop can cover the whole
// table. Microcontroller and ADC keys open no line. A line that fails to open is only logged, and
// the other keys still work. Without keys no thread is started and the result is 0.
int CKey::Init() {
  if (count_ < 1) {
    DrvDebug(0, "Key Drv Disable. Max:%d\n", count_);
    return 0;
  }
  for (int i = 0; i < kMaxKeys; ++i) {
    const INPUT_KEY& k = keys_[i];
    if (k.keyValue < 1 || k.keyMicom > 0) continue;
    if (k.keyType == KEY_TYPE_ADC) {
      adcKeys_ = true;
      continue;
    }
    if (k.keyGpio >= 0) {
      line_[i] = bbGpioInit(k.keyGpio);
      if (!line_[i] || bbGpioDirection(line_[i], 0, 0) != 1)
        DrvDebug(-1, "CKey::Init: key %x has no input line %d\n", k.keyValue, k.keyGpio);
    }
    if (k.keyType == KEY_TYPE_3STEP && k.keyGpio2 >= 0) {
      probe_[i] = bbGpioInit(k.keyGpio2);
      if (!probe_[i] || bbGpioDirection(probe_[i], 1, 1) != 1)
        DrvDebug(-1, "CKey::Init: key %x has no probe line %d\n", k.keyValue, k.keyGpio2);
    }
  }
  // The pass itself checks the enable flag.
  return StartThread<CKey>(kPeriodMs, true);
}

int CKey::Enable() {
  if (count_ < 1) {
    DrvTrace("Enable(%s)", name);
    DrvDebug(-1, "thread enable error\n");
    return 0;
  }
  if (!isAlive()) return CDriver::Enable();  // logs "already destroy"
  DrvTrace("Enable(%s)", name);
  // Atomic because the worker thread reads the flag at the start of each pass and again after each
  // key.
  __atomic_store_n(&enable, 1, __ATOMIC_RELEASE);
  DrvDebug(0, "thread enable(%d)\n", 1);
  return 1;
}

void CKey::ReleaseLines() {
  for (int i = 0; i < kMaxKeys; ++i) {
    bbGpioDeinit(line_[i]);
    bbGpioDeinit(probe_[i]);
    // With null pointers the status methods fall back to the idle level.
    line_[i] = probe_[i] = nullptr;
  }
}

// The idle level never equals keyActive, so a button or slide switch without a line cannot look
// pressed: active 0 idles at 1, any other value idles at 0.
int CKey::IdleLevel(int i) const { return keys_[i].keyActive == 0 ? 1 : 0; }

int CKey::GetHWKeyStatus(int i) {
  if (i < 0 || i >= kMaxKeys) return 0;
  // A microcontroller key: the link's key bit once the link is ready.
  if (keys_[i].keyMicom > 0) return micom_ && micom_->GetMicomReady() ? micom_->GetMicomKey() : IdleLevel(i);
  if (!line_[i]) return IdleLevel(i);
  return bbGpioGetValue(line_[i]);
}

// A high input is position 0. For a low input the probe is driven low: if the input then goes high
// the position is -1, if it stays low it is 1. When the probe never reads back 0 in ten tries, or
// there is no probe line, the result is 1.
int CKey::Get3StepHWKeyStatus(int i) {
  if (i < 0 || i >= kMaxKeys) return 0;
  if (!line_[i]) return IdleLevel(i);
  if (bbGpioGetValue(line_[i]) != 0) return 0;
  auto drive = [&](int v) {
    if (!probe_[i]) return;
    bbGpioSetValue(probe_[i], v);
    KeyProbeWriteHook hook = g_probe_hook.load();
    if (hook) hook(keys_[i].keyGpio2, v);
  };
  int result = 1;
  for (int t = 0; t < kProbeTries; ++t) {
    drive(0);
    // The input is judged only once the probe itself reads low; before that a low input would say
    // nothing about the position.
    if (probe_[i] && bbGpioGetValue(probe_[i]) == 0) {
      result = bbGpioGetValue(line_[i]) == 1 ? -1 : 1;
      break;
    }
    DrvDebug(3, "Get3StepHWKeyStatus. retry:%d\n", t);
  }
  // Left low, the probe would keep the input high in position -1, and the next call would take
  // that for position 0.
  drive(1);
  return result;
}

int CKey::GetV5ADCValue(const char* path) {
  std::string line;
  int value = 0;
  bool good = false;
  if (path && BoardReadLine(path, &line, 64) > 0) {
    // Cuts trailing blanks before parsing. For a blank line find_last_not_of gives npos, and npos
    // + 1 wraps to 0, so the text parsed is empty.
    good = bb::ParseDecimal(line.substr(0, line.find_last_not_of(" \t\r") + 1), &value);
  }
  // Logged once until the file reads well again: the keys poll it every pass.
  if (!good && !adcUnreadable_)
    DrvDebug(-1, "GetV5ADCValue: %s holds no number (\"%s\"); reads 0\n", path ? path : "-", line.c_str());
  adcUnreadable_ = !good;
  return value;
}

void CKey::Post(int i, int id, int32_t value, int32_t bit, const char* fmt) {
  DrvEventBanner(this, fmt, value);
  AppUiParamCommand(id, value | bit);
  // Comes after the post, so the key's own event still goes out.
  if (keys_[i].keyDisable > 0) Disable();
}

void CKey::Pass() {
  if (!IsEnable() || count_ < 1) return;
  // Read once per pass, so all ADC keys judge the same sample.
  int adc = adcKeys_ ? GetV5ADCValue(kAdcPath) : 0;
  for (int i = 0; i < kMaxKeys; ++i) {
    if (keys_[i].keyValue < 1) continue;
    const INPUT_KEY& k = keys_[i];
    switch (k.keyType) {
      case KEY_TYPE_SLIDE: PassSlide(i); break;
      case KEY_TYPE_3STEP: Pass3Step(i); break;
      // Both ends of the window count as pressed.
      case KEY_TYPE_ADC: PassButton(i, adc >= k.adcLow && adc <= k.adcHigh); break;
      default: PassButton(i, GetHWKeyStatus(i) == k.keyActive); break;
    }
    // A self-disabling key stops the rest of the keys too.
    if (!IsEnable()) return;
  }
}

// The hold time stops at 1500 ms after 15 pressed passes, and the 16th posts the long press. A
// release after 1 to 14 passes posts a short press.
void CKey::PassButton(int i, bool pressed) {
  const INPUT_KEY& k = keys_[i];
  KeyState& s = state_[i];
  DrvDebug(4, "Button Value - %d, Interval - %d\n", pressed ? 1 : 0, s.hold);
  if (pressed) {
    if (s.hold < kLongMs) {
      s.hold += period;
    } else if (k.keyRepeat <= 0) {
      if (!s.given) {
        s.given = 1;
        Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue, KEY_PRESS_LONG, "[EVENT] Long Key(%x, Pushed)");
      }
    } else if (!s.given) {
      s.given = 1;
      s.repeat = 0;
      Post(i, APP_MSG_ID_UI_KEY_DOWN, k.keyValue, KEY_PRESS_LONG, "[EVENT] Long Key(%x, Pushed Repeat)");
    } else if (s.repeat < kRepeatMs) {
      // Five passes bring the timer to 500 and the sixth posts, so repeats come every 600 ms: long
      // press on pass 16, repeats on passes 22 and 28.
      s.repeat += period;
    } else {
      s.repeat = 0;
      Post(i, APP_MSG_ID_UI_KEY_DOWN, k.keyValue, KEY_PRESS_REPEAT, "[EVENT] Repeat Key(%x)");
    }
    return;
  }
  if (s.hold >= kShortMinMs && s.hold < kLongMs) {
    Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue, KEY_PRESS_SHORT, "[EVENT] Short Key(%x, Up)");
  } else if (s.hold >= kLongMs) {
    if (k.keyRepeat > 0 && s.given) {
      Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue, KEY_PRESS_REPEAT_END, "[EVENT] Repeat Long Key Release(%x)");
    } else if (!s.given) {
      Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue, KEY_PRESS_LONG, "[EVENT] Long Key(%x, Up)");
    }
  }
  s = KeyState();
}

// Posts on the first pass at the active level, then stays quiet until the switch has left it.
// Leaving posts nothing.
void CKey::PassSlide(int i) {
  const INPUT_KEY& k = keys_[i];
  KeyState& s = state_[i];
  int level = GetHWKeyStatus(i);
  DrvDebug(4, "Slide Value:%d, Interval:%d\n", level, period);
  if (level != k.keyActive) {
    s = KeyState();
  } else if (!s.given) {
    s.given = 1;
    Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue, KEY_PRESS_LONG, "[EVENT] Slide Off(%x)");
  }
}

// Position keyActive posts keyValue at once. Position -1 posts keyValue2 after 1000 ms, that is on
// the 11th pass. Both share the given flag, which only a pass at neither position clears.
void CKey::Pass3Step(int i) {
  const INPUT_KEY& k = keys_[i];
  KeyState& s = state_[i];
  int pos = Get3StepHWKeyStatus(i);
  last3Step_ = pos;
  DrvDebug(4, "3Step Value:%d, Interval:%d\n", pos, period);
  if (pos == k.keyActive) {
    if (!s.given) {
      s.given = 1;
      Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue, KEY_PRESS_LONG, "[EVENT] Slide Off(%x)");
    }
  } else if (pos == -1) {
    if (s.hold < k3StepLongMs) {
      s.hold += period;
    } else if (!s.given) {
      s.given = 1;
      Post(i, APP_MSG_ID_UI_KEY_UP, k.keyValue2, KEY_PRESS_LONG, "[EVENT] Slide Off(%x)");
    }
  } else {
    // The hold time stays: only the event and the repeat timer restart.
    s.given = 0;
    s.repeat = 0;
  }
}
