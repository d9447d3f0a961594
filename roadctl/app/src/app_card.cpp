// Memory-card handlers: card-ready starts the recording, card problems are
// announced on timer 8 (timer 12, the format wait, is the frame's) and end in a reset or a power-off, the GUI's format,
// format-cancel and folder-empty requests.
#include "roadctl/app_card.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "drivers/led/led.h"
#include "drivers/log/log.h"
#include "drivers/sdcard/sdcard.h"
#include "common/ipc_ids.h"
#include "libhistory/libhistory.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_services.h"
#include "roadctl/app_ui.h"
#include "drivers/manager/device_drv.h"

namespace {

// Prompts.

// Status LED modes.

// sdStatus values.
enum : int32_t {
  // The values use the same numbering as sd1Status in the card report, which is compared with
  // kSdReady directly. kSdNone also works as a memory: a card insert that finds it restarts the
  // application, so the first insert of a run gets through only when sdStatus holds another value.
  kSdNone = 0,
  kSdReady = 1,
  kSdError = 2,
  kSdMountError = 3,
  kSdNotSupported = 4,
  kSdNeedFormat = 5,
  kSdReversed = 6,
  kSdWriteProtected = 8,
};

// Card statuses of SDCARD_MASSAGE that are no sdStatus of their own.
constexpr int32_t kCardExfat = 7;

constexpr int kPowerOffParkRefused = 18;

constexpr const char kCard1[] = "/mnt/mmc";
constexpr const char kCard2[] = "/mnt/mmc1";
constexpr const char kNoFormatFile[] = "/mnt/mmc/.CONFIG/no_format.txt";
constexpr const char kDashLine[] = "--------------------------------------------------------------";
constexpr const char kPlusLine[] = "++++++++++++++++++++++++";

void Led(int mode) { Seam().LedStatusMode(mode); }
void Prompt(int id) { Seam().AppPlayWav(id, 0); }

// Both timers act on the last known card problem. Handlers of a new card state call this first, so
// that an old announcement or format wait cannot fire on the new state.
void StopAnnounceTimers() {
  KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
  KillTimer(APP_TIMER_ID_FORMAT_WAIT);
}

// The Board calls report success as a value above zero, unlike lstat and access with their 0.
bool IsFolder(const std::string& path) {
  struct stat st;
  return BoardLstat(path, &st) > 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) { return BoardAccess(path, F_OK) > 0; }

// Gives 0 when there is no card driver, because info starts zeroed.
int CardFreeMB() {
  SD_INFO info{};
  if (sdcardDrv) sdcardDrv->GetDiskSize(0, &info);
  return info.freeMB;
}

// ---- The announcement of a card problem ----

struct Announcement {
  // The message that selects the row.
  int32_t id;
  int32_t sdStatus;  // -1: unchanged
  // Start value of errorAnnounceCount, which counts up towards the end, so a higher start means
  // fewer repeats.
  int32_t count;     // 0: unchanged
  bool stop;         // stop a running recording
  int led;
  bool popup;
  int prompt;
};

// An id needs a row here and an APP_UI_HANDLER line below, because AppUiSdProblem ignores an id
// without a row. The format cancel keeps the stored sdStatus, so the timer then repeats the prompt
// of the problem that was there before.
constexpr Announcement kAnnouncements[] = {
    {APP_MSG_ID_UI_SD_EMPTY, kSdNone, 1, true, LED_STATUS_NO_CARD, true, APP_WAV_NO_SD},
    {APP_MSG_ID_UI_SD_ERROR, kSdError, 1, true, LED_STATUS_CARD_ERROR, true, APP_WAV_SD_ERROR},
    {APP_MSG_ID_UI_SD_MOUNT_ERROR, kSdMountError, 1, true, LED_STATUS_CARD_ERROR, true, APP_WAV_SD_ERROR},
    {APP_MSG_ID_UI_SD_NOT_SUPPORT, kSdNotSupported, 1, true, LED_STATUS_CARD_ERROR, true, APP_WAV_NOT_SUPPORT},
    {APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, kSdWriteProtected, 1, true, LED_STATUS_CARD_ERROR, true, APP_WAV_SD_ERROR},
    {APP_MSG_ID_UI_SD_REVERSE_INSERT, kSdReversed, 0, true, LED_STATUS_CARD_ERROR, false, APP_WAV_SD_REVERSE},
    {APP_MSG_ID_UI_SD_FORMAT_CANCEL, -1, 0, true, LED_STATUS_CARD_ERROR, false, APP_WAV_SD_ERROR},
    {APP_MSG_ID_UI_SD_WAIT_FORMAT, kSdNeedFormat, 2, false, LED_STATUS_CARD_ERROR, false, APP_WAV_NEED_FORMAT},
};

// Makes the first announcement of a card problem at once and leaves the repeats and the final exit
// to AppTimerErrorAnnounce. The two share sdStatus and errorAnnounceCount.
AppUiAction AppUiSdProblem(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  const Announcement* a = nullptr;
  for (const Announcement& row : kAnnouncements)
    if (row.id == m.id) a = &row;
  if (!a) return APP_UI_CONTINUE;
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // The format cancel leaves a running announcement alone; it starts its own.
  if (m.id == APP_MSG_ID_UI_SD_FORMAT_CANCEL)
    KillTimer(APP_TIMER_ID_FORMAT_WAIT);
  else
    StopAnnounceTimers();
  // Has to be stored before the timer starts, because the timer chooses its prompt and its ending
  // by sdStatus alone.
  if (a->sdStatus >= 0) info->sdStatus = a->sdStatus;
  info->sdIndex = m.param1;
  // A row with 0 keeps the running count, so a format cancel continues the earlier countdown
  // instead of starting a new one. The reversed card never reads the count.
  if (a->count > 0) AppGetPrivateState().errorAnnounceCount = a->count;
  if (a->stop && info->recordStatus == 1) AppRecordStop(1, 1, 1, APP_STOP_CARD_PROBLEM);
  Led(a->led);
  if (a->popup) Prompt(APP_WAV_POPUP);
  Prompt(a->prompt);
  StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, kAppTimerErrorAnnounceMs);
  return APP_UI_CONTINUE;
}

// {6, 0} in park, {7, 0} in drive.
AppUiAction EndByMode(POWER_OFF* result) {
  if (GetBlackBoxAppInfo()->recordMode == 1) {
    *result = POWER_OFF{POWER_OFF_CMD_ACC_OUT, 0};
    return APP_UI_RETURN;
  }
  return AppUiResetExit(result);
}

// Repeats the prompt for the stored sdStatus at each tick and ends the application by filling
// *result. count is a reference into the private state, so it carries over from tick to tick.
AppUiAction AppTimerErrorAnnounce(int32_t, POWER_OFF* result) {
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  int32_t& count = AppGetPrivateState().errorAnnounceCount;
  AppDebug(0, ">>>>> APP_TIMER_ID_ERROR_ANNOUNCE %d <<<<<\n", info->sdStatus);
  switch (info->sdStatus) {
    case kSdNone:
    case kSdNotSupported:
    case kSdError:
    case kSdMountError:
    case kSdWriteProtected: {
      // The write-protected card alone ends by mode, with the ACC-out command in park and the
      // reset in drive; the other problems of this group always reset.
      if (count > 3) return info->sdStatus == kSdWriteProtected ? EndByMode(result) : AppUiResetExit(result);
      // From a start value of 1, the first two ticks prompt and raise the count to 2 and 3, the
      // third is silent and raises it to 4, and the fourth takes the exit above.
      int was = count++;
      if (was == 3) break;  // one silent period before the end
      Prompt(APP_WAV_POPUP);
      Prompt(info->sdStatus == kSdNone ? APP_WAV_NO_SD
                                       : info->sdStatus == kSdNotSupported ? APP_WAV_NOT_SUPPORT : APP_WAV_SD_ERROR);
      break;
    }
    case kSdNeedFormat:
      // From the table's start value of 2, two ticks prompt and raise the count to 3 and 4, and
      // the third ends. There is no silent tick here.
      if (count > 3) {
        KillTimer(APP_TIMER_ID_ERROR_ANNOUNCE);
        return EndByMode(result);
      }
      ++count;
      Prompt(APP_WAV_NEED_FORMAT);
      break;
    // Not counted: the prompt repeats until another handler kills the timer or changes sdStatus.
    case kSdReversed:
      Prompt(APP_WAV_SD_REVERSE);
      break;
    default:
      break;
  }
  return APP_UI_CONTINUE;
}

// ---- Card ready ----

// The firmware check of upgrade mode: posts 218 with the kind found, or
// gives the reset when there is none. *stop tells the caller to end here.
AppUiAction UpgradeCheck(POWER_OFF* result, int startPrompt, bool* stop) {
  AppPrivateState& state = AppGetPrivateState();
  *stop = false;
  // Outside upgrade mode the kind is cleared, so that no image found earlier stays in the state,
  // and the caller goes on normally because *stop remains false.
  if (!AppIsUpgradeMode()) {
    state.firmwareImageKind = 0;
    return APP_UI_CONTINUE;
  }
  *stop = true;
  state.firmwareImageKind = FWUpgradeFileCheck();
  if (state.firmwareImageKind > 0) {
    // A negative startPrompt means no prompt; the exFAT handler passes -1.
    if (startPrompt >= 0) Prompt(startPrompt);
    AppDebug(0, "<<< Firmware-Upgrade:%x >>>\n", state.firmwareImageKind);
    // The upgrade itself runs later, when AppUiFirmwareUpgrade receives this message with the
    // image kind as param1.
    AppUiParamCommand(APP_MSG_ID_UI_FIRMWARE_UPGRADE, state.firmwareImageKind);
    return APP_UI_CONTINUE;
  }
  AppDebug(-1, "App is upgrade mode. but upgrade file is not exist.\n");
  return AppUiResetExit(result);
}

// Takes a mounted card to a running recording. The checks are ordered: a running recording, a card
// missed earlier, upgrade mode and a needed format each return before sdStatus becomes ready, and
// only then is it decided whether and how to record.
AppUiAction AppUiSdInsert(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : APP_MSG_ID_SYSTEM_SD%d_INSERT\n", m.param1);
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  AppPrivateState& state = AppGetPrivateState();
  StopAnnounceTimers();
  // A running recording is only stopped here, with the reset as the reason given to the stop; none
  // of the start-up below runs on top of it.
  if (info->recordStatus == 1) {
    AppRecordStop(1, 1, 1, APP_STOP_RESET);
    return APP_UI_CONTINUE;
  }
  if (info->sdStatus == kSdNone) {
    // The card went missing earlier in this run: start afresh.
    info->parkChangePending = 0;
    info->adasAlarm = 0;
    info->recordStatus = 0;
    info->eventStatus = EVENT_STATUS_NONE;
    return AppUiResetExit(result);
  }
  bool stop = false;
  AppUiAction upgrade = UpgradeCheck(result, APP_WAV_UPGRADE_START_SYSTEM, &stop);
  // In upgrade mode the start-up ends here in both cases, with the upgrade message posted or with
  // the reset in *result.
  if (stop) return upgrade;

  AppCyclopsDBFileCheck();
  state.options.adasDebug = AppAdasDebugCheck();
  info->bootFlag = 1;
  AppReadCPUInfo();
  int e = AppNewSettingApply(1);
  AppCallConnect();

  // A positive result means the card was set up for a different model. The marker file on the card
  // overrides this; otherwise the format wait is posted and the handler returns before sdStatus
  // becomes ready, so nothing is recorded.
  if (e > 0) {
    if (!Exists(kNoFormatFile)) {
      AppDebug(-1, "%s\n", kDashLine);
      AppDebug(-1, "Error code:%d. Free size:%d\n", e, CardFreeMB());
      AppDebug(-1, " Detect diffrent model config. Need format.(%d) \n", e);
      AppDebug(-1, "%s\n", kDashLine);
      Prompt(APP_WAV_START_SYSTEM);
      AppUiCommand(APP_MSG_ID_UI_SD_WAIT_FORMAT);
      return APP_UI_CONTINUE;
    }
    AppDebug(-1, " Detect diffrent model config. Need format. But ignore. \n");
  }

  Prompt(APP_WAV_START_SYSTEM);
  AppStartOptionCheck();
  AppInfoUpdate();
  AppPowerOnTime();

  info->setupHelperCount = GetSetuphelperCounter();
  // Counts starts up to 2 and then stays there: 0 is stored as 1, 1 as 2, and from 2 on nothing is
  // written any more.
  if (info->setupHelperCount < 2) {
    ++info->setupHelperCount;
    SetSetuphelperCounter(info->setupHelperCount);
  }

  info->sdStatus = kSdReady;
  if (logDrv && logDrv->BootLogReady()) {
    // Only events 27 to 30 are written to the boot log. The pending event is then set to -1 so
    // that it is not logged twice; while the boot log is not ready it stays pending.
    if (state.pendingBootLogEvent >= 27 && state.pendingBootLogEvent <= 30)
      logDrv->BootLogPush(0, state.pendingBootLogEvent, 0);
    state.pendingBootLogEvent = -1;
  }

  // Drive mode always records. Park mode needs automatic parking switched on and a park mode of at
  // most 1, so recordMode 1 with automatic parking on and park mode 2 goes to the quick power-off
  // below.
  bool record = info->recordMode == 0 || (info->recordMode == 1 && GetAutoParkValue() > 0 && GetParkModeValue() <= 1);
  if (!record) {
    info->recordStatus = 0;
    POWER_OFF out{0, 0};
    // *result is filled only when the service reports a power-off and also gives a command.
    // Otherwise the application keeps running without recording.
    if (AppSystemQuickPowerOff(1, 0, kPowerOffParkRefused, &out) > 0 && out.command > 0) {
      *result = out;
      return APP_UI_RETURN;
    }
    return APP_UI_CONTINUE;
  }

  if (state.options.factoryMode) {
    AppEnterFactoryMode();
    return APP_UI_CONTINUE;
  }

  bool park = info->recordMode == 1;
  // Set before the player or recorder is started, so that card messages handled from here on take
  // the path that stops a recording first.
  info->recordStatus = 1;
  AppParkEventLoad(info->recordMode);
  AppStartParkTimeout(info->recordMode);
  // A park session starts with parkEventPause set and its timer running. A drive session kills a
  // timer left from an earlier park session and clears the pause, so neither carries over.
  if (park) {
    StartTimer(APP_TIMER_ID_PARK_EVENT_ENABLE, kAppTimerParkEventMs);
    state.parkEventPause = 1;
    AppDebug(0, "%s\n Park Event Disable(%d) \n%s\n", kPlusLine, state.parkEventPause, kPlusLine);
  } else {
    KillTimer(APP_TIMER_ID_PARK_EVENT_ENABLE);
    state.parkEventPause = 0;
  }
  info->driveStartPending = park ? 0 : 1;
  info->driveStartPending2 = info->driveStartPending;

  // Mode 0 starts the recording directly, while mode 1 only asks the player process to start its
  // decoder.
  switch (AppGetPlayerStartMode()) {
    case 0: {
      int temp = DeviceDrvTempWaitInit();
      // Zero or less counts as a cold boot. It changes bootFlag from 1 to -1 but does not hold
      // back the recording.
      if (temp <= 0) {
        info->bootFlag = -1;
        AppDebug(0, " COLD BOOT :%d \n", temp);
      }
      AppRecordStart(0, 0);
      break;
    }
    case 1:
      AppPlayerIPCCommand(IPC_MSG_ID_ROADPLAY_DECODER_START);
      break;
    default:
      break;
  }
  return APP_UI_CONTINUE;
}

// ---- Card removed, inserted again ----

AppUiAction AppUiSdRemove(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  StopAnnounceTimers();
  // Marks the card as missing before anything else is decided, so that the next insert restarts
  // the application instead of continuing with old state.
  info->sdStatus = kSdNone;
  info->sdIndex = m.param1;
  // No exit is taken while recording: the stop is requested with the reset as its reason, and the
  // handler returns at once.
  if (info->recordStatus == 1) {
    AppRecordStop(1, 1, 1, APP_STOP_RESET);
    return APP_UI_CONTINUE;
  }
  // Without a running recording the reset is immediate only when the duplicate check gives 1; for
  // other results the handler just logs that a stop is being waited for.
  if (AppRecordStopDuplicateCheck(m.id) == 1) return AppUiResetExit(result);
  AppDebug(0, ">>>>> wait for stopping(%s) <<<<<\n",
           m.id == APP_MSG_ID_SYSTEM_SD_REMOVE ? "APP_MSG_ID_UI_SD_REMOVE" : "APP_MSG_ID_UI_SD_RE_INSERT");
  return APP_UI_CONTINUE;
}

// ---- Card status report ----

int32_t ProblemOfStatus(int32_t status) {
  // Turns a reported card status into the message that handles it. Need-format and exFAT both lead
  // to AppUiSdExfat, which looks for a firmware image before asking for a format. Unlisted values,
  // kSdError and kSdReversed among them, become the general card error.
  switch (status) {
    case kSdNone: return APP_MSG_ID_UI_SD_EMPTY;
    case kSdMountError: return APP_MSG_ID_UI_SD_MOUNT_ERROR;
    case kSdNotSupported: return APP_MSG_ID_UI_SD_NOT_SUPPORT;
    case kSdNeedFormat: return APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK;
    case kCardExfat: return APP_MSG_ID_UI_SD_EXFAT;
    case kSdWriteProtected: return APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR;
    default: return APP_MSG_ID_UI_SD_ERROR;
  }
}

// Entry point of a card report: it stores the sizes and status, then posts either the insert
// message or the message of the problem. The real work is done in the handlers of those messages.
AppUiAction AppUiSdStatus(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  StopAnnounceTimers();
  if (!AppUiHasPayload(m)) return APP_UI_CONTINUE;
  if (m.param2 < static_cast<int32_t>(sizeof(SDCARD_MASSAGE))) {
    // A cut record would read as "no card".
    AppDebug(-1, "app Ui msg : %s - data is invalid. %d of %d bytes\n", AppMsgIdName(m.id), m.param2,
             static_cast<int>(sizeof(SDCARD_MASSAGE)));
    return APP_UI_CONTINUE;
  }
  SDCARD_MASSAGE sd;
  // Works on a local copy, made only after the length check above has shown that the payload holds
  // a whole record.
  AppUiCopyPayload(m, &sd, sizeof(sd));
  AppDebug(0, "sd1Status:%d(%x),%dM, sd2Status:%d(%x),%dM\n", sd.sd1Status, sd.sd1Status, sd.sd1Size, sd.sd2Status,
           sd.sd2Status, sd.sd2Size);
  if (sdcardDrv) sdcardDrv->SetStrength();
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  info->sd1Size = sd.sd1Size;
  info->sd2Size = sd.sd2Size;
  info->sdStatusBits = sd.sd1Status == kSdReady ? 0x01 : 0x00;
  AppDebug(0, "SD OK - %x\n", info->sdStatusBits);
  if (sd.sd1Status != kSdReady) {
    AppDebug(-1, "SD0 error. status:%d\n", sd.sd1Status);
    // Played here because a failed card does not reach the start prompt in AppUiSdInsert.
    Prompt(APP_WAV_START_SYSTEM);
    // The 0 is the card index, which the problem handler stores in sdIndex.
    AppUiParamCommand(ProblemOfStatus(sd.sd1Status), 0);
    return APP_UI_CONTINUE;
  }
  if ((info->sdStatusBits & 0x02) == 0) {
    AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_INSERT, 0);
    return APP_UI_CONTINUE;
  }
  // Two cards: the park folder belongs on card 2.
  if (!IsFolder(std::string(kCard2) + "/Normal")) {
    std::string motion = std::string(kCard1) + "/Motion";
    if (IsFolder(motion)) {
      AppFolderRemove(motion);
      AppDebug(-1, "[WARNING] There is park folder in SD0. it is deleted.(%s)\n", motion.c_str());
    } else {
      AppDebug(0, "There is no park folder in SD0\n");
    }
    AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_INSERT, 0);
    return APP_UI_CONTINUE;
  }
  AppDebug(-1, "[WARNING] Maybe SD0 & SD1 is reversed. Please check it.\n");
  AppUiParamCommand(APP_MSG_ID_UI_SD_REVERSE_INSERT, 0);
  return APP_UI_CONTINUE;
}

// ---- Format ----

AppUiAction AppUiSdNeedFormat(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  StopAnnounceTimers();
  info->sdIndex = m.param1;
  info->sdStatus = kSdNeedFormat;
  Led(LED_STATUS_FORMAT);
  Prompt(APP_WAV_NEED_FORMAT);
  // Starts the format wait rather than the repeated announcement, so the prompt above is not
  // repeated by timer 8.
  StartTimer(APP_TIMER_ID_FORMAT_WAIT, kAppTimerFormatWaitMs);
  return APP_UI_CONTINUE;
}

// Only sounds the popup. The format has its own message and handler.
AppUiAction AppUiSdFormatNotice(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  Prompt(APP_WAV_POPUP);
  return APP_UI_CONTINUE;
}

// Formats a card in a fixed order: logs and history closed, history backed up, format, history
// restored, settings saved, then a reset. Success ends the application through *result, while a
// failure stays in it and becomes a mount error.
AppUiAction AppUiSdFormat(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  StopAnnounceTimers();
  Led(LED_STATUS_FORMAT);
  if (info->recordStatus == 1) {
    // The stop's follow-up asks for the format again.
    AppRecordStop(1, 0, 0, m.param1 != 0 ? APP_STOP_FORMAT_AGAIN_2 : APP_STOP_FORMAT);
    return APP_UI_CONTINUE;
  }
  Prompt(APP_WAV_SD_FORMAT);
  // Logs and history have to be closed before the format, since it wipes the file system under any
  // file still open there. The history backup is restored on both the failing and the successful
  // path.
  AppLogOptionClose(1, 0);
  history_terminate();
  history_backup();
  // Parameter 2 also means card 0; other values are used unchanged, so 0 gives 0, 1 gives 1 and 2
  // gives 0.
  int card = m.param1 == 2 ? 0 : m.param1;
  int ok = 0;
  if (sdcardDrv)
    ok = sdcardDrv->Format(card);
  else
    AppDebug(-1, "AppUiSdFormat: no card driver; SD%d not formatted\n", card);
  // A missing driver leaves ok at 0 and takes this path too, so sdcardDrv is known to be set in
  // the code after it.
  if (ok <= 0) {
    AppDebug(-1, "AppUiSdFormat: SD%d format failed\n", card);
    // The mount error starts its own announcements, which end in a reset if nothing else happens.
    AppUiCommand(APP_MSG_ID_UI_SD_MOUNT_ERROR);
    history_restore();
    return APP_UI_CONTINUE;
  }
  AppDebug(0, "Format OK\n");
  history_restore();
  if (sdcardDrv->SDReady(0) > 0) SettingSave(1);
  Prompt(APP_WAV_SD_FORMAT_COMPLETE);
  // Waits for the completion prompt, which the reset returned below would otherwise cut off.
  Seam().AppPlayStopWait(1);
  *result = POWER_OFF{POWER_OFF_CMD_RESET, 11};
  return APP_UI_RETURN;
}

// ---- Folder empty ----

const char* const kFolderLabel[] = {"Drive", "Event", "Manual", "Park"};

// Removes one recording folder from both cards. Index 3, for example, removes /mnt/mmc/Motion and
// /mnt/mmc1/Motion, whichever of them exist, and logs them as Park.
AppUiAction AppUiFolderEmpty(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  const char* name = AppEmptyFolderName(m.param1);
  if (!name) {
    // Index 4 has no folder and is passed over without an error line.
    if (m.param1 != 4) AppDebug(-1, "Folder Empty Error. Folder index is invalid(%d)\n", m.param1);
    return APP_UI_CONTINUE;
  }
  // The null check above has already limited param1 to 0..3, the range of this array. Both name
  // lists must keep the same order and length.
  const char* label = kFolderLabel[m.param1];
  const char* cards[] = {kCard1, kCard2};
  for (int i = 0; i < 2; ++i) {
    std::string path = std::string(cards[i]) + "/" + name;
    if (IsFolder(path)) {
      AppFolderRemove(path);
      sync();
      AppDebug(0, "SD%d %s Folder Empty(%s)\n", i, label, path.c_str());
    } else {
      AppDebug(0, "There is no SD%d %s Folder(%s)\n", i, label, path.c_str());
    }
  }
  return APP_UI_CONTINUE;
}

// ---- exFAT, needs format, firmware image ----

AppUiAction AppUiSdExfat(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  StopAnnounceTimers();
  bool stop = false;
  // An upgrade has priority over the format request, since formatting would erase the image on the
  // card.
  AppUiAction upgrade = UpgradeCheck(result, -1, &stop);
  if (stop) return upgrade;
  int mode = GetSecretModeValue();
  // A mode or a password left set is cleared and saved before the format is requested. The mode
  // was read beforehand so that the log can still show its old value.
  if (mode != 0 || GetSecretPassword() != 0) {
    SetClearSecretModeValue();
    SetSettingUpdate();
    SettingSave(3);
    AppDebug(0, "[Secret Clear] Mode:%d\n", mode);
  }
  AppUiCommand(APP_MSG_ID_UI_SD_WAIT_FORMAT);
  return APP_UI_CONTINUE;
}

// Announces the upgrade and, for a nonzero image kind, starts it and leaves with a reset.
AppUiAction AppUiFirmwareUpgrade(const SYSTEM_MESSAGE& m, POWER_OFF* result) {
  AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id));
  Prompt(AppIsUpgradeMode() ? APP_WAV_UPGRADE_UPGRADE : APP_WAV_UPGRADE);
  // Kind 0 is an announcement only: no state is changed and no upgrade starts.
  if (m.param1 == 0) return APP_UI_CONTINUE;
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // Recording, event and alarm states are cleared before the upgrade starts, so that none of them
  // still reads as active while it runs.
  info->recordStatus = 0;
  info->eventStatus = EVENT_STATUS_NONE;
  info->adasAlarm = 0;
  Led(LED_STATUS_UPGRADE);
  FWUpgradeStart(m.param1);
  return AppUiResetExit(result);
}

// ---- Folder removal ----

size_t g_root_length = 0;
// nftw gives its callback no user argument, so the error count and the prefix length are shared at
// file level. AppFolderRemove sets both before each walk, and two walks must not run at the same
// time.
int g_remove_errors = 0;

// Called by nftw for each entry. FTW_DP is a folder whose contents have been visited and FTW_DNR
// one that cannot be read; both are removed as folders, everything else as a file.
int RemoveEntry(const char* path, const struct stat*, int flag, struct FTW*) {
  int r = Seam().RemoveEntry(path, flag == FTW_DP || flag == FTW_DNR);
  if (r != 0) {
    // Saved first, because the logging call may change errno.
    int error = errno;
    ++g_remove_errors;
    AppDebug(-1, "AppFolderRemove: %s remove error:%d(%s)\n", path + g_root_length, error, strerror(error));
  }
  return 0;  // the rest goes on
}

// Several messages share a handler, which tells them apart by m.id where it matters, so adding a
// message to a handler means checking its use of the id.
APP_UI_HANDLER(APP_MSG_ID_SYSTEM_SD_INSERT, AppUiSdInsert);
APP_UI_HANDLER(APP_MSG_ID_SYSTEM_SD_REMOVE, AppUiSdRemove);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_RE_INSERT, AppUiSdRemove);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_STATUS, AppUiSdStatus);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_EMPTY, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_ERROR, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_MOUNT_ERROR, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_NOT_SUPPORT, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_REVERSE_INSERT, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_FORMAT_CANCEL, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_WAIT_FORMAT, AppUiSdProblem);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_NEED_FORMAT, AppUiSdNeedFormat);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI, AppUiSdFormatNotice);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, AppUiSdFormat);
APP_UI_HANDLER(APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, AppUiFolderEmpty);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_EXFAT, AppUiSdExfat);
APP_UI_HANDLER(APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK, AppUiSdExfat);
APP_UI_HANDLER(APP_MSG_ID_UI_FIRMWARE_UPGRADE, AppUiFirmwareUpgrade);
APP_TIMER_HANDLER(APP_TIMER_ID_ERROR_ANNOUNCE, AppTimerErrorAnnounce);

}  // namespace

// Gives null for an index outside 0..3, which callers use as their range check.
const char* AppEmptyFolderName(int index) {
  static const char* const kNames[] = {"Normal", "Event", "Camcorder", "Motion"};
  return index >= 0 && index < 4 ? kNames[index] : nullptr;
}

// Removes a folder with all its contents, the folder itself included. Gives 1 only when the walk
// finished and every removal worked.
int AppFolderRemove(const std::string& path) {
  std::string host = BoardPath(path);
  // Length of what BoardPath puts in front, cut from logged paths. With /tmp/b in front of
  // /mnt/mmc/Motion this is 21 - 15 = 6. It relies on the mapped path ending in the given one.
  g_root_length = host.size() - path.size();
  g_remove_errors = 0;
  // FTW_DEPTH visits contents before their folder, which must be empty to be removed. FTW_PHYS
  // keeps links from being followed, and FTW_MOUNT keeps the walk on one file system.
  if (nftw(host.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) {
    int error = errno;
    AppDebug(-1, "AppFolderRemove: %s walk error:%d(%s)\n", path.c_str(), error, strerror(error));
    return 0;
  }
  return g_remove_errors == 0 ? 1 : 0;
}
