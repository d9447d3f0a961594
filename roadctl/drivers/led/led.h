// CLed: the indicator LEDs (id 5, "Led Driver"); the state-machine tests
// link a recording double of it (led_double.cpp).
#pragma once

#include <stdint.h>

#include <atomic>

#include "drivers/base/driver.h"
#include "drivers/led/led_pattern.h"

// The patterns of the status LED (CLed::SetStatusMode, 0-29), named by what
// the controller shows with them. An event mode (8, 10, 12) also starts the
// security LED's event dimming and turns into its follower (9, 11, 13) at the
// driver's next step. Modes without a name here show the pattern of their
// number.
enum LedStatusMode : int {
  LED_STATUS_OFF = 0,
  LED_STATUS_ALL_ON = 1,             // as constructed
  LED_STATUS_ALL_BLINK = 2,          // a reboot that keeps the settings
  LED_STATUS_START_UP = 3,           // the drivers are created
  LED_STATUS_POWER_OFF = 4,
  LED_STATUS_DRIVE = 5,              // drive recording, no event
  LED_STATUS_PARK = 6,               // park recording, no event
  LED_STATUS_GSENSOR_EVENT = 8,
  LED_STATUS_GSENSOR_EVENT_RUN = 9,
  LED_STATUS_MANUAL_EVENT = 10,
  LED_STATUS_MANUAL_EVENT_RUN = 11,
  LED_STATUS_MOTION_EVENT = 12,
  LED_STATUS_MOTION_EVENT_RUN = 13,
  LED_STATUS_NOT_RECORDING = 20,     // recording refused, the settings or playback
  LED_STATUS_NO_CARD = 21,
  LED_STATUS_CARD_ERROR = 22,
  LED_STATUS_FORMAT = 25,
  LED_STATUS_UPGRADE = 26,
  LED_STATUS_FACTORY = 27,           // the LEDs in turn
  LED_STATUS_SENSOR_ERROR = 29,      // a camera sensor failed
};

// The four LEDs on GPIO lines show the status mode as blink patterns on a
// 100 ms tick (a pattern step every third tick); the security LED is the
// kernel's dimming driver, its mode and speed chosen by a dimming value.
class CLed : public CDriver {
 public:
  static constexpr int kSlots = 10;

  CLed(int id, const char* name);
  ~CLed() override { Destroy(); }
  int Init() override;
  // Ends the thread (dimming 0 on the way out), closes the file slot and
  // releases the lines.
  int Exit() override;
  // The worker loop's pass, every millisecond: a tick each 100 ms of the
  // monotonic clock (Clock_GetSystemElapseMSEC), so that a slow pass does
  // not stretch the patterns.
  void Pass();
  // One 100 ms tick: a pattern step every third, the security LED's event
  // time on each.
  void Tick();

  // The pattern of the status LED (LedStatusMode, 0-29), from the next step.
  int SetStatusMode(int mode);
  // 2 on, 1 slow blink, else off.
  int SetGpsStatus(int status);
  // Above 1 on, 1 slow blink, else off.
  int SetWifiStatus(int status);
  // Above 0 on.
  int SetMicStatus(int status);
  // The security setting (0 off), applied at once.
  int SetSecurityMode(int mode);
  // 0 drive, 1 park; applies the security dimming again.
  int SetRecordMode(int mode);
  // Applies a dimming value: 0 mode 7 at 3000, 240-243 mode 10 at 3000,
  // others mode 5 at 700.
  int SetSecurityDimming(int dimming);
  // A GPIO slot lit (v > 0) or dark; a file slot gets "1" or "0".
  int LEDOnOff(int slot, int value);
  // The dimming mode number into a file slot.
  int LEDDimmingMode(int slot, int mode);
  int SetParkChnage();

  // The fields (not called by the controller in this configuration).
  int GetStatusMode() const { return statusMode_.load(); }
  int GetSecurityMode() const { return securityMode_.load(); }
  int GetGpsStatus() const { return gpsStatus_.load(); }
  int GetWifiStatus() const { return wifiStatus_.load(); }
  int GetMicStatus() const { return micStatus_.load(); }
  int GetSecurityDimming() const { return securityDimming_.load(); }
  int GetRecordMode() const { return recordMode_.load(); }

 private:
  struct Slot;
  void OpenSlots();
  void CloseSlots();
  void Step();
  void SecurityTail();

  std::atomic<int32_t> statusMode_{1};
  std::atomic<int32_t> securityMode_{1};
  std::atomic<int32_t> securityDimming_{1};
  std::atomic<int32_t> gpsStatus_{0};
  std::atomic<int32_t> wifiStatus_{0};
  std::atomic<int32_t> micStatus_{0};
  std::atomic<int32_t> recordMode_{0};
  int32_t tick_ = 100;
  int32_t stepTime_ = 250;
  // The thread's own.
  LedPatternState pattern_;
  int32_t lastDimming_ = 1;
  int32_t eventTimer_ = 0;
  int32_t elapsed_ = 0;
  int64_t nextTickMs_ = -1;
  Slot* slots_ = nullptr;
};
