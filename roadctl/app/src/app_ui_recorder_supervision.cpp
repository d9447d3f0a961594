// Supervision of roadrec: its error and signal reports, its heartbeat and
// run updates, and the three time-outs (stop 9, start 10, heartbeat 11) that
// reset the unit. In encoder test mode each of them is only logged.
#include <cstdio>
#include <vector>

#include "drivers/log/log.h"
#include "drivers/manager/device_drv.h"
#include "drivers/sdcard/sdcard.h"
#include "drivers/userdata/userdata.h"
#include "roadctl/app.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_ui.h"
#include "app_recorder_reports.h"

namespace {

constexpr char kStarLine[] = "****************************************************************";
constexpr char kEqualLine[] = "================================================================";

constexpr int kBootEncoderError = 20;   // boot-log rows of the test mode
constexpr int kBootEncoderSignal = 21;
// The base keeps these codes apart from the plain parameter stored for 383 and 384: a parameter of
// 3 is kept as 8195.
constexpr int kErrorReportBase = 8192;  // encoder error code of a 393
constexpr int kStartErrorCode = 61440;
// Start error codes are a sum: 61440 without the rear camera, 61440 + 3840 = 65280 with it.
constexpr int kStartErrorRear = 3840;   // added with rear input 0 connected
constexpr int kRestartStopFailed = 48113;
constexpr int kKernelLines = 10;
constexpr int kOffReasonEncoderError = 11;

// The subtype tells the cause of a reset: start time-out 5, stop time-out 6, signal 7, encoder
// error 8, lost heartbeat 9.
constexpr POWER_OFF kResetStartTimeout{POWER_OFF_CMD_RESET, 5};
constexpr POWER_OFF kResetStopTimeout{POWER_OFF_CMD_RESET, 6};
constexpr POWER_OFF kResetSignal{POWER_OFF_CMD_RESET, 7};
constexpr POWER_OFF kResetEncoderError{POWER_OFF_CMD_RESET, 8};
constexpr POWER_OFF kResetEncoderDead{POWER_OFF_CMD_RESET, 9};

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
AppPrivateState& State() { return AppGetPrivateState(); }

// Fills the request and gives the matching return value in one step, so a handler cannot ask for a
// return with an empty request.
AppUiAction Reset(POWER_OFF* result, POWER_OFF value) {
  *result = value;
  return APP_UI_RETURN;
}

// The test mode's banner: the event, the test mode line, between "=" lines.
void TestModeBanner(const char* text, const char* ignore_format) {
  char ignore[128];
  // The format is given a single int, the test mode, so a caller's text must contain exactly one
  // %d and no other conversion.
  snprintf(ignore, sizeof(ignore), ignore_format, AppEncoderTestMode());
  AppDebug(-1, "%s\n", kEqualLine);
  AppDebug(-1, "%s", text);
  AppDebug(-1, "%s", ignore);
  AppDebug(-1, "%s\n", kEqualLine);
}

// A format for TestModeBanner, not a finished text: the %d takes the test mode's number.
constexpr char kIgnore[] = " Encoder Test Mode(%d). Ignore encoder error. \n";

// 383, 384 (parameter: the error)
AppUiAction AppUiEncodingError(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  const int id = m.id;
  const int param = static_cast<int>(m.param1);
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR(%d, error_type:%x)\n", id, param);
  // Stopped before anything else, so no time-out can expire on top of an error that is already
  // being handled.
  AppRecorderSupervisionStop();
  AppPrivateState& state = State();
  // The code is kept in test mode too, although the unit is not reset there.
  state.encoderErrorCode = param;
  const bool signal = id == APP_MSG_ID_UI_ENCODING_ERROR_2;
  char text[128];
  if (AppEncoderTestMode()) {
    AppRecorderTestTimersStop();
    if (signal)
      snprintf(text, sizeof(text), " Encoder Signal is occurred. system reset.(%d) \n", id);
    else
      snprintf(text, sizeof(text), " Encoder Error is occurred(%d). system reset.(%d) \n", param, id);
    TestModeBanner(text, kIgnore);
    AppSeam& seam = Seam();
    // The row holds the event, 20 for an error or 21 for a signal, and the parameter, so an
    // ignored failure still leaves a trace.
    if (seam.HasLogDriver()) seam.BootLogPush(1, signal ? kBootEncoderSignal : kBootEncoderError, param);
    return APP_UI_CONTINUE;
  }
  if (signal) {
    snprintf(text, sizeof(text), " Encoder Signal is occurred(%d). system reset.(%d) \n", param, id);
    AppRecorderBanner(kEqualLine, text);
    // After a signal no stop is sent to roadrec: the status is set to not recording and the unit
    // resets, even in the middle of a recording.
    Info().recordStatus = 0;
    AppRecordStopDuplicateCheck(id);
    return Reset(result, kResetSignal);
  }
  snprintf(text, sizeof(text), " Encoder Error is occurred(%x). system reset.(%d) \n", param, id);
  AppRecorderBanner(kEqualLine, text);
  if (AppIsRecord()) {
    // While a recording runs, the error does not reset at once. The reason is set first, then the
    // stop is requested, and what follows is left to the stop's confirmation (362) or its
    // time-out.
    AppSetRecordOffReason(kOffReasonEncoderError);
    AppRecordStop(0, 0, 0, APP_STOP_ENCODER_ERROR);
    return APP_UI_CONTINUE;
  }
  AppRecordStopDuplicateCheck(id);
  // With no recording there is no stop to wait for, so the reset is returned directly.
  return Reset(result, kResetEncoderError);
}

// 393 (parameter: the error): the card is taken as faulty.
AppUiAction AppUiEncodingErrorReport(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  const int param = static_cast<int>(m.param1);
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  char text[96];
  AppRecorderSupervisionStop();
  // Stored before the test mode check, so the code is there in both modes.
  State().encoderErrorCode = kErrorReportBase + param;
  if (AppEncoderTestMode()) {
    AppRecorderTestTimersStop();
    snprintf(text, sizeof(text), " Encoder Error is occurred(%x). system reset.\n", param);
    TestModeBanner(text, kIgnore);
    return APP_UI_CONTINUE;
  }
  snprintf(text, sizeof(text), " Encoder Error is occurred(%d). system reset.\n", param);
  AppRecorderBanner(kEqualLine, text);
  AppRecorderStatusClear();
  // This needs to come before the reset is returned. Without a card driver the unit resets without
  // the mark.
  if (sdcardDrv) sdcardDrv->SetSDStatus(0, 2);
  if (logDrv) logDrv->LogProtect(1);
  return Reset(result, kResetEncoderError);
}

// 388: roadrec is alive.
AppUiAction AppUiEncodingAlive(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(4, "app Ui msg : %s\n", AppMsgIdName(m.id));
  // Each heartbeat during a recording starts the 70 s anew. A late one after a stop must not start
  // the timer, or the unit would be reset for a silence that is expected.
  if (Info().recordStatus == 1)
    StartTimer(APP_TIMER_ID_ALIVE_TIMEOUT, kAppTimerAliveTimeoutMs);
  else
    AppDebug(4, "app Ui msg : APP_MSG_ID_UI_ENCODING_ALIVE - App record status is not recording. ignore it.\n");
  return APP_UI_CONTINUE;
}

// 394: a long start goes on.
AppUiAction AppUiEncodingRunUpdate(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(4, "app Ui msg : %s\n", AppMsgIdName(m.id));
  AppDebug(4, " Encoder Run Update\n");
  // Just a running timer is extended. Starting it after the start was confirmed would leave a
  // time-out that no confirmation stops, and the unit would reset while recording.
  if (IsTimerStart(APP_TIMER_ID_START_TIMEOUT)) {
    AppDebug(0, "Update Record start-timeout timer.\n");
    StartTimer(APP_TIMER_ID_START_TIMEOUT, kAppTimerStartTimeoutMs);
  } else {
    AppDebug(0, "Record start-timeout timer don't run now. What???\n");
  }
  return APP_UI_CONTINUE;
}

// Timer 9: roadrec did not confirm the stop.
AppUiAction AppTimerStopTimeout(int32_t timer, POWER_OFF* result) {
  // The timer is removed before the test mode check, since in that mode the unit runs on after the
  // expiry.
  KillTimer(timer);
  AppPrivateState& state = State();
  char text[96];
  // The text is built before the type may be changed below, so the banner shows the type of the
  // stop that was asked for.
  snprintf(text, sizeof(text), " Encoder stop is requested. but encoder didn't response(%d). \n",
           state.StopRequestType);
  if (AppEncoderTestMode()) {
    AppRecorderTestTimersStop();
    TestModeBanner(text, " Encoder Test Mode(%d). Ignore encoder error.                \n");
    return APP_UI_CONTINUE;
  }
  AppRecorderBanner(kStarLine, text);
  // The confirmation (362) normally turns the user data off. It did not come, so this is done here
  // before the reset.
  if (userDataDrv) userDataDrv->Disable();
  // A failed stop that was meant for a restart is recorded as an encoder error with a code of its
  // own. Other stop types are kept as they were.
  if (state.StopRequestType == APP_STOP_ERROR_RESTART) {
    state.StopRequestType = APP_STOP_ENCODER_ERROR;
    state.encoderErrorCode = kRestartStopFailed;
    AppDebug(-1, " Stop is requested for re-start. but stop is failed. System reboot. \n");
  }
  return Reset(result, kResetStopTimeout);
}

// Timer 10: roadrec did not confirm the start.
AppUiAction AppTimerStartTimeout(int32_t timer, POWER_OFF* result) {
  KillTimer(timer);
  AppPrivateState& state = State();
  // With rear input 0 connected the code becomes 65280, otherwise it stays 61440. It is set in
  // test mode as well and printed in the banner.
  state.startErrorCode = kStartErrorCode + (DeviceDrvRearConnect(0) > 0 ? kStartErrorRear : 0);
  AppDebug(-1, "CH0 HCOUNT/VCOUNT:%d, CH1 HCOUNT/VCOUNT:%d\n", 0, 0);
  char text[96];
  snprintf(text, sizeof(text), " Encoder start is requested. but encoder didn't response(%d). \n",
           state.startErrorCode);
  if (AppEncoderTestMode()) {
    AppRecorderTestTimersStop();
    TestModeBanner(text, kIgnore);
    return APP_UI_CONTINUE;
  }
  AppRecorderBanner(kStarLine, text);
  return Reset(result, kResetStartTimeout);
}

// Timer 11: no heartbeat for 70 s.
AppUiAction AppTimerAliveTimeout(int32_t timer, POWER_OFF* result) {
  KillTimer(timer);
  const char text[] = " Encoder heart beat is stopped. What?. Encoder process is dead. \n";
  if (AppEncoderTestMode()) {
    AppRecorderTestTimersStop();
    TestModeBanner(text, kIgnore);
    return APP_UI_CONTINUE;
  }
  AppRecorderBanner(kStarLine, text);
  std::vector<std::string> lines;
  // The last kernel lines are copied into the app's log before the reset, as a hint to why roadrec
  // died.
  AppKernelLogTail(kKernelLines, &lines);
  // Printed through "%s", because a kernel line may itself contain percent signs.
  for (const std::string& line : lines) AppDebug(-1, "[KERNEL] %s\n", line.c_str());
  return Reset(result, kResetEncoderDead);
}

}  // namespace

// Zero means off. Any other value turns the mode on and is also the number shown in the banner,
// which is why this is not a bool.
int AppEncoderTestMode() { return AppGetPrivateState().options.encoderTestMode; }

// Called when a failure is ignored in test mode: the automatic events, restarts and touches stop,
// so the state of the failed encoder is left undisturbed.
void AppRecorderTestTimersStop() {
  for (int id : {APP_TIMER_ID_AUTO_EVENT, APP_TIMER_ID_RANDOM_EVENT, APP_TIMER_ID_AUTO_PARK,
                 APP_TIMER_ID_AUTO_STARTSTOP, APP_TIMER_ID_AUTO_RESTART, APP_TIMER_ID_AUTO_CHANNEL,
                 APP_TIMER_ID_AUTO_RESET, APP_TIMER_ID_AUTO_TOUCH})
    KillTimer(id);
}

// The rule gets its line break here, but the text has to bring its own. It is printed through "%s"
// and is therefore no format.
void AppRecorderBanner(const char* line, const char* text) {
  AppDebug(-1, "%s\n", line);
  AppDebug(-1, "%s", text);
  AppDebug(-1, "%s\n", line);
}

// This handler also tells 384, the signal, from 383, the error, by the message's id.
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_ERROR, AppUiEncodingError);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_ERROR_REPORT, AppUiEncodingErrorReport);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_ALIVE, AppUiEncodingAlive);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_RUN_UPDATE, AppUiEncodingRunUpdate);
// Time-outs are registered by timer id, and their handlers get that id instead of a message, which
// is what they pass to KillTimer.
APP_TIMER_HANDLER(APP_TIMER_ID_STOP_TIMEOUT, AppTimerStopTimeout);
APP_TIMER_HANDLER(APP_TIMER_ID_START_TIMEOUT, AppTimerStartTimeout);
APP_TIMER_HANDLER(APP_TIMER_ID_ALIVE_TIMEOUT, AppTimerAliveTimeout);
