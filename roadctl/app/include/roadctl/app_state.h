// State that the controller's parts share: the status snapshot, the state
// machine's own values and its result.
#pragma once

#include <cstdint>

#include "common/records_roadctl.h"

// What the state machine returns to the main loop: the power-off command and
// its subtype (command <= 0: switch off without the power-off step).
struct POWER_OFF {
  int32_t command;
  int32_t subtype;
};

// Power-off commands handled by AppSystemPowerOff.
enum : int32_t {
  POWER_OFF_CMD_DC_OUT = 4,
  POWER_OFF_CMD_KEY = 5,
  POWER_OFF_CMD_ACC_OUT = 6,
  POWER_OFF_CMD_RESET = 7,
  POWER_OFF_CMD_LOW_VOLTAGE = 8,
  POWER_OFF_CMD_PARK_TIMEOUT = 9,
  POWER_OFF_CMD_HIGH_TEMP = 10,
};

// The status snapshot (one per process). Written only by the main thread;
// other threads read single words of it.
ROADCTL_INFO* GetBlackBoxAppInfo();

// The state machine's own values that the process frame reads or writes
// (the state machine owns them and sets them at its start).
struct AppPrivateState {
  int32_t startErrorCode = -1;    // written into the boot log for a start time-out
  int32_t encoderErrorCode = -1;  // written into the boot log for encoder faults
  int32_t quickPowerOff = 0;      // the quick power-off has begun
  int32_t parkTimeoutActive = 0;  // the park time-out timer runs
  int32_t parkTimeoutValue = 0;   // its period, ms
  int32_t gpsAnnounceSkip = 0;    // the next GPS-fix prompt is skipped
};
AppPrivateState& AppGetPrivateState();

// bit 0 of sdStatusBits: memory card 1 is ready.
inline bool AppIsCard1Ready() { return (GetBlackBoxAppInfo()->sdStatusBits & 0x01) != 0; }

// The state machine: runs on the calling (main) thread until it decides to
// power off or reset, and returns that decision.
POWER_OFF AppInit();
