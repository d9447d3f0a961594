// State that the controller's parts share: the status snapshot, the
// controller's recording record, the state machine's own values and its result.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

#include "common/records_net.h"
#include "common/records_roadctl.h"
#include "common/records_roadrec.h"

// What the state machine returns to the main loop: the power-off command and
// its subtype (command <= 0: switch off without the power-off step).
struct POWER_OFF {
  int32_t command;
  int32_t subtype;
};
static_assert(sizeof(POWER_OFF) == 8, "POWER_OFF is two words");

// Power-off commands handled by AppSystemPowerOff.
enum : int32_t {
  POWER_OFF_CMD_END = 0,  // 101, 102: the main loop switches off without the power-off step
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

// The controller's recording record, sent with every recording command. The
// inter-process thread copies the recorder's reports over it: every whole
// copy of it, in or out, holds this lock.
ROADREC_INFO* AppGetRecordInfo();
std::mutex& AppRecordInfoMutex();
// The last stream parameters (zero at start), kept by the inter-process
// thread from the Wi-Fi process's and the phone's requests. Guarded by the
// same lock as the record: every copy of it, in or out, holds
// AppRecordInfoMutex().
StreamInfo* AppGetStreamInfo();

// Values of the marker files on the card, set by the option check at
// card-ready; 0 at the start of a run.
struct AppOptionValues {
  int32_t factoryMode;
  int32_t encoderTestMode;
  int32_t lowVoltageOff;    // low-voltage power-off disabled
  int32_t highTempOff;      // high-temperature power-off disabled
  int32_t eventsDisabled;   // G-sensor and motion events disabled
  int32_t forcedPark;       // forced park recording
  int32_t forcedNightVision;
  int32_t wifiTimeoutOff;   // the Wi-Fi time-out is disabled
  int32_t wifiPowerOn;      // Wi-Fi power on at start
  int32_t adasDebug;        // ADAS debug value
  int32_t parkTimeoutMs;    // park time-out override, 0 for none
  // Test automation of timers 14-19 and 24-27.
  int32_t autoStartSec, autoStopSec;  // 14
  int32_t autoRestartSec;             // 15
  int32_t autoChannelSec;             // 16
  int32_t autoResetSec;               // 17
  int32_t autoEventSec, autoEventType;  // 18
  int32_t autoParkSec, autoParkMode;    // 19
  int32_t autoLdwsMs;                   // 24
  int32_t autoStopGoMs;                 // 25
  int32_t randomEventMinSec, randomEventMaxSec;  // 26
  int32_t autoTouchSec, autoTouchX, autoTouchY;  // 27
};

// The state machine's own values (process-wide, not in the snapshot). AppInit
// gives every one its initial value; the main thread writes them, other
// threads read single words.
struct AppPrivateState {
  int32_t StopRequestType = -1;   // pending roadrec stop and its follow-up; -1 none
  int32_t startErrorCode = -1;    // boot-log code of a start time-out
  int32_t encoderErrorCode = -1;  // boot-log code of encoder faults
  int32_t errorAnnounceCount = 0; // repetitions of a card-error announcement
  int32_t parkEventPause = 0;     // first 60 s of a park session: impacts recorded, not counted
  int32_t parkEventGsensor = 0;   // events counted in the running park session
  int32_t parkEventMotion = 0;
  int32_t gpsTimeSynced = 0;      // the clock has been set from the GPS once
  int32_t gpsFixAnnounced = 0;    // the GPS-connected prompt has been given (or is to be skipped)
  int32_t wifiSession = 0;        // the phone application holds a session
  int32_t firmwareImageKind = 0;  // result of the firmware file check
  int32_t pendingBootLogEvent = -1;  // Wi-Fi detection event kept until the boot log is ready
  int32_t driveTimeStep = 0;      // drive-time notices: 0, 2, 4, 6 hours
  int64_t driveStartSec = 0;      // monotonic seconds at the drive start, 0 = not started
  int32_t lastAnnouncedHour = 25; // hour of the last clock prompt; 25 never matches
  int32_t quickPowerOff = 0;      // the quick power-off has begun
  int32_t parkTimeoutActive = 0;  // the park time-out timer runs
  int32_t parkTimeoutValue = 0;   // its period, ms (not reset by AppInit)
  int32_t setupHelperAngleSaved = 0;
  int32_t firstStartDone = 0;     // the first start report since AppInit came
  int32_t accInStart = 0;         // from ACC in until the next start report
  int32_t rearOutRestart = 0;     // from a rear-camera loss until the next start report
  int32_t frontSensorError = 0;
  int32_t rearSensorError = 0;
  int32_t motionProtect = 0;      // refuse motion events while above 0
  int32_t gsensorProtect = 0;     // refuse G-sensor events while above 0
  AppOptionValues options{};
  int32_t volumeOption = -1;      // service speaker volume of the option file
  int32_t brightnessOption = -1;  // service display brightness of the option file
  struct tm power_on_record_start_time {};  // local time at card-ready
};
AppPrivateState& AppGetPrivateState();

// bit 0 of sdStatusBits: memory card 1 is ready.
inline bool AppIsCard1Ready() { return (GetBlackBoxAppInfo()->sdStatusBits & 0x01) != 0; }
