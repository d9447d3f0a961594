// The battery driver's posts and the park time-out (234-239): the switch
// between drive and park recording when the ignition goes off or on, the
// orderly power-off on low voltage and at the park time-out, and the quick
// power-off when parking is refused or the supply goes.
#include <cstdio>

#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/manager/device_drv.h"
#include "drivers/sdcard/sdcard.h"
#include "drivers/temp/temp.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_services.h"
#include "roadctl/app_ui.h"
#include "roadctl/app_wifi.h"
#include "app_recorder_reports.h"

namespace {

// Record-off reasons.
constexpr int kOffSupplyOut = 1;
constexpr int kOffParkRefused = 3;
constexpr int kOffLowVoltage = 4;
constexpr int kOffParkTimeout = 6;
constexpr int kOffParkToDrive = 7;
constexpr int kOffDriveToPark = 8;

// Boot-log events of the mode changes.
constexpr int kBootDriveToPark = 3;
constexpr int kBootParkToDrive = 4;

constexpr int kCodeMotion = 2;  // AppRecordEventStart
constexpr int kSetupHelperCountMax = 2;
constexpr char kPlusLine[] = "++++++++++++++++++++++++";  // 24

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
AppPrivateState& State() { return AppGetPrivateState(); }

void BatteryEnable() {
  if (batteryDrv) batteryDrv->Enable();
}

void BootLogRow(int event) {
  AppSeam& seam = Seam();
  if (seam.HasLogDriver()) seam.BootLogPush(0, event, 0);
}

// Preview on; a display that was off is switched on, with the preview asked
// for again.
void PreviewAndDisplayOn() {
  AppRecordSetPreview(1);
  if (!Seam().IsDisplayOn()) {
    AppRecordSetPreview(1);
    Seam().DisplayOn();
  }
}

void ParkEventPauseEnd() {
  KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
  State().parkEventPause = 0;
}

// The quick power-off with notice: APP_UI_RETURN with its result when it
// switched off.
AppUiAction QuickPowerOff(int type, POWER_OFF* result) {
  POWER_OFF out{0, 0};
  if (AppSystemQuickPowerOff(1, Info().recordStatus, type, &out) != 1) return APP_UI_CONTINUE;
  *result = out;
  return APP_UI_RETURN;
}

// A write-protected card 1 ends a mode change in the target mode.
bool Card1WriteProtected() { return sdcardDrv && sdcardDrv->WriteProtectCheck(0) > 0; }

void WriteProtectExit(int mode) {
  KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
  Info().recordMode = mode;
  BatteryEnable();
  if (AppIsRecord())
    AppRecordStop(1, 1, 1, APP_STOP_WRITE_PROTECT);
  else
    AppUiCommand(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR);
}

// An ignition change while stopped: the mode at once, the ignition watched
// again, and a pending stop's follow-up retyped unless the GUI plays or sets.
void StoppedModeChange(int mode, const char* what, int32_t type) {
  ROADCTL_INFO& info = Info();
  info.recordMode = mode;
  BatteryEnable();
  if (info.play == 1 || info.setting == 1)
    AppDebug(0, "%s. Don't care. Already Stop!!!(play:%d, setting:%d)\n", what, static_cast<int>(info.play),
             static_cast<int>(info.setting));
  else if (State().StopRequestType != APP_STOP_NONE)
    AppRecordStopRequestTypeChange(type);
}

// 234, 235: the last motion event, then a stop whose follow-up switches off.
AppUiAction AppUiBatteryPowerOff(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  const bool lowVoltage = m.id == APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE;
  AppSeam& seam = Seam();
  if (AppIsRecord()) {
    AppSetRecordOffReason(lowVoltage ? kOffLowVoltage : kOffParkTimeout);
    seam.DisplayOff();
    AppRecordEventStart(kCodeMotion);
    seam.AppPlayWav(APP_WAV_BATTARY_CUT, 0);
    seam.AppPlayStopWait(0);
    AppRecordStop(0, 0, 0, lowVoltage ? APP_STOP_LOW_VOLTAGE : APP_STOP_PARK_TIMEOUT);
    return APP_UI_CONTINUE;
  }
  AppPlaySettingOut(1);
  seam.AppPlayWav(APP_WAV_BATTARY_CUT, 0);
  if (AppRecordStopDuplicateCheck(m.id) == 1) {
    *result = POWER_OFF{lowVoltage ? POWER_OFF_CMD_LOW_VOLTAGE : POWER_OFF_CMD_PARK_TIMEOUT, 0};
    return APP_UI_RETURN;
  }
  AppDebug(0, ">>>>> wait for stopping(%s) <<<<<\n", AppMsgIdName(m.id));
  return APP_UI_CONTINUE;
}

// 236
AppUiAction AppUiBatteryAccIn(const SYSTEM_MESSAGE&, POWER_OFF*) {
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_IN(recordMode:%d)\n", static_cast<int>(info.recordMode));
  if (state.options.factoryMode) {
    AppDebug(0, "APP_MSG_ID_UI_BATTERY_ACC_IN - Factory Mode\n");
    BatteryEnable();
    return APP_UI_CONTINUE;
  }
  if (info.recordMode == 0) {
    AppDebug(-1,
             "[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_IN. tried to change park to drive. but now drive mode. "
             "What?\n");
    // The driver stopped watching the ignition for this event: without it
    // the ignition off and the supply would go unseen while recording.
    BatteryEnable();
    return APP_UI_CONTINUE;
  }
  AppWIFIOnOff(0, 0, 0);
  info.parkChangePending = 0;
  if (batteryDrv) batteryDrv->SetLowVoltageEventGenerate(0);
  if (tempDrv) tempDrv->SetEventGenerate(0);
  if (gpsDrv) gpsDrv->Power(1, GPS_POWER_MODE_DRIVE, 0);
  state.gpsFixAnnounced = 0;
  state.gpsTimeSynced = 0;
  KillTimer(APP_TIMER_ID_RESERVED_2);
  AppStartParkTimeout(0);
  info.hotPowerOff = 0;
  info.driveStartPending = 1;
  info.driveStartPending2 = 1;
  state.accInStart = 1;
  if (info.setupHelperCount < kSetupHelperCountMax) {
    ++info.setupHelperCount;
    SetSetuphelperCounter(info.setupHelperCount);
  }
  if (Card1WriteProtected()) {
    WriteProtectExit(0);
    return APP_UI_CONTINUE;
  }
  if (AppIsRecord()) {
    PreviewAndDisplayOn();
    AppSetRecordOffReason(kOffParkToDrive);
    ParkEventPauseEnd();
    BootLogRow(kBootParkToDrive);
    AppRecordStop(1, 0, 0, APP_STOP_PARK_TO_DRIVE);
    return APP_UI_CONTINUE;
  }
  StoppedModeChange(0, "ACC IN", APP_STOP_PARK_TO_DRIVE);
  ParkEventPauseEnd();
  return APP_UI_CONTINUE;
}

// Parking is refused: no park switch, park-off, no automatic parking, or no
// parking recording.
bool ParkRefused(bool parkSwitch) {
  return !parkSwitch || GetParkOffValue() != 0 || GetAutoParkValue() < 1 || GetParkModeValue() > 1;
}

// Event generation of the park session, unless the option protects from it.
void ParkProtections() {
  const AppOptionValues& options = State().options;
  if (batteryDrv) batteryDrv->SetLowVoltageEventGenerate(options.lowVoltageOff ? 0 : 1);
  if (options.lowVoltageOff) AppDebug(0, "***** Low Voltage Protected:%d *****\n", static_cast<int>(options.lowVoltageOff));
  if (tempDrv) tempDrv->SetEventGenerate(options.highTempOff ? 0 : 1);
  if (options.highTempOff) AppDebug(0, "***** High Temp Protected:%d *****\n", static_cast<int>(options.highTempOff));
}

// 237
AppUiAction AppUiBatteryAccOut(const SYSTEM_MESSAGE&, POWER_OFF* result) {
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT(recordMode:%d)\n", static_cast<int>(info.recordMode));
  if (state.options.factoryMode) {
    AppDebug(0, "APP_MSG_ID_UI_BATTERY_ACC_OUT - Factory Mode\n");
    BatteryEnable();
    return APP_UI_CONTINUE;
  }
  if (info.recordMode != 0) {
    BatteryEnable();
    AppDebug(-1,
             "[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_OUT. tried to change drive to park. but now park mode. "
             "What?\n");
    return APP_UI_CONTINUE;
  }
  const bool parkSwitch = !batteryDrv || batteryDrv->GetParkHWKeyStatus() != 0;
  AppWIFIOnOff(0, 0, 0);
  info.hotPowerOff = 0;
  if (gsensorDrv) {
    info.setupHelperLastAngle = gsensorDrv->GetSetupHelpDriveAngle();
    AppDebug(0, "[SetupHelper] Get lastAngle=%d\n", static_cast<int>(info.setupHelperLastAngle));
  }
  state.accInStart = 0;
  if (ParkRefused(parkSwitch)) {
    AppSetRecordOffReason(kOffParkRefused);
    return QuickPowerOff(APP_STOP_ACC_OUT, result);
  }
  info.parkChangePending = 1;
  ParkProtections();
  if (gpsDrv) gpsDrv->Power(0, GPS_POWER_MODE_PARK, 0);
  AppStartParkTimeout(1);
  if (Card1WriteProtected()) {
    WriteProtectExit(1);
    return APP_UI_CONTINUE;
  }
  if (AppIsRecord()) {
    PreviewAndDisplayOn();
    AppSetRecordOffReason(kOffDriveToPark);
    StartTimer(APP_TIMER_ID_PARK_EVENT_ENABLE, kAppTimerParkEventMs);
    state.parkEventPause = 1;
    char text[48];
    snprintf(text, sizeof(text), " Park Event Disable(%d) \n", static_cast<int>(state.parkEventPause));
    AppRecorderBanner(kPlusLine, text);
    Seam().AppPlayWav(APP_WAV_START_PARK, 0);
    Seam().AppPlayStopWait(0);
    BootLogRow(kBootDriveToPark);
    AppRecordStop(1, 0, 0, APP_STOP_PARK_RESTART);
    return APP_UI_CONTINUE;
  }
  StoppedModeChange(1, "ACC OUT", APP_STOP_PARK_RESTART);
  return APP_UI_CONTINUE;
}

// 238
AppUiAction AppUiBatteryDcOut(const SYSTEM_MESSAGE&, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_OUT\n");
  AppSetRecordOffReason(kOffSupplyOut);
  return QuickPowerOff(APP_STOP_DC_OUT, result);
}

// 239
AppUiAction AppUiBatteryDcIn(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  return APP_UI_CONTINUE;
}

}  // namespace

APP_UI_HANDLER(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, AppUiBatteryPowerOff);
APP_UI_HANDLER(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, AppUiBatteryPowerOff);
APP_UI_HANDLER(APP_MSG_ID_UI_BATTERY_ACC_IN, AppUiBatteryAccIn);
APP_UI_HANDLER(APP_MSG_ID_UI_BATTERY_ACC_OUT, AppUiBatteryAccOut);
APP_UI_HANDLER(APP_MSG_ID_UI_BATTERY_DC_OUT, AppUiBatteryDcOut);
APP_UI_HANDLER(APP_MSG_ID_UI_BATTERY_DC_IN, AppUiBatteryDcIn);
