// roadrec's reports of its recording (361-396 but the errors and the
// heartbeat): the start and stop confirmations, the mode changes, live view,
// the finished files, the card that needs a format, the silent restart and
// the ISP wait.
#include <cstring>
#include <mutex>

#include "common/ipc_ids.h"
#include "drivers/audio/audio.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/led/led.h"
#include "drivers/manager/device_drv.h"
#include "drivers/userdata/userdata.h"
#include "libhistory/libhistory.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app.h"
#include "roadctl/app_adas.h"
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

constexpr int kNoValue = -1;          // boot-log row without a value
constexpr int kBootParkToDrive = 4;   // boot-log events of the mode changes
constexpr int kBootDriveToPark = 3;
constexpr int kShortParkSec = 600;    // a shorter park keeps the next GPS prompt silent
constexpr size_t kNameMax = 800;      // a file name report's payload, at most
constexpr uint8_t kTransferManual = 8;  // file type of a manual recording
constexpr int kIspWaitBootMs = 2000;  // the ISP wait during the first start
constexpr int kIspWaitMs = 1000;

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
AppPrivateState& State() { return AppGetPrivateState(); }
bool IsPark() { return Info().recordMode == 1; }

void LogName(const SYSTEM_MESSAGE& m) { AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id)); }

// Called when a start, a stop, a mode change or live view is confirmed. The silent restart (390)
// and the end of live view (371) do not clear these words.
void PendingClear() {
  Info().driveStartPending = 0;
  Info().driveStartPending2 = 0;
}

void BatteryMonitorOn() {
  if (batteryDrv) batteryDrv->MonitorEnable();
}

void BootLogRow(int type) {
  AppSeam& seam = Seam();
  // The row is pushed just when a log driver is there; without one the event is skipped and the
  // mode change goes on.
  if (seam.HasLogDriver()) seam.BootLogPush(0, type, kNoValue);
}

void UserDataOff() {
  if (userDataDrv) userDataDrv->Disable();
}

// The user-data driver samples for the recording when roadrec asks for it.
void UserDataSetUp() {
  int32_t rate;
  uint8_t enable;
  {
    // Rate and switch are copied under one lock, so they belong together, and the driver calls
    // below run without holding the mutex.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    rate = AppGetRecordInfo()->userDataRate;
    enable = AppGetRecordInfo()->userDataEnable;
  }
  if (!userDataDrv) return;
  // Sampling needs both the switch and a positive rate: enable 1 with rate 0 still turns the
  // driver off.
  if (enable == 0 || rate <= 0) {
    userDataDrv->Disable();
    return;
  }
  uint8_t sensor[4] = {0, 0, 0, 0};
  GetSensorSettingValue(0, sensor);
  // Of the four sensor values just the last is passed on, next to the rate. The array starts at
  // zero, so a value that is not filled in counts as 0.
  OV_USERINFO info{rate, sensor[3]};
  // Callback and settings are in place before Enable, so the first sample already has a receiver
  // and the right rate.
  userDataDrv->SetCallBack(AppRecordUserDataCallBack);
  userDataDrv->SetInfo(&info);
  userDataDrv->Enable();
}

// Recording again in a mode, as a mode change leaves it.
void SetRecording(int mode) {
  // Beyond the status of a fresh start this also sets the mode and clears the snapshot status, so
  // no event or snapshot of the previous mode stays marked as running.
  ROADCTL_INFO& info = Info();
  info.recordMode = mode;
  info.recordStatus = 1;
  info.eventStatus = EVENT_STATUS_NONE;
  info.snapshotStatus = 0;
  info.adasAlarm = 0;
}

void Play(int id) { Seam().AppPlayWav(id, 0); }

// Without an audio driver nothing counts as playing, so the caller requests its prompt.
bool PromptPlaying(int id) { return audioDrv && audioDrv->GetPlayID() == id; }

// The prompts of a drive start (not muted: the start itself).
void DriveStartPrompts(bool muted) {
  AppPrivateState& state = State();
  // Both flags are read here and reset at the end of AppUiEncodingStarted, so this function has to
  // run before that reset.
  const bool first = state.firstStartDone == 0;
  const bool accIn = state.accInStart != 0;
  if (!muted) {
    // If the drive prompt is already playing, it is not requested again, and the stop and drive
    // prompts are deleted so that they do not pile up.
    if (PromptPlaying(APP_WAV_START_DRIVE)) {
      Seam().AppDeleteAllWav(APP_WAV_STOP_RECORD);
      Seam().AppDeleteAllWav(APP_WAV_START_DRIVE);
    } else {
      Play(APP_WAV_START_DRIVE);
    }
    if (first) Play(APP_WAV_START_RECORD);
  }
  // From here on the mute no longer matters: the menu flag, the Wi-Fi and the checks below are
  // handled for a muted start too.
  Info().menuOn = 0;
  if (state.options.wifiPowerOn) AppWIFIOnOff(1, 1, 0);
  if (first || accIn) {
    const ROADCTL_INFO& info = Info();
    // With the setup helper value at 0, a count of 0 or 1 always gives the angle prompt. From 2 on
    // the last angle decides: count 3 with angle 5 plays it, count 3 with angle 0 or -1 does not.
    if (GetSetuphelperValue() == 0 &&
        (info.setupHelperCount <= 1 || (info.setupHelperLastAngle != -1 && info.setupHelperLastAngle != 0)))
      Play(APP_WAV_CHECK_ANGLE);
    // A missing rear camera is mentioned at the first start of the run, not at later ignition
    // starts.
    if (first && DeviceDrvRearsConnect() <= 0) Play(APP_WAV_CHECK_REAR);
  }
  // The call is made on every drive start, but its answer counts just after the ignition: a notice
  // given there replaces the second start prompt.
  int noticed = AppParkEventNotiWithoutGUI();
  if (accIn) {
    // A plain later start (firstStartDone 1, accInStart 0, rearOutRestart 0) takes the other
    // branch and plays the record prompt. A first start had it above if not muted, and a restart
    // after the rear camera was unplugged goes without.
    if (noticed == 0) Play(APP_WAV_START_RECORD_2);
  } else if (!first && state.rearOutRestart == 0) {
    Play(APP_WAV_START_RECORD);
  }
}

// 361, 363, 364
AppUiAction AppUiEncodingStarted(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  int mute;
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    // Reading and clearing the mute under one lock makes it count for a single start; the next
    // confirmation finds 0 unless a new mute was set.
    mute = AppGetRecordInfo()->returnMute;
    AppGetRecordInfo()->returnMute = 0;
  }
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:%d)\n", mute);
  BatteryMonitorOn();
  // roadrec has answered, so the start time-out must go. Left running, it would reset a unit that
  // records normally.
  KillTimer(APP_TIMER_ID_START_TIMEOUT);
  if (IsPark()) {
    DeviceDrvStartWithRecord(1, 0);
    // In park mode the prompt belongs to 361 without mute. The other ids of this handler start
    // silently.
    if (mute == 0 && m.id == APP_MSG_ID_UI_ENCODING_STARTED) Play(APP_WAV_START_PARK);
    Info().menuOn = 0;
  } else {
    DeviceDrvStartWithRecord(0, 1);
    DriveStartPrompts(mute != 0);
  }
  UserDataSetUp();
  AppAdasRefresh();
  // The ADAS commands are refreshed for drive recording alone; the refresh above is done in both
  // modes.
  if (!IsPark()) AppAdasCmdRefresh();
  PendingClear();
  history_restart();
  AppPrivateState& state = State();
  // A GPS fix that has not been announced yet is announced now. The flag is set along with it, so
  // later starts do not repeat the prompt.
  if (Info().gpsState == 2 && state.gpsFixAnnounced == 0) {
    state.gpsFixAnnounced = 1;
    Play(APP_WAV_GPS_CONNECT);
  }
  // These flags describe the start just handled and are reset last. Reset any earlier,
  // DriveStartPrompts would take a first or an ignition start for a plain restart.
  state.firstStartDone = 1;
  state.accInStart = 0;
  state.rearOutRestart = 0;
  return APP_UI_CONTINUE;
}

// 362: the stop's follow-up.
AppUiAction AppUiEncodingStopped(const SYSTEM_MESSAGE&, POWER_OFF* result) {
  // The type is read before AppRecordStopDone, so the log and the quick power-off below get the
  // type of the stop that was confirmed.
  const int kept = State().StopRequestType;
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(%d)\n", kept);
  AppRecorderStatusClear();
  if (gpsDrv) {
    gpsDrv->SetSpeedCamEnable(0);
    gpsDrv->SetCyclopsEnable(0);
  }
  PendingClear();
  UserDataOff();
  Seam().AppLogOptionClose(0, 0);
  history_suspend();
  POWER_OFF out{0, 0};
  // A result of 0 or less means the unit stays on and the stop ends here. A positive one comes
  // with a filled power-off request, which is handed to the caller after the quick power-off call.
  if (AppRecordStopDone(&out) <= 0) return APP_UI_CONTINUE;
  // The switch-off types go off at once, without the recorder.
  AppSystemQuickPowerOff(0, 0, kept, nullptr);
  *result = out;
  return APP_UI_RETURN;
}

// 365, 372, 374, 377, 379, 382, 386, 387, 389
AppUiAction AppUiEncodingLogOnly(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  return APP_UI_CONTINUE;
}

// 366
AppUiAction AppUiParkToDriveDone(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  AppParkEventUpdate();
  // A park of 599 s skips the next GPS announcement, one of 600 s does not.
  if (AppGetParkDuration() < kShortParkSec) AppGpsAnnounceSkip();
  // The mode is switched before the devices and ADAS are set up, so whatever reads recordMode
  // below already sees drive.
  SetRecording(0);
  DeviceDrvStartWithRecord(0, 1);
  Play(APP_WAV_START_DRIVE);
  BatteryMonitorOn();
  BootLogRow(kBootParkToDrive);
  PendingClear();
  // The answer is not needed here, because the drive prompt has been requested either way.
  AppParkEventNotiWithoutGUI();
  AppAdasRefresh();
  AppAdasCmdRefresh();
  return APP_UI_CONTINUE;
}

// 367, and 369 without the park session, the LED and the boot log.
AppUiAction AppUiToParkDone(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // Both ids end in park mode. Just a real change from drive loads the park events, sets the LED
  // and writes the boot-log row; a park restart skips these.
  const bool change = m.id == APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE;
  if (change) AppParkEventLoad(1);
  SetRecording(1);
  DeviceDrvStartWithRecord(1, 0);
  BatteryMonitorOn();
  if (change) {
    if (ledDrv) ledDrv->SetParkChnage();
    BootLogRow(kBootDriveToPark);
  }
  PendingClear();
  return APP_UI_CONTINUE;
}

// 368
AppUiAction AppUiDriveRestarted(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // The same set-up as after 366, but without the park events, the GPS check, the prompt and the
  // boot-log row, since the mode did not change.
  SetRecording(0);
  DeviceDrvStartWithRecord(0, 1);
  BatteryMonitorOn();
  AppAdasRefresh();
  AppAdasCmdRefresh();
  PendingClear();
  return APP_UI_CONTINUE;
}

// 370
AppUiAction AppUiLiveStarted(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // Live view uses the same user data as a recording, but the recording status stays as it is.
  UserDataSetUp();
  PendingClear();
  return APP_UI_CONTINUE;
}

// 371
AppUiAction AppUiLiveStopped(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  LogName(m);
  UserDataOff();
  POWER_OFF out{0, 0};
  // The same question as after a stopped recording, with a positive answer passed straight to the
  // caller and no quick power-off in between.
  if (AppRecordStopDone(&out) <= 0) return APP_UI_CONTINUE;
  *result = out;
  return APP_UI_RETURN;
}

// The file name a report carries ("" without one), logged with the report.
struct FileName {
  // One byte more than the longest name that is copied: 800 bytes at most go into 801 zeroed ones,
  // so the text stays terminated.
  char text[kNameMax + 1];
};
FileName TakeName(const SYSTEM_MESSAGE& m) {
  FileName name;
  memset(name.text, 0, sizeof(name.text));
  if (m.payload) AppUiCopyPayload(m, name.text, kNameMax);
  AppDebug(0, "app Ui msg : %s(%s)\n", AppMsgIdName(m.id), name.text);
  return name;
}

// 373, 375, 378, 380, 381, 392, 396
AppUiAction AppUiFileDone(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  // The name is taken and logged for every id of this handler, although just the manual recording
  // goes on to use it.
  const FileName name = TakeName(m);
  switch (m.id) {
    case APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED:
      // The finished file is turned into the end message of its event, so the event's own handler
      // does the closing. Manual, motion and snapshot files work the same way.
      AppUiCommand(APP_MSG_ID_UI_GSENSOR_END);
      break;
    case APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED: {
      WIFI_TRANSFER_QUEUE_ITEM item;
      memset(&item, 0, sizeof(item));
      const size_t length = strlen(name.text);
      // The name needs room for its terminator, so a length equal to the field's size is refused
      // too. The copy brings no terminator; the memset above provides it.
      if (length >= sizeof(item.path)) {
        // A cut path would name another file, or none.
        AppDebug(-1, "[ERROR] Manual file name is too long for the transfer queue(%zu): %s\n", length, name.text);
      } else {
        memcpy(item.path, name.text, length);
        item.status = 0;
        item.fileType = kTransferManual;
        AppWifiTransferQueuePush(&item);
      }
      // The end is posted for a name that was too long as well. Otherwise the manual event would
      // stay open because of a failed transfer.
      AppUiCommand(APP_MSG_ID_UI_MANUAL_END);
      const ROADCTL_INFO& info = Info();
      // The transfer is started at once if the name was queued, a recording is running, and
      // network and server are both 1. Otherwise the file is just left in the queue.
      if (length < sizeof(item.path) && info.recordStatus == 1 && info.network == 1 && info.server == 1)
        AppWifiTransferQueueSend();
      break;
    }
    case APP_MSG_ID_UI_ENCODING_MOTION_STOPPED:
      AppUiCommand(APP_MSG_ID_UI_MOTION_END);
      AppSysVoltageControl();
      break;
    case APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED:
      AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
      break;
    case APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED:
      // With hotPowerOff set, the recording is stopped for high temperature once the time-lapse
      // file is finished, so that file is not cut off.
      if (Info().hotPowerOff) AppRecordStop(0, 0, 0, APP_STOP_HIGH_TEMP);
      AppSysVoltageControl();
      break;
    case APP_MSG_ID_UI_ENCODING_INF_REC_DONE:
      AppSysVoltageControl();
      break;
    default:  // 396: a file opened
      break;
  }
  return APP_UI_CONTINUE;
}

// 376
AppUiAction AppUiMotionRequest(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(4, "app Ui msg : %s\n", AppMsgIdName(m.id));
  AppUiCommand(APP_MSG_ID_UI_MOTION_START);
  return APP_UI_CONTINUE;
}

// 385: the card needs a format before roadrec can record.
AppUiAction AppUiSd1NeedFormat(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // As with a front sensor error, the cleared status and the killed timers keep roadrec's silence
  // from being taken for a failure while the card waits for its format.
  AppRecorderStatusClear();
  history_terminate();
  AppRecorderSupervisionStop();
  AppUiCommand(APP_MSG_ID_UI_SD_WAIT_FORMAT);
  return APP_UI_CONTINUE;
}

// 390: recording again after an error, without a word.
AppUiAction AppUiErrorRestarted(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    // A mute left over for this start is dropped; otherwise it would silence the next normal start
    // confirmation (361).
    AppGetRecordInfo()->returnMute = 0;
  }
  AppDebug(-1, "[ERROR] Recording was restarted. There is no notification. Be silent!!!\n");
  KillTimer(APP_TIMER_ID_START_TIMEOUT);
  if (IsPark())
    DeviceDrvStartWithRecord(1, 0);
  else
    DeviceDrvStartWithRecord(0, 1);
  // The devices, the user data and ADAS are set up as after a normal start, but no prompt is
  // played and the first-start and ignition flags keep their values.
  UserDataSetUp();
  AppAdasRefresh();
  if (!IsPark()) AppAdasCmdRefresh();
  return APP_UI_CONTINUE;
}

// 395 (parameter: mode)
AppUiAction AppUiIspSet(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  ROADCTL_INFO& info = Info();
  // The first report with bootFlag set answers 2000 ms. The flag is cleared below, so the
  // following ones answer 1000 ms.
  const int32_t wait = info.bootFlag != 0 ? kIspWaitBootMs : kIspWaitMs;
  AppDebug(0, "app Ui msg : APP_MSG_ID_UI_ENCODING_ISP_SET mode:%d, wait time:%d\n", static_cast<int>(m.param1),
           static_cast<int>(wait));
  info.bootFlag = 0;
  // The value is sent as raw bytes of its own size, so the int32_t type is part of the message
  // format.
  AppRecordIPCUserDataCommand(IPC_MSG_ID_ROADREC_ENCODING_ISP_UPDATED, &wait, sizeof(wait));
  return APP_UI_CONTINUE;
}

}  // namespace

// recordMode stays, so a later start request still knows the mode. With recordStatus 0 the
// heartbeat handler stops renewing its timer.
void AppRecorderStatusClear() {
  ROADCTL_INFO& info = Info();
  info.recordStatus = 0;
  info.eventStatus = EVENT_STATUS_NONE;
  info.snapshotStatus = 0;
  info.adasAlarm = 0;
}

// Outside the encoder test mode each of these time-outs ends in a reset. They are stopped wherever
// roadrec is no longer expected to answer, so that one failure does not set off a second one.
void AppRecorderSupervisionStop() {
  KillTimer(APP_TIMER_ID_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_ALIVE_TIMEOUT);
  KillTimer(APP_TIMER_ID_STOP_TIMEOUT);
}

APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_STARTED, AppUiEncodingStarted);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_STOPPED, AppUiEncodingStopped);
// These reports need no action; the shared handler keeps them visible in the log.
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_RESTARTED, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_MANUAL_STARTED, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_MOTION_STARTED, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_RTC_UPDATE, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_FILECOUNT, AppUiEncodingLogOnly);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE, AppUiParkToDriveDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE, AppUiToParkDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_PARK_RESTARTED, AppUiToParkDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED, AppUiDriveRestarted);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_LIVE_STARTED, AppUiLiveStarted);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_LIVE_STOPPED, AppUiLiveStopped);
// The shared handler picks the follow-up by id. An id registered here without a case in its switch
// has its file name logged and nothing more.
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_MOTION_STOPPED, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_INF_REC_DONE, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_FILE_OPEN, AppUiFileDone);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_MOTION_REQUEST, AppUiMotionRequest);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT, AppUiSd1NeedFormat);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED, AppUiErrorRestarted);
APP_UI_HANDLER(APP_MSG_ID_UI_ENCODING_ISP_SET, AppUiIspSet);
