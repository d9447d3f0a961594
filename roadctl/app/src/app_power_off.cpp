// The power-off step: boot-log row, prompts and status LED for the cause.
#include "drivers/led/led.h"
#include "roadctl/app.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_seam.h"

namespace {

constexpr int kBootLogSignal = 23;
constexpr int kNoValue = -1;

// Which error code of the state machine a reset row carries.
enum class Code { kNone, kStart, kEncoder };

struct ResetRow {
  int subtype;
  int event;
  Code code;
  int prompt;
};
constexpr ResetRow kResetRows[] = {
    {1, 13, Code::kNone, APP_WAV_RESET_FOR_PARK},     // RESET-PARK
    {2, 14, Code::kNone, APP_WAV_RESET_FOR_DRIVE},    // RESET-DRIVE
    {3, 16, Code::kNone, APP_WAV_SYSTEM_RESET},
    {4, 17, Code::kNone, APP_WAV_SYSTEM_RESET},
    {5, 18, Code::kStart, APP_WAV_SYSTEM_RESET},     // START-ERROR
    {6, 19, Code::kNone, APP_WAV_SYSTEM_RESET},      // STOP-ERROR
    {7, 21, Code::kEncoder, APP_WAV_SYSTEM_RESET},   // SIG-ERROR
    {8, 20, Code::kEncoder, APP_WAV_SYSTEM_RESET},   // ENC-ERROR
    {9, 22, Code::kNone, APP_WAV_SYSTEM_RESET},      // ENC-DEAD
    {10, 24, Code::kEncoder, APP_WAV_SYSTEM_RESET},  // GUI-ERROR
    {11, 25, Code::kNone, APP_WAV_SYSTEM_RESET},     // FORMAT
};
constexpr ResetRow kResetOther = {0, 15, Code::kNone, APP_WAV_SYSTEM_RESET};  // RESET

struct OffRow {
  int command;
  int event;
  bool turnOffPrompt;
};
constexpr OffRow kOffRows[] = {
    {POWER_OFF_CMD_DC_OUT, 7, true},         // OFF-DC OUT
    {POWER_OFF_CMD_KEY, 8, true},            // OFF-KEY
    {POWER_OFF_CMD_ACC_OUT, 9, true},        // OFF-ACC OUT
    {POWER_OFF_CMD_LOW_VOLTAGE, 10, false},  // OFF-LOW VOLT
    {POWER_OFF_CMD_PARK_TIMEOUT, 11, false}, // OFF-TIME OUT
    {POWER_OFF_CMD_HIGH_TEMP, 12, false},    // OFF-HIGH TEMP
};

const ResetRow& FindResetRow(int subtype) {
  for (const ResetRow& row : kResetRows)
    if (row.subtype == subtype) return row;
  return kResetOther;
}

const OffRow* FindOffRow(int command) {
  for (const OffRow& row : kOffRows)
    if (row.command == command) return &row;
  return nullptr;
}

// The power-off rows are the last of this run.
void BootLog(int event, int value) {
  if (Seam().HasLogDriver()) Seam().BootLogPush(1, event, value);
}

}  // namespace

int AppSystemPowerOff(POWER_OFF powerOff) {
  AppSeam& seam = Seam();
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  const AppPrivateState& state = AppGetPrivateState();
  AppDebug(0, "AppSystemPowerOff - command:%d, subtype:%d\n", powerOff.command, powerOff.subtype);
  if (state.quickPowerOff) {
    seam.DisplayOff();
  } else if (!seam.IsDisplayOn() && seam.DeviceDrvAccStatus()) {
    seam.DisplayOn();
  }
  if (info->powerStatus != 0) {
    AppDebug(-1, "AppSystemPowerOff - power status error : %d\n", info->powerStatus);
    return 1;
  }
  int result = 1;
  if (powerOff.command == POWER_OFF_CMD_RESET) {
    info->powerStatus = 1;
    seam.LedStatusMode(LED_STATUS_POWER_OFF);
    const ResetRow& row = FindResetRow(powerOff.subtype);
    int value = row.code == Code::kStart     ? state.startErrorCode
                : row.code == Code::kEncoder ? state.encoderErrorCode
                                             : kNoValue;
    BootLog(row.event, value);
    seam.AppPlayWav(row.prompt, 0);
    result = 2;
  } else if (const OffRow* row = FindOffRow(powerOff.command)) {
    seam.AppPlayWav(APP_WAV_POWER_OFF_RING, 0);
    info->powerStatus = 1;
    seam.LedStatusMode(LED_STATUS_POWER_OFF);
    BootLog(row->event, kNoValue);
    if (row->turnOffPrompt) seam.AppPlayWav(APP_WAV_TURN_OFF, 0);
  } else {
    // Switched off all the same, without prompt or boot-log row; the logs and
    // the park-event state are still saved below.
    AppDebug(-1, "AppSystemPowerOff - command error : %d\n", powerOff.command);
    info->powerStatus = 1;
    seam.LedStatusMode(LED_STATUS_POWER_OFF);
  }
  seam.AppPowerOffPlayStopWait(1);
  if (AppIsCard1Ready()) {
    seam.AppLogOptionClose(1, 1);
    seam.AppParkEventSave();
    seam.AppSaveSetupHelperLastAngle();
  }
  seam.DisplayOff();
  info->powerStatus = 2;
  return result;
}

void AppSignalPowerOff(int signal) { BootLog(kBootLogSignal, signal); }
