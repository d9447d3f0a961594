// CKey: the buttons (id 4, "Key Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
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

#include "drivers/base/driver.h"

// One key description.
struct INPUT_KEY {
  int32_t keyValue;   // posted for the key; below 1: slot unused
  int32_t keyGpio;    // input line
  int32_t keyValue2;  // second position of a three-position switch
  int32_t keyGpio2;   // probe line of that switch, -1 for none
  int32_t keyType;    // 0 button, 1 slide switch, 2 three-position switch, 3 ADC button
  int32_t keyActive;  // level (or position) that means pressed
  int32_t keyRepeat;  // > 0: repeats while held
  int32_t keyMicom;   // > 0: state from the microcontroller link
  int32_t keyDisable; // > 0: the driver disables itself after each event
  int32_t adcLow;
  int32_t adcHigh;
};
static_assert(sizeof(INPUT_KEY) == 44, "INPUT_KEY is eleven words");

// Room in the key table.
constexpr int kMaxKeys = 10;

class CMicom;
struct BB_GPIO;

// Key types.
enum : int32_t { KEY_TYPE_BUTTON = 0, KEY_TYPE_SLIDE = 1, KEY_TYPE_3STEP = 2, KEY_TYPE_ADC = 3 };

// Polls the keys every 100 ms and posts APP_MSG_ID_UI_KEY_UP (and _DOWN for
// repeat keys) with the key value and one press bit.
class CKey : public CDriver {
 public:
  CKey(int id, const char* name, CMicom* micom, int count, const INPUT_KEY* keys);
  ~CKey() override;
  int Init() override;
  // Refused (logged) without keys or once the thread is gone.
  int Enable() override;
  // One pass of the worker loop: every key once, while enabled.
  void Pass();

  // Level of key i's input (the idle level without a line); for a
  // microcontroller key the link's key bit while the link is ready, else the
  // idle level.
  int GetHWKeyStatus(int i);
  // Position of three-position switch i: 0, 1 or -1.
  int Get3StepHWKeyStatus(int i);
  int GetParkHWKeyStatus() { return 1; }
  // The integer on the first line of the file; 0 when it cannot be read.
  int GetV5ADCValue(const char* path);
  // Keys in use (at most kMaxKeys).
  int GetKeyCount() const { return count_; }
  // The position last read from a three-position switch.
  int GetLast3StepValue() const { return last3Step_; }

 private:
  struct KeyState {
    int32_t hold = 0;    // ms held
    int32_t given = 0;   // the long (or switch) event was posted
    int32_t repeat = 0;  // ms since the last repeat
  };
  void PassButton(int i, bool pressed);
  void PassSlide(int i);
  void Pass3Step(int i);
  // Posts id with value | bit, logs the event and disables the driver for
  // a key that asks for it.
  void Post(int i, int id, int32_t value, int32_t bit, const char* fmt);
  int IdleLevel(int i) const;
  void ReleaseLines();

  CMicom* micom_ = nullptr;
  int count_ = 0;
  INPUT_KEY keys_[kMaxKeys] = {};
  BB_GPIO* line_[kMaxKeys] = {};
  BB_GPIO* probe_[kMaxKeys] = {};
  bool adcKeys_ = false;
  int last3Step_ = 0;
  KeyState state_[kMaxKeys];
  bool adcUnreadable_ = false;
};

// Called after the driver drives a three-position switch's probe line, so a
// test can play the switch's wiring. Null: none.
using KeyProbeWriteHook = void (*)(int line, int value);
void KeySetProbeWriteHookForTest(KeyProbeWriteHook hook);
