// Drive and park recording on request: the start and stop requests of the
// GUI, the phone and the state machine itself, the restart after an error and
// the GUI's mode changes.
#include "app_record_requests.h"

#include "roadctl/app.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_ui.h"

namespace {

constexpr int kMuteNoPrompts = 16;  // any non-zero mute: the start gives no prompts

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }

// Just the value 1 means park; every other value is treated as drive.
bool IsPark() { return Info().recordMode == 1; }

void LogName(const SYSTEM_MESSAGE& m) { AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id)); }

// The status words of a starting recording.
void SetStarting() {
  ROADCTL_INFO& info = Info();
  info.adasAlarm = 0;
  // The status already says recording when the start is requested, before roadrec has confirmed
  // it. recordMode and snapshotStatus are left to the caller.
  info.recordStatus = 1;
  info.eventStatus = EVENT_STATUS_NONE;
}

// 260, 261
AppUiAction AppUiRecordStartByGui(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // Nothing starts inside this call. It posts the start for the current mode, and the checks are
  // made when that message is handled.
  AppRequestRecordStart();
  return APP_UI_CONTINUE;
}

AppUiAction AppUiRecordStopByGui(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  AppRequestRecordStop();
  return APP_UI_CONTINUE;
}

// 262
AppUiAction AppUiRecordErrorRestart(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  AppDebug(-1, "[ERROR] Recording will be restarted. Some problem is detected.\n");
  // recordMode is left alone, so the recording comes back in the mode it had when the error was
  // found.
  SetStarting();
  AppRecordStart(0, kMuteNoPrompts);
  return APP_UI_CONTINUE;
}

// 263, 264, 265 (parameter: start type)
AppUiAction AppUiDriveStart(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_DRIVE_START(param:%d)\n", static_cast<int>(m.param1));
  // A drive start is refused in one case, when a drive recording is already running. In park mode
  // it goes ahead with or without a recording, which turns a park recording into a drive one.
  if (IsPark() || !AppIsRecord()) {
    // The mode is written before AppRecordStart, so code that reads it during the start already
    // sees drive.
    Info().recordMode = 0;
    SetStarting();
    // Start type and mute: APP_MSG_ID_UI_DRIVE_START_3 passes mute 1, the other ids pass 0.
    AppRecordStart(m.param1, m.id == APP_MSG_ID_UI_DRIVE_START_3 ? 1 : 0);
    return APP_UI_CONTINUE;
  }
  AppDebug(-1, "[ERROR] Already drive record is started. drive record start reqeust is cancel.\n");
  // The refused request still gets the drive prompt, so the user hears that drive recording is on.
  // No status word is changed on this path.
  Seam().AppPlayWav(APP_WAV_START_DRIVE, 0);
  return APP_UI_CONTINUE;
}

// 269, 270, 271 (parameter: start type)
AppUiAction AppUiParkStart(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_PARK_START(param:%d)\n", static_cast<int>(m.param1));
  // For this id both the prompt of a refused request and the prompts of the start itself are left
  // out.
  const bool silent = m.id == APP_MSG_ID_UI_PARK_START_3;
  // The mirror of the drive check: a running drive recording does not block the park start, and
  // neither does park mode without a recording.
  if (IsPark() && AppIsRecord()) {
    AppDebug(-1, "[ERROR] Already park record is started. park record start reqeust is cancel.\n");
    if (!silent) Seam().AppPlayWav(APP_WAV_START_PARK, 0);
    return APP_UI_CONTINUE;
  }
  SetStarting();
  // As with drive, the mode has to be in place before the start is requested.
  Info().recordMode = 1;
  AppRecordStart(m.param1, silent ? 1 : 0);
  return APP_UI_CONTINUE;
}

// 266, 272: the GUI's mode changes go through the ignition handlers.
AppUiAction AppUiGotoDriveByGui(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // No status is changed here. Posting the ignition message keeps one path for a mode change,
  // whether it comes from the GUI or from the ignition.
  AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_IN);
  return APP_UI_CONTINUE;
}

AppUiAction AppUiGotoParkByGui(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  AppUiCommand(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  return APP_UI_CONTINUE;
}

// 267, 268: 268 is the stop for entering the settings, without the stop prompt.
AppUiAction AppUiDriveStop(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // The check is for a running recording, not for its mode. The second argument is the stop
  // prompt: 1 for 267, 0 for 268. The last one names the reason for the stop.
  if (AppIsRecord())
    AppRecordStop(1, m.id == APP_MSG_ID_UI_DRIVE_STOP ? 1 : 0, 0, APP_STOP_DRIVE_STOP);
  else
    AppDebug(-1, "[ERROR] Already drive record is stopped. drive record stop reqeust is cancel.\n");
  return APP_UI_CONTINUE;
}

// 275, 276
AppUiAction AppUiParkStop(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // Built like the drive stop, with its own reason. A second stop request finds no recording and
  // ends in the log line.
  if (AppIsRecord())
    AppRecordStop(1, m.id == APP_MSG_ID_UI_PARK_STOP ? 1 : 0, 0, APP_STOP_PARK_STOP);
  else
    AppDebug(-1, "[ERROR] Already record is stopped. park record stop reqeust is cancel.\n");
  return APP_UI_CONTINUE;
}

// 273, 274: log only.
AppUiAction AppUiParkStartNoti(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_PARK_START_NOTI(param:%d)\n", static_cast<int>(m.param1));
  return APP_UI_CONTINUE;
}

AppUiAction AppUiParkSaveStart(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  return APP_UI_CONTINUE;
}

}  // namespace

// The mode is read when the request is made, not when it is handled. With recordMode 1 the park
// start (269) is posted, otherwise the drive start (263).
void AppRequestRecordStart() { AppUiCommand(IsPark() ? APP_MSG_ID_UI_PARK_START : APP_MSG_ID_UI_DRIVE_START); }

// The request is posted even when nothing is recording; the stop handler then logs and drops it.
// Both ids chosen here are the ones that stop with the prompt.
void AppRequestRecordStop() { AppUiCommand(IsPark() ? APP_MSG_ID_UI_PARK_STOP : APP_MSG_ID_UI_DRIVE_STOP); }

APP_UI_HANDLER(APP_MSG_ID_UI_RECORD_START_BY_GUI, AppUiRecordStartByGui);
APP_UI_HANDLER(APP_MSG_ID_UI_RECORD_STOP_BY_GUI, AppUiRecordStopByGui);
APP_UI_HANDLER(APP_MSG_ID_UI_RECORD_ERROR_RESTART, AppUiRecordErrorRestart);
APP_UI_HANDLER(APP_MSG_ID_UI_DRIVE_START, AppUiDriveStart);
APP_UI_HANDLER(APP_MSG_ID_UI_PARK_START, AppUiParkStart);
APP_UI_HANDLER(APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI, AppUiGotoDriveByGui);
APP_UI_HANDLER(APP_MSG_ID_UI_GOTO_PARK_BY_GUI, AppUiGotoParkByGui);
APP_UI_HANDLER(APP_MSG_ID_UI_DRIVE_STOP, AppUiDriveStop);
APP_UI_HANDLER(APP_MSG_ID_UI_PARK_STOP, AppUiParkStop);
APP_UI_HANDLER(APP_MSG_ID_UI_PARK_START_NOTI, AppUiParkStartNoti);
APP_UI_HANDLER(APP_MSG_ID_UI_PARK_SAVE_START, AppUiParkSaveStart);
