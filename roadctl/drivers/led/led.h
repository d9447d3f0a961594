// CLed: the indicator LEDs (id 5, "Led Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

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
};

class CLed : public CDriver {
 public:
  CLed(int id, const char* name);
  ~CLed() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  int SetSecurityMode(int mode);
  // 0 drive, 1 park.
  int SetRecordMode(int mode);
  // The pattern of the status LED (LedStatusMode, 0-29).
  int SetStatusMode(int mode);
};
