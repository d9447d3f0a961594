// The GUI's sounds and its answers to the controller's questions (402-414),
// and the camera sensors' error reports.
#include <cstdio>

#include "drivers/audio/audio.h"
#include "drivers/led/led.h"
#include "drivers/manager/device_drv.h"
#include "drivers/sdcard/sdcard.h"
#include "roadctl/app.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_ui.h"
#include "app_recorder_reports.h"

namespace {

constexpr char kEqualLine[] = "================================================================";
constexpr int kAnswerWaitMs = 1000;  // before a reset that closes a question

// The state and the Seam() calls are shared with the rest of the app, so a flag set through here
// is seen by handlers outside this group.
AppPrivateState& State() { return AppGetPrivateState(); }

void LogName(const SYSTEM_MESSAGE& m) { AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id)); }

void Play(int id) { Seam().AppPlayWav(id, 0); }

// Waits, then the reset with that subtype.
AppUiAction ResetAfterWait(POWER_OFF* result, int subtype) {
  // The pause runs inside the handler, before the result is filled, so the caller learns of the
  // reset only after the full 1000 ms.
  Seam().Pause(kAnswerWaitMs);
  *result = POWER_OFF{POWER_OFF_CMD_RESET, subtype};
  // APP_UI_RETURN goes together with a filled *result. The handlers here that answer
  // APP_UI_CONTINUE leave *result untouched.
  return APP_UI_RETURN;
}

void MarkCard1Faulty() {
  // The driver counts cards from 0, so 0 is card 1. Without a card driver the mark is skipped and
  // the caller still goes on to its reset.
  if (sdcardDrv) sdcardDrv->SetSDStatus(0, 2);
}

// 402, 403, 404, 405
AppUiAction AppUiSound(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  switch (m.id) {
    case APP_MSG_ID_UI_TOUCH_SOUND:
      Play(AppIsUpgradeMode() ? APP_WAV_UPGRADE_TOUCH : APP_WAV_TOUCH);
      break;
    case APP_MSG_ID_UI_POPUP_SOUND:
      // A popup that opens while the popup sound is playing adds no second one. Without an audio
      // driver the check is false and the sound is requested as usual.
      if (audioDrv && audioDrv->GetPlayID() == APP_WAV_POPUP) break;
      Seam().AppDeleteAllWav(APP_WAV_POPUP);
      Play(APP_WAV_POPUP);
      break;
    case APP_MSG_ID_UI_CHECK_ANGLE_SOUND:
      Play(APP_WAV_POPUP);
      Play(APP_WAV_CHECK_ANGLE);
      break;
    // Four ids are registered for this handler, so the default stands for 405. Another id
    // registered without a case of its own would play the ADAS sound.
    default:  // 405
      Play(APP_WAV_SET_ADAS);
      break;
  }
  return APP_UI_CONTINUE;
}

// 406, 407 (parameter: the sensor's error): once per run each.
AppUiAction AppUiSensorError(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  AppPrivateState& state = State();
  const int error = static_cast<int>(m.param1);
  if (m.id == APP_MSG_ID_UI_REAR_SENSOR_ERROR) {
    // Front and rear have separate flags, so a rear error reported first does not hide a later
    // front error.
    if (state.rearSensorError) {
      AppDebug(-1, "already REAR-SENSOR ERROR is occurred.\n");
      return APP_UI_CONTINUE;
    }
    // A rear error is just logged and remembered: recording, time-outs and LED stay as they are,
    // unlike with the front sensor below.
    state.rearSensorError = 1;
    AppDebug(-1, " REAR-SENSOR ERROR(%d) \n", error);
    return APP_UI_CONTINUE;
  }
  if (state.frontSensorError) {
    AppDebug(-1, "already FRONT-SENSOR ERROR is occurred.\n");
    return APP_UI_CONTINUE;
  }
  state.frontSensorError = 1;
  // The fixed text is 23 characters and an int needs at most 11, so 35 bytes with the terminator
  // fit into 48.
  char text[48];
  snprintf(text, sizeof(text), " FRONT-SENSOR ERROR(%d) \n", error);
  AppRecorderBanner(kEqualLine, text);
  // The time-outs go first, because any of the three would reset the unit once roadrec falls
  // silent. Clearing the status then keeps a late heartbeat (388) from starting the heartbeat
  // timer again, as that handler requires recordStatus 1.
  AppRecorderSupervisionStop();
  AppRecorderStatusClear();
  Play(APP_WAV_FRONT_ERROR);
  Seam().LedStatusMode(LED_STATUS_SENSOR_ERROR);
  return APP_UI_CONTINUE;
}

// 408 (parameter: the button): record with the front camera alone, or reset.
AppUiAction AppUiOneChannelAnswer(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  LogName(m);
  // A parameter of 0 resets with subtype 0, while 1 goes on to the recording.
  if (m.param1 < 1) return ResetAfterWait(result, 0);
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  info->adasAlarm = 0;
  info->recordStatus = 1;
  info->eventStatus = EVENT_STATUS_NONE;
  // Start type 0 and mute 0. recordMode is not touched here, so the recording starts in whichever
  // mode is set.
  AppRecordStart(0, 0);
  return APP_UI_CONTINUE;
}

// 409
AppUiAction AppUiFirmwareAnswer(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // The message's own parameter is not read. The image kind must already be in the shared state
  // when the answer arrives.
  const int kind = State().firmwareImageKind;
  AppDebug(0, "<<< Firmware-Upgrade:%x >>>\n", kind);
  AppUiParamCommand(APP_MSG_ID_UI_FIRMWARE_UPGRADE, kind);
  return APP_UI_CONTINUE;
}

// 410 (parameter: the button): format, or take the card as faulty and reset.
AppUiAction AppUiFormatAnswer(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  LogName(m);
  if (m.param1 > 0) {
    // The format is not done here: the command is posted and its own handler takes over.
    AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0);
    return APP_UI_CONTINUE;
  }
  // The card is marked before the wait and the reset, so the mark is made while this run still
  // goes on.
  MarkCard1Faulty();
  return ResetAfterWait(result, 0);
}

// 411, 412: the format's result closed.
AppUiAction AppUiFormatResultClosed(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  LogName(m);
  // Closing the success popup resets with subtype 11, closing the failure popup with 0, both after
  // the same wait.
  return ResetAfterWait(result, m.id == APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP ? 11 : 0);
}

// 413: the card is reported again (205).
AppUiAction AppUiCalibrationDone(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  if (sdcardDrv) sdcardDrv->Notification();
  return APP_UI_CONTINUE;
}

// 414
AppUiAction AppUiCalibrationDoneRecordStart(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // This takes the same way as a start from the GUI: 260 looks at recordMode and posts the drive
  // or the park start.
  AppUiCommand(APP_MSG_ID_UI_RECORD_START_BY_GUI);
  return APP_UI_CONTINUE;
}

}  // namespace

// Several ids may share one handler, which then branches on m.id. A new id needs its row here and,
// where the handler branches, a matching case.
APP_UI_HANDLER(APP_MSG_ID_UI_TOUCH_SOUND, AppUiSound);
APP_UI_HANDLER(APP_MSG_ID_UI_POPUP_SOUND, AppUiSound);
APP_UI_HANDLER(APP_MSG_ID_UI_CHECK_ANGLE_SOUND, AppUiSound);
APP_UI_HANDLER(APP_MSG_ID_UI_SET_ADAS_SOUND, AppUiSound);
APP_UI_HANDLER(APP_MSG_ID_UI_FRONT_SENSOR_ERROR, AppUiSensorError);
APP_UI_HANDLER(APP_MSG_ID_UI_REAR_SENSOR_ERROR, AppUiSensorError);
APP_UI_HANDLER(APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP, AppUiOneChannelAnswer);
APP_UI_HANDLER(APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, AppUiFirmwareAnswer);
APP_UI_HANDLER(APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, AppUiFormatAnswer);
APP_UI_HANDLER(APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP, AppUiFormatResultClosed);
APP_UI_HANDLER(APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP, AppUiFormatResultClosed);
APP_UI_HANDLER(APP_MSG_ID_UI_CALIBRATION_DONE, AppUiCalibrationDone);
APP_UI_HANDLER(APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START, AppUiCalibrationDoneRecordStart);
