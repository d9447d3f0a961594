// Recording control: roadrec's start and stop, the pending stop and its
// follow-up, events, live view and the display layout.
#include "roadctl/app_record.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "common/ipc_ids.h"
#include "common/process.h"
#include "drivers/audio/audio.h"
#include "drivers/led/led.h"
#include "drivers/userdata/userdata.h"
#include "libcomponent/libcomponent.h"
#include "libhistory/libhistory.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record_info.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_timers.h"
#include "roadctl/app_wifi.h"
#include "drivers/manager/device_drv.h"

namespace {

constexpr int kUserDataRate = 20;  // records per second while recording
constexpr int kNoValue = -1;       // boot-log row without a value

// Boot-log events of a recording start.
constexpr int kBootDriveOn = 1;
constexpr int kBootParkOn = 2;

// Prompts of a stop.

// Status LED modes.

// Display codes of AppRecordSetDisplay.
constexpr int kDisplayPipPosition = 90;
constexpr int kDisplayPipType = 94;

// A drive start after a park shorter than this keeps the GPS prompt silent.
constexpr int kShortParkSec = 600;

constexpr const char kPlusLine[] = "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";

AppPrivateState& State() { return AppGetPrivateState(); }

// Does nothing without a log driver, so callers need no check of their own.
void BootLogRow(int type) {
  AppSeam& seam = Seam();
  if (seam.HasLogDriver()) seam.BootLogPush(0, type, kNoValue);
}

// The user-data driver sends every record to roadrec from now on.
void UserDataSetUp() {
  if (!userDataDrv) return;
  // Zeroed, so sensor[3] has a defined value whatever the call below fills in.
  uint8_t sensor[4] = {0, 0, 0, 0};
  GetSensorSettingValue(0, sensor);
  OV_USERINFO info{kUserDataRate, sensor[3]};
  // Rate and callback are set before Enable(), so the first record already has somewhere to go.
  userDataDrv->SetInfo(&info);
  userDataDrv->SetCallBack(AppRecordUserDataCallBack);
  userDataDrv->Enable();
}

// Picks the command AppRecordStop() sends: these types ask roadrec for the power-off stop, the
// rest for the plain one. High temperature, low voltage and park time-out use the plain stop
// although their follow-up is a power-off too.
bool IsPowerOffStopType(int type) {
  switch (type) {
    case APP_STOP_KEY_OFF:
    case APP_STOP_ACC_OUT:
    case APP_STOP_DC_OUT:
    case APP_STOP_SIGNAL_ERROR:
    case APP_STOP_ENCODER_ERROR:
    case APP_STOP_ENCODER_DEAD:
      return true;
    default:
      return false;
  }
}

// The types whose follow-up is a power-off or a reset: never replaced.
bool IsKeptStopType(int type) {
  // Relies on the numeric order of the stop types. A new constant placed inside either range
  // becomes unreplaceable without any edit here.
  return (type >= APP_STOP_KEY_OFF && type <= APP_STOP_RESET_SUB4) ||
         (type >= APP_STOP_START_ERROR && type <= APP_STOP_ENCODER_DEAD) || type == APP_STOP_GUI_ERROR;
}

// Restarts recording in the mode that was active: recordMode 1 posts the park start, all others
// the drive start.
void PostDriveOrParkStart() {
  if (GetBlackBoxAppInfo()->recordMode == 1)
    AppUiParamCommand(APP_MSG_ID_UI_PARK_START, 1);
  else
    AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
}

// Follow-ups that are a power-off or reset request.
struct OffFollowUp {
  int type;
  POWER_OFF out;
};
// The second number is the reset subtype that AppSystemPowerOff() looks up. APP_STOP_START_ERROR
// gives subtype 5, which there selects boot event 18 and the start error code. APP_STOP_ACC_OUT is
// missing because its result depends on the parking settings; FollowUp() works it out.
constexpr OffFollowUp kOffFollowUps[] = {
    {APP_STOP_KEY_OFF, {POWER_OFF_CMD_KEY, 0}},
    {APP_STOP_RESET, {POWER_OFF_CMD_RESET, 0}},
    {APP_STOP_HIGH_TEMP, {POWER_OFF_CMD_HIGH_TEMP, 0}},
    {APP_STOP_LOW_VOLTAGE, {POWER_OFF_CMD_LOW_VOLTAGE, 0}},
    {APP_STOP_PARK_TIMEOUT, {POWER_OFF_CMD_PARK_TIMEOUT, 0}},
    {APP_STOP_RESET_FOR_DRIVE, {POWER_OFF_CMD_RESET, 2}},
    {APP_STOP_DC_OUT, {POWER_OFF_CMD_DC_OUT, 0}},
    {APP_STOP_RESET_SUB3, {POWER_OFF_CMD_RESET, 3}},
    {APP_STOP_RESET_SUB4, {POWER_OFF_CMD_RESET, 4}},
    {APP_STOP_START_ERROR, {POWER_OFF_CMD_RESET, 5}},
    {APP_STOP_STOP_ERROR, {POWER_OFF_CMD_RESET, 6}},
    {APP_STOP_SIGNAL_ERROR, {POWER_OFF_CMD_RESET, 7}},
    {APP_STOP_ENCODER_ERROR, {POWER_OFF_CMD_RESET, 8}},
    {APP_STOP_ENCODER_DEAD, {POWER_OFF_CMD_RESET, 9}},
    {APP_STOP_GUI_ERROR, {POWER_OFF_CMD_RESET, 10}},
};

// Follow-ups that are one post to the state machine (-1: without a parameter).
struct PostFollowUp {
  int type;
  int32_t id;
  int32_t param;
};
// The parameter tells apart uses of one message: APP_STOP_FORMAT posts the format request with 0,
// the two repeat types post it with 2.
constexpr PostFollowUp kPostFollowUps[] = {
    {APP_STOP_DRIVE_RESTART_SILENT, APP_MSG_ID_UI_DRIVE_START_3, 1},
    {APP_STOP_FACTORY_RESET, APP_MSG_ID_UI_SETTING_FACTORY_RESET, -1},
    {APP_STOP_FORMAT, APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0},
    {APP_STOP_FORMAT_AGAIN, APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2},
    {APP_STOP_FORMAT_AGAIN_2, APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2},
    {APP_STOP_REAR_RESTART_DRIVE, APP_MSG_ID_UI_DRIVE_START_3, 1},
    {APP_STOP_REAR_RESTART_PARK, APP_MSG_ID_UI_PARK_START_3, 1},
    {APP_STOP_CARD_RESTART, APP_MSG_ID_SYSTEM_SD_INSERT, 0},
    {APP_STOP_ERROR_RESTART, APP_MSG_ID_UI_RECORD_ERROR_RESTART, -1},
    {APP_STOP_WRITE_PROTECT, APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0},
};

// The follow-up of one stop type: a post or LED, or a power-off or reset
// into *out (true then).
bool FollowUp(int type, POWER_OFF* out) {
  // The tables are searched before the switch, so a type listed in one of them never reaches a
  // case below.
  for (const OffFollowUp& f : kOffFollowUps)
    if (f.type == type) {
      *out = f.out;
      return true;
    }
  for (const PostFollowUp& f : kPostFollowUps)
    if (f.type == type) {
      // Only a negative parameter means none; 0 is a real value and is sent.
      if (f.param < 0)
        AppUiCommand(f.id);
      else
        AppUiParamCommand(f.id, f.param);
      return false;
    }
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  switch (type) {
    case APP_STOP_PARK_TO_DRIVE:
      // Both flags are set before the drive start is posted, so its handler finds them in place.
      info->driveStartPending = 1;
      info->driveStartPending2 = 1;
      AppParkEventUpdate();
      // The limit is exclusive: after 599 s of parking the announcement is skipped, after 600 s it
      // is not.
      if (AppGetParkDuration() < kShortParkSec) AppGpsAnnounceSkip();
      AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
      return false;
    case APP_STOP_DRIVE_RESTART:
      AppParkEventLoad(1);
      AppUiParamCommand(APP_MSG_ID_UI_DRIVE_START, 1);
      return false;
    case APP_STOP_PARK_RESTART:
      AppParkEventLoad(1);
      AppUiParamCommand(APP_MSG_ID_UI_PARK_START, 1);
      return false;
    // With auto park at 1 and park mode at 1 the result is reset subtype 1, the restart into
    // parking. Auto park at 0, or park mode at 2, gives the ACC-out power-off.
    case APP_STOP_ACC_OUT:
      // Ignition off: switch off unless parking is recorded.
      if (GetAutoParkValue() <= 0 || GetParkModeValue() > 1)
        *out = POWER_OFF{POWER_OFF_CMD_ACC_OUT, 0};
      else
        *out = POWER_OFF{POWER_OFF_CMD_RESET, 1};
      return true;
    // No start is posted for these, so the LED shows that nothing records until something else
    // starts it again.
    case APP_STOP_RECORD_ERROR:
    case APP_STOP_RECORD_ERROR_2:
    case APP_STOP_RECORD_ERROR_3:
      Seam().LedStatusMode(LED_STATUS_NOT_RECORDING);
      return false;
    // The database is checked between the stop and the new start, while recording is down.
    case APP_STOP_SPEEDCAM_DB:
      AppSpeedCamDBFileCheck();
      PostDriveOrParkStart();
      return false;
    case APP_STOP_CYCLOPS_DB:
      AppCyclopsDBFileCheck();
      PostDriveOrParkStart();
      return false;
    case APP_STOP_MODE_RESTART:
      PostDriveOrParkStart();
      return false;
    default:  // drive, park and live-view stops and every other value: nothing
      return false;
  }
}

bool IsOneOf(int value, std::initializer_list<int> list) {
  for (int v : list)
    if (v == value) return true;
  return false;
}

// The commands that lead to a power-off, and those that lead to a reset.
bool IsPowerOffCommand(int c) {
  // Disjoint from the reset list below. AppRecordStopDuplicateCheck() ranks a pending stop against
  // a new command with these two lists, so a command in neither cannot displace a stop.
  return IsOneOf(c, {APP_MSG_ID_UI_KEY_UP, APP_MSG_ID_UI_TEMP_POWER_OFF, APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE,
                     APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, APP_MSG_ID_UI_BATTERY_DC_OUT});
}
bool IsResetCommand(int c) {
  return IsOneOf(c, {APP_MSG_ID_SYSTEM_SD_INSERT, APP_MSG_ID_SYSTEM_SD_REMOVE, APP_MSG_ID_UI_SD_FORMAT_BY_GUI,
                     APP_MSG_ID_UI_SD_RE_INSERT, APP_MSG_ID_UI_BATTERY_ACC_IN, APP_MSG_ID_UI_BATTERY_ACC_OUT,
                     APP_MSG_ID_UI_REAR_IN, APP_MSG_ID_UI_REAR_OUT, APP_MSG_ID_UI_REAR_DIFFERENT,
                     APP_MSG_ID_UI_ENCODING_ERROR, APP_MSG_ID_UI_ENCODING_ERROR_2});
}

// The log level lowered to -1 while it lives, restored on every path.
class QuietLog {
 public:
  QuietLog() : saved_(AppDebugLevel()) { AppDebugSetLevel(-1); }
  ~QuietLog() { AppDebugSetLevel(saved_); }
  // Not copyable: a copy would restore the level a second time, possibly over a later change.
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  int saved_;
};

}  // namespace

// ---- roadrec ----

int AppRecordInit() {
  // A running player is reset even when roadrec is already up, because this comes before the early
  // return.
  if (AppIsRunning(kProgRoadPlay) > 0) AppPlayerIPCCommand(IPC_MSG_ID_ROADPLAY_RESET);
  // A pid, or -1: 0 never means running.
  if (AppIsRunning(kProgRoadRec) > 0) return 1;
  AppDebug(0, "ROADCTL run ROADREC.\n");
  AppCallRecord();
  // Done only when roadrec was launched here; if it was already running, the driver keeps its
  // present set-up.
  UserDataSetUp();
  return 1;
}

int AppRecordDeinit() {
  AppKillProgram(kProgRoadRec);
  return 1;
}

// ---- Start and stop ----

int AppRecordStart(int startType, int mute) {
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  AppDebug(0, "AppRecordStart start. startType:%d, recordMode:%d(menuon:%d, mute:%d)\n", startType,
           info->recordMode, info->menuOn, mute);
  // roadrec must run and the record info must be filled before the start command at the end is
  // sent.
  AppRecordInit();
  AppRecordInfoInit(1, 0);
  {
    // Written after AppRecordInfoInit(), so the initialisation cannot undo it, and under the mutex
    // that guards the record info.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    AppGetRecordInfo()->returnMute = static_cast<uint8_t>(mute);
  }
  AppInfoUpdate();

  // Ends alert timers left from the previous recording, so they cannot fire into the new one.
  for (int id : {APP_TIMER_ID_RESERVED_2, APP_TIMER_ID_FCWS_END, APP_TIMER_ID_LDWS_END, APP_TIMER_ID_STOPGO_END,
                 APP_TIMER_ID_RESERVED_20})
    KillTimer(id);
  WIFI_TRANSFER_QUEUE_ITEM head;
  // The && order leaves the queue untouched unless network and server are both 1. In every other
  // case, and with an empty queue, the retry timer is killed so that an old one does not linger.
  if (info->network == 1 && info->server == 1 && AppWifiTransferQueuePop(&head) > 0)
    StartTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY, kAppTimerTransferRetryMs);
  else
    KillTimer(APP_TIMER_ID_WIFI_TRANSFER_RETRY);

  // Logs event 2 for a park start and 1 for a drive start, and only when the option check returns
  // 0.
  if (AppLogOptionCheck() == 0) BootLogRow(info->recordMode == 1 ? kBootParkOn : kBootDriveOn);

  // Both time-outs run before the command goes out, so a roadrec that never answers is noticed
  // too. AppRecordStop() and AppRecordStopDone() end them.
  StartTimer(APP_TIMER_ID_START_TIMEOUT, kAppTimerStartTimeoutMs);
  StartTimer(APP_TIMER_ID_ALIVE_TIMEOUT, kAppTimerAliveTimeoutMs);

  // Start type 0 sends the general start whatever the mode. Other types go by recordMode: type 1
  // in mode 1 sends the park start.
  if (startType == 0)
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_START);
  else if (info->recordMode == 1)
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_PARK_START);
  else
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_DRIVE_START);
  AppDebug(0, "AppRecordStart end.\n");
  return 1;
}

// Only requests the stop and returns. The type stays in StopRequestType until AppRecordStopDone()
// runs its follow-up, so the caller must not take 1 as "stopped". 0 means an earlier stop is
// pending and nothing was changed.
int AppRecordStop(int lcd, int audio, int notification, int type) {
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  AppPrivateState& state = State();
  AppDebug(0, "AppRecordStop start. lcd:%d, audio:%d, notification:%d, record:%d, type:%d\n", lcd, audio,
           notification, info->recordMode, type);
  if (state.StopRequestType != APP_STOP_NONE) {
    AppDebug(-1, "%s\n", kPlusLine);
    AppDebug(-1, " Already stop is requested. but encoder is not stopped.(%d) \n", state.StopRequestType);
    AppDebug(-1, "%s\n", kPlusLine);
    return 0;
  }
  AppSeam& seam = Seam();
  // The live picture is requested before the panel is switched on. A display that is already on is
  // left as it is.
  if (lcd != 0 && !seam.IsDisplayOn()) {
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START);
    seam.DisplayOn();
  }
  DeviceDrvStopWithRecord();
  if (audio != 0) {
    // If the stop prompt is sounding right now it is not queued again; waiting start and stop
    // prompts are removed instead. Without an audio driver the play path is taken.
    if (audioDrv && audioDrv->GetPlayID() == APP_WAV_STOP_RECORD) {
      seam.AppDeleteAllWav(APP_WAV_START_DRIVE);
      seam.AppDeleteAllWav(APP_WAV_STOP_RECORD);
    } else {
      seam.AppPlayWav(APP_WAV_STOP_RECORD, 0);
    }
  }
  // Cleared at the request, not at the answer, so the shared status shows no recording while
  // roadrec is still finishing.
  info->recordStatus = 0;
  info->eventStatus = EVENT_STATUS_NONE;
  info->snapshotStatus = 0;
  info->adasAlarm = 0;
  if (IsPowerOffStopType(type)) {
    AppDebug(0, "Request record poweroff stop. stop type:%d\n", type);
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP);
  } else {
    AppDebug(0, "Request record stop. stop type:%d\n", type);
    AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_STOP);
  }
  // Supervision changes over here: start and alive time-outs end, and the stop time-out catches a
  // missing answer.
  KillTimer(APP_TIMER_ID_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_ALIVE_TIMEOUT);
  StartTimer(APP_TIMER_ID_STOP_TIMEOUT, kAppTimerStopTimeoutMs);
  for (int id : {APP_TIMER_ID_FCWS_END, APP_TIMER_ID_LDWS_END, APP_TIMER_ID_STOPGO_END, APP_TIMER_ID_RESERVED_20,
                 APP_TIMER_ID_WIFI_TRANSFER_RETRY})
    KillTimer(id);
  // From here on further stops are refused, until AppRecordStopDone() sets the type back to none.
  state.StopRequestType = type;
  AppDebug(0, "AppRecordStop end(type:%d).\n", type);
  return 1;
}

// Finishes a stop that AppRecordStop() began. Returns 1 when *out holds a power-off or reset for
// the caller to carry out; otherwise 0, with {0, 0} in *out. Start and format follow-ups are
// posted from inside and need nothing from the caller.
int AppRecordStopDone(POWER_OFF* out) {
  KillTimer(APP_TIMER_ID_START_TIMEOUT);
  KillTimer(APP_TIMER_ID_ALIVE_TIMEOUT);
  KillTimer(APP_TIMER_ID_STOP_TIMEOUT);
  POWER_OFF result{0, 0};
  AppPrivateState& state = State();
  int type = state.StopRequestType;
  AppDebug(0, "AppRecordStopDone. stop type:%d\n", type);
  bool set = FollowUp(type, &result);
  // Reset only after the follow-up has used the type. It reopens AppRecordStop(), and a repeated
  // call finds no stop to follow up.
  state.StopRequestType = APP_STOP_NONE;
  if (out) {
    *out = result;
  } else if (set) {
    AppDebug(-1, "AppRecordStopDone: no place for the result {%d, %d} of stop type %d\n", result.command,
             result.subtype, type);
    return 0;
  }
  return set ? 1 : 0;
}

// Decides whether a command may run while a stop is pending: 1 runs it and drops the old
// follow-up, 0 discards the command. Power-off outranks reset, and reset outranks the rest. A
// key-up during a pending APP_STOP_RESET returns 1; any command during APP_STOP_KEY_OFF returns 0.
int AppRecordStopDuplicateCheck(int command) {
  AppPrivateState& state = State();
  int p = state.StopRequestType;
  // A numeric test: real stop types must be numbered above APP_STOP_CANCELLED. An already
  // cancelled stop blocks nothing.
  if (p <= APP_STOP_CANCELLED) {
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is none(%d). Run command(%d). <<<<<\n", p, command);
    return 1;
  }
  // These already end in a power-off, so no later command can improve on them.
  if (IsOneOf(p, {APP_STOP_KEY_OFF, APP_STOP_LOW_VOLTAGE, APP_STOP_PARK_TIMEOUT, APP_STOP_DC_OUT})) {
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is power-off(%d). Cancel command(%d). <<<<<\n", p,
             command);
    return 0;
  }
  // A temperature stop gives way to the other power-off commands, but not to a reset or to a
  // repeat of itself.
  if (p == APP_STOP_HIGH_TEMP) {
    if (!IsPowerOffCommand(command) || command == APP_MSG_ID_UI_TEMP_POWER_OFF) {
      AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is temp-off(%d). Cancel command(%d). <<<<<\n", p,
               command);
      return 0;
    }
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is temp-off(%d). Run power-off command(%d). <<<<<\n", p,
             command);
  } else if (IsOneOf(p, {APP_STOP_RESET, APP_STOP_FACTORY_RESET, APP_STOP_RESET_FOR_DRIVE, APP_STOP_ACC_OUT,
                         APP_STOP_RESET_SUB3, APP_STOP_RESET_SUB4, APP_STOP_START_ERROR, APP_STOP_STOP_ERROR,
                         APP_STOP_SIGNAL_ERROR, APP_STOP_ENCODER_ERROR, APP_STOP_ENCODER_DEAD})) {
    // A second reset would gain nothing over the pending one, so only a power-off gets through.
    if (!IsPowerOffCommand(command)) {
      AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is reset(%d). Cancel command(%d). <<<<<\n", p, command);
      return 0;
    }
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is reset(%d). Run power-off command(%d). <<<<<\n", p,
             command);
  } else if (IsResetCommand(command)) {
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is etc(%d). Run reset command(%d). <<<<<\n", p, command);
  } else if (IsPowerOffCommand(command)) {
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop status is etc(%d). Run power-off command(%d). <<<<<\n", p,
             command);
  } else {
    // The command is in neither list, so the pending stop keeps its follow-up.
    AppDebug(0, ">>>>> Stop Duplicate Check. Stop command(%d) is not clear. Run prev-stop command(%d). <<<<<\n",
             command, p);
    return 0;
  }
  AppDebug(0, ">>>>> Stop Duplicate Check. Prev-stop status(%d) is cancel(%d). <<<<<\n", p, command);
  // Not set to none, because roadrec has already been told to stop and its answer is still due.
  // The cancelled type has no follow-up, so that answer only clears the state unless the type is
  // changed first.
  state.StopRequestType = APP_STOP_CANCELLED;
  return 1;
}

// Gives the pending stop another follow-up without sending roadrec a second command. Kept types
// stay: the log then shows the same number on both sides of the arrow.
void AppRecordStopRequestTypeChange(int type) {
  AppPrivateState& state = State();
  int old = state.StopRequestType;
  if (!IsKeptStopType(old)) state.StopRequestType = type;
  AppDebug(0, "\33[1m\33[31m>>>>> Stop Request Type Changed. [%d] ==> [%d] <<<<<\n\33[0m", old,
           state.StopRequestType);
}

// A cancelled stop still counts as not done, since roadrec's answer is outstanding.
int AppRecordIsStopDone() { return State().StopRequestType == APP_STOP_NONE ? 1 : 0; }

// ---- Events ----

int AppRecordEventStart(int kind) {
  // The G-sensor start (kind 1) has its own wrapper.
  struct EventRow {
    int kind;
    int led;
    int32_t command;
  };
  static constexpr EventRow kEvents[] = {
      {2, LED_STATUS_MOTION_EVENT, IPC_MSG_ID_ROADREC_ENCODING_MOTION},
      {3, LED_STATUS_MANUAL_EVENT, IPC_MSG_ID_ROADREC_ENCODING_MANUAL},
      {5, LED_STATUS_GSENSOR_EVENT, IPC_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_GSENSOR},
      {6, LED_STATUS_MANUAL_EVENT, IPC_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_MANUAL},
  };
  if (kind == 1) {
    AppRecordGsensorEventStart();
    return 1;
  }
  // Sets the LED, then sends the command: kind 5 shows the G-sensor LED and sends the
  // high-priority G-sensor event. A kind without a row does nothing and still returns 1.
  for (const EventRow& e : kEvents)
    if (e.kind == kind) {
      Seam().LedStatusMode(e.led);
      AppRecordIPCCommand(e.command);
    }
  return 1;
}

int AppRecordEventStop() {
  AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_EVENT_STOP);
  return 1;
}

int AppRecordEventLEDClear() {
  // Puts the LED back to the colour of the current mode after an event has changed it.
  Seam().LedStatusMode(GetBlackBoxAppInfo()->recordMode == 1 ? LED_STATUS_PARK : LED_STATUS_DRIVE);
  return 1;
}

int AppRecordSnapshot() {
  AppUiCommand(APP_MSG_ID_UI_SNAPSHOT_END);
  return 1;
}

// ---- Live view and display ----

int AppRecordLiveOn(int clearRears) {
  AppRecordInit();
  AppRecordInfoInit(1, 1);
  // Done after AppRecordInfoInit() and before the live start is sent, so roadrec begins with the
  // rear pictures disabled. The lock ends with this block and is not held during the send.
  if (clearRears > 0) {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    for (PIP_RECT& rear : AppGetRecordInfo()->pip.rear) rear.enable = 0;
  }
  AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_LIVE_START);
  return 1;
}

int AppRecordLiveOff() {
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  info->recordStatus = 0;
  info->eventStatus = EVENT_STATUS_NONE;
  info->adasAlarm = 0;
  AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_LIVE_STOP);
  // The type has no follow-up, so AppRecordStopDone() merely clears it. Until then AppRecordStop()
  // refuses new stops. No stop time-out is armed here.
  State().StopRequestType = APP_STOP_LIVE_OFF;
  return 1;
}

int AppRecordSetDisplay(int code) {
  // Other codes are ignored and still answered with 1.
  if (code != kDisplayPipType && code != kDisplayPipPosition) return 1;
  QuietLog quiet;
  // The layout is refreshed before the command, so roadrec finds the new values when it acts on
  // it.
  AppRecordInfoInit(0, 0);
  AppRecordIPCCommand(code == kDisplayPipType ? IPC_MSG_ID_ROADREC_ENCODING_PIP_TYPE_CHANGE
                                              : IPC_MSG_ID_ROADREC_ENCODING_PIP_POSITION_CHANGE);
  return 1;
}

int AppRecordSetPreview(int on) {
  AppRecordIPCCommand(on != 0 ? IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START
                              : IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_STOP);
  return 1;
}

void AppSetRecordOffReason(int reason) {
  {
    // The inner block frees the mutex before the command is sent; the reason is stored first so
    // that the update finds it.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    // Keeps the low 8 bits: 300 is stored as 44, while the history call below receives the full
    // 300.
    AppGetRecordInfo()->offReason = static_cast<uint8_t>(reason & 0xFF);
  }
  AppDebug(0, "SetRecordOffReason:%d\n", reason);
  AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE);
  history_set_off(reason);
}
