// The recording control layer: the default record, card and encoder set-up,
// start and stop with the settling rule, power-off stop, live view, display
// and audio, the pipeline's callbacks, and the process set-up and tear-down.
#include "roadrec/record_control.h"

#include <pthread.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/ipc_ids.h"
#include "common/wire_tm.h"
#include "libqjutil/libqjutil.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"
#include "roadrec/record_net.h"

// Runs one recorder process. RecordInit installs the callbacks, builds a default record and,
// unless told to wait, starts recording or live view before making the command and IPC threads.
// Starts and stops read the shared record through RecordInfoNow, change it through RecordEditInfo,
// and drive the pipeline with RECORD_VVR calls. recordStatus ties them together: 0 idle, 1
// recording, 2 live view, set only after the pipeline has accepted a start. RecordEncoderInit must
// come before a start, and RecordDestroy ends the threads before the pipeline goes down.
std::atomic<int> recordThreadRun{0};

namespace {

// ---- Production hooks ----
int64_t MonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast comes before the multiplication, so the product is 64-bit even where time_t is
  // 32-bit. 12 s and 345678901 ns give 12345678 us.
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Sleeps until a deadline on the monotonic clock: a signal does not cut it
// short and a clock setting does not stretch it.
void SleepMonotonicMs(int ms) {
  if (ms <= 0) return;
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  // Both parts are below one second, so the sum stays under 2000000000, which fits a 32-bit long,
  // and one carry is enough. At 10.7 s a sleep of 1500 ms gives 11 s and 1200000000 ns, carried to
  // 12.2 s.
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  // Without the carry clock_nanosleep would refuse the deadline with EINVAL, and the loop below,
  // which repeats only on EINTR, would end with no sleep at all.
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  // clock_nanosleep returns its error number instead of setting errno. The deadline is absolute,
  // so a repeat after a signal waits only for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void SyncDisks() { sync(); }

const RECORD_CONTROL_HOOKS kProductionHooks = {MonotonicUs, SleepMonotonicMs, SyncDisks};
// Time, sleep and disk flush go through this table, so the settling wait can be run with
// replacement functions. It is a plain struct with no lock: swap it only while nothing is starting
// or stopping.
RECORD_CONTROL_HOOKS g_hooks = kProductionHooks;

// ---- Layer state ----
std::atomic<int> g_encoderInitialized{0};

// The end of the last RecordStart: time of day for the log lines, the
// monotonic clock for the settling wait.
struct StartTime {
  // False until a RecordStart succeeds and again after RecordInit. RecordStop does not wait while
  // it is false.
  bool set;
  struct timeval wall;
  int64_t monoUs;
};
StartTime g_recordStartTime = {false, {0, 0}, 0};

// The bit-rate tables of the last start; the start request points here.
int32_t g_driveBitrate[kRecordChannels];
int32_t g_parkBitrate[kRecordChannels];

// pthread_t has no portable "no thread" value, so this flag tells RecordDestroy whether there is a
// thread to join.
bool g_recordThreadMade = false;
pthread_t g_recordThread;

// ---- Helpers ----
struct timeval WallNow() {
  struct timeval tv;
  // A result of 0 or less from the clock library falls back to the system's time of day, so the
  // log lines still get a time.
  if (Clock_GetTimeVal(&tv) <= 0) gettimeofday(&tv, nullptr);
  return tv;
}

// Only the millisecond part of the second, 0 to 999, to go after the seconds as %03d.
int Ms(const struct timeval& tv) { return static_cast<int>(tv.tv_usec / 1000); }

// The rear side counts through rearMotionEnable, not through the per-camera rearMotionSense
// values. The default record passes this test because its frontMotionSense is 1.
bool MotionConfigured(const ROADREC_INFO& info) {
  return info.motion.frontMotionSense != 0 || info.motion.rearMotionEnable != 0;
}

// Ch0 is the front camera, Ch1 and Ch2 are rear slots 0 and 1.
void LogMotionThreshold(const char* mode, const ROADREC_MOTION& m) {
  RecordLog(0, "Start - %s. Motion Thresold Ch0:%d/%d, Ch1:%d/%d, Ch2:%d/%d\n", mode, m.frontMotionParam[0],
            m.frontMotionParam[1], m.rearMotionParam[0][0], m.rearMotionParam[0][1], m.rearMotionParam[1][0],
            m.rearMotionParam[1][1]);
}

// What a start does with motion detection after the pipeline runs: the
// thresholds when it is configured, then detection off (drive), left as it
// is (time-lapse park) or on when configured (motion park).
enum class Detection { kOff, kKeep, kAsConfigured };

void MotionAfterStart(const char* mode, const ROADREC_INFO& info, Detection detection) {
  const bool configured = MotionConfigured(info);
  if (configured) {
    LogMotionThreshold(mode, info.motion);
    // The thresholds go in before detection is switched on below, so motion park never begins with
    // older ones.
    RECORD_VVR_Set_MD_Param(info.motion);
  } else {
    RecordLog(0, "Start - %s. Motion start skip. Motion is disable.\n", mode);
  }
  // Motion park with nothing configured also lands here and is switched off explicitly. kKeep
  // matches neither branch, so time-lapse park makes no start or stop call.
  if (detection == Detection::kOff || (detection == Detection::kAsConfigured && !configured))
    RECORD_VVR_MD_Stop();
  else if (detection == Detection::kAsConfigured)
    RECORD_VVR_MD_Start();
}

// The pipeline start with the request built from the record in force.
int PipelineStart(int type, const ROADREC_TIMELAPSE& timelapse, int adas, uint32_t micWord) {
  ROADREC_INFO info = RecordInfoNow();
  VvrStartParam param;
  // Fields not filled in below reach the pipeline as zero.
  memset(&param, 0, sizeof param);
  param.timelapse = timelapse;
  param.frontMotionSense = info.motion.frontMotionSense;
  // This is a pointer to the shared record, not to the local copy above, which ends with this
  // function. The bit-rate tables are file-level arrays for the same reason.
  param.rearMotionSense = GetRecordInfo()->motion.rearMotionSense;
  param.adas = adas;
  param.driveBitrate = g_driveBitrate;
  param.parkBitrate = g_parkBitrate;
  param.memoryManage = info.memoryManage;
  // The low byte is the volume and the next byte the mute flag: 0x0164 is volume 100 with mute 1.
  param.volume = static_cast<uint8_t>(micWord & 0xff);
  param.mute = static_cast<uint8_t>((micWord >> 8) & 0xff);
  return RECORD_VVR_Start(type, param);
}

// The timing line of a stop at a debug level above 2.
void LogStopTime(const char* name, const struct timeval& begin, int64_t beginMonoUs) {
  if (RecordDebugLevel() <= 2) return;
  struct timeval end = WallNow();
  // The duration comes from the monotonic clock while start and end are printed as time of day, so
  // they can disagree if the clock is set during a stop. 3250000 us prints as 3.250.
  int64_t tookMs = (g_hooks.monotonicUs() - beginMonoUs) / 1000;
  RecordLog(3, "%s time:%d.%03dsec(start:%d.%03dsec, end:%d.%03dsec)\n", name, static_cast<int>(tookMs / 1000),
            static_cast<int>(tookMs % 1000), static_cast<int>(begin.tv_sec), Ms(begin),
            static_cast<int>(end.tv_sec), Ms(end));
}

// The end of a recording: user data off, its timer stopped, the pipeline
// stopped (stop or fast stop), the disks flushed.
void EndRecording(int (*stop)(void)) {
  // User data is switched off and its timer killed before the pipeline stops, so no new tick is
  // due during the stop. The flush comes last, to cover what the stop itself wrote.
  RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 0; });
  KillTimer(kRecordTimerUserData);
  stop();
  g_hooks.syncDisks();
}

void ClearRecordingStatus() {
  RecordEditInfo([](ROADREC_INFO& i) { i.recordStatus = 0; });
  RecordSetEventStatus(0);
}

// A card result above 0 as its report id: 1108, 1109 or 1110.
int32_t FormatReportId(int result) { return kRecordFormatReportBase + (result > 3 ? 3 : result); }

// The per-channel values of a stand-alone start, the rear numbering and the
// record mode of the options.
void FillStandAlone(ROADREC_INFO* info, const int rearFlags[3], int timelapse, int recordMode) {
  // The flags are copied as they are, and any nonzero value counts as connected in the numbering
  // below.
  for (int k = 0; k < kRearSlots; ++k) info->rearConnect[k] = static_cast<uint8_t>(rearFlags[k]);
  ROADREC_TIMELAPSE& t = info->timelapse;
  t.timelapseDrive = 0;
  t.timelapsePark = static_cast<uint8_t>(timelapse);
  for (int ch = 0; ch < kRecordChannels; ++ch) {
    int width = info->resolution.captureWidth[ch];
    int height = info->resolution.captureHeight[ch];
    // width and height go in holding the record's own values, so a call that leaves them alone
    // changes nothing. The one size then serves capture, drive and park encoding alike.
    RECORD_VVR_GetResolution(ch, &width, &height);
    info->resolution.captureWidth[ch] = width;
    info->resolution.captureHeight[ch] = height;
    info->resolution.driveEncWidth[ch] = width;
    info->resolution.driveEncHeight[ch] = height;
    info->resolution.parkEncWidth[ch] = width;
    info->resolution.parkEncHeight[ch] = height;
    info->fps.driveCapFPS[ch] = 30;
    info->fps.parkCapFPS[ch] = 30;
    info->fps.driveEncFPS[ch] = 1;
    info->fps.parkEncFPS[ch] = 1;
    t.timelapseDriveCapFPS[ch] = 30;
    t.timelapseParkCapFPS[ch] = 30;
    t.timelapseDrivePlayFPS[ch] = 0;
    t.timelapseParkPlayFPS[ch] = 30;
    t.timelapseDriveGOP[ch] = 0;
    t.timelapseParkGOP[ch] = 0;
    t.timelapseDrivePCnt[ch] = 0;
    t.timelapseParkPCnt[ch] = 0;
  }
  // Options of 2 and above mean live view, which has no record mode of its own, so the record then
  // says 0, drive.
  info->recordMode = recordMode < 2 ? recordMode : 0;
  t.timelapseParkDuration = 100;
  // Channel 0 is the front, so connected rear cameras take the channels from 1 on without gaps.
  // With flags 1, 0, 1 slot 0 gets the width of channel 1, slot 2 that of channel 2, slot 1 keeps
  // its default of -1 and rearNum ends at 2.
  int channel = 1;
  for (int k = 0; k < kRearSlots; ++k) {
    if (!info->rearConnect[k]) continue;
    // Counts up from the value already there, so this needs a freshly built default record, where
    // rearNum is 0.
    ++info->rearNum;
    info->rearResolution[k] = channel < kRecordChannels ? info->resolution.captureWidth[channel] : 0;
    ++channel;
  }
}

// Steps of a stand-alone start: recording (mode option below 2) or live view.
// -1 when live view finds no card.
int StandAloneStart(int recordModeOption) {
  ROADREC_INFO info = RecordInfoNow();
  int fileCount = 0;
  int result = RecordEncoderInit(info.recordMode, VvrRearStatusOf(info), &fileCount);
  if (recordModeOption < 2) {
    // The card needs formatting: the application is told which kind, and 0 is returned so that
    // RecordInit still makes the threads and can take commands.
    if (result > 0) {
      RecordAppIPCCommand(FormatReportId(result));
      return 0;
    }
    RecordAppIPCParamCommand(IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT, fileCount);
    // Read again because the set-up may have changed the record, for instance through
    // RecordUserDataRateSet.
    info = RecordInfoNow();
    int started = RecordStart(info.recordMode, info.timelapse, RecordMicWord(info));
    // RecordStart sets or clears userDataEnable in the shared record, so the copy taken before it
    // is out of date for the timer decision.
    info = RecordInfoNow();
    if (started > 0 && info.userDataEnable && info.userDataRate > 0)
      StartTimer(kRecordTimerUserData, RecordUserDataPeriodMs(info.userDataRate));
    else
      RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 0; });
    if (started > 0) RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_STARTED);
    return 0;
  }
  // Live view does not need a formatted card, so this case is only logged and the view still
  // starts. A negative result ends it.
  if (result > 0) {
    RecordLog(-1, "Live Start Encoder Error. SD need format. ret(%d)\n", result);
  } else if (result < 0) {
    RecordLog(-1, "Live Start Encoder Error. SD Error. ret(%d)\n", result);
    return -1;
  }
  if (RecordLiveOn() > 0) RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_LIVE_STARTED);
  return 0;
}

void CreateThreads() {
  // Raised before the thread exists, so the new thread cannot find it at 0. A failed create lowers
  // it again.
  recordThreadRun.store(1);
  int error = pthread_create(&g_recordThread, nullptr, RecordThread, nullptr);
  if (error == 0) {
    g_recordThreadMade = true;
    pthread_setname_np(g_recordThread, "rec-cmd");
    RecordLog(0, "RecordInit - create ok : pid - %d, tid - %ld\n", 0, static_cast<long>(g_recordThread));
  } else {
    recordThreadRun.store(0);
    // pthread_create returns the error number and does not set errno, so strerror takes the return
    // value.
    RecordLog(-1, "RecordInit - create error:%d(%s)\n", error, strerror(error));
  }
  unsigned long tid = 0;
  // Started whether or not the record thread could be made.
  error = RecordIpcThreadStart(&tid);
  if (error == 0)
    RecordLog(0, "IPC Record Interface - create ok : pid:%d, tid:%ld\n", 0, static_cast<long>(tid));
  else
    RecordLog(-1, "IPC Record Interface - create error:%d(%s)\n", error, strerror(error));
}

}  // namespace

// The table is copied, so the caller's struct need not outlive the call. Null puts the production
// hooks back.
void RecordSetControlHooks(const RECORD_CONTROL_HOOKS* hooks) { g_hooks = hooks ? *hooks : kProductionHooks; }

void RecordControlSleepMs(int ms) { g_hooks.sleepMs(ms); }

// Takes the four bytes that begin at micVolume as one word, which PipelineStart splits again into
// volume and mute. It relies on mute following the volume directly and on a little-endian
// processor.
uint32_t RecordMicWord(const ROADREC_INFO& info) {
  uint32_t word;
  memcpy(&word, &info.micVolume, sizeof word);
  return word;
}

// ---- Set-up ----

void RecordBuildDefaultInfo(const int rearFlags[3], int factory) {
  // The old records are cleared first, then the new one is built in a local copy and published by
  // one RecordSetInfo at the end, so no reader sees it half filled.
  RecordResetRecords();
  ROADREC_INFO info;
  memset(&info, 0, sizeof info);
  RecordStampVersion(&info);
  // -1 marks a slot with no camera, while 0 is what FillStandAlone stores for a camera beyond the
  // last channel.
  for (int k = 0; k < kRearSlots; ++k) info.rearResolution[k] = -1;
  // Begins at 1: the front channel keeps zeros here. FillStandAlone later sets the frame rates of
  // all channels, but only when RecordInit starts by itself.
  for (int ch = 1; ch < kRecordChannels; ++ch) {
    info.timelapse.timelapseDriveCapFPS[ch] = 30;
    info.timelapse.timelapseParkCapFPS[ch] = 30;
    info.timelapse.timelapseDrivePlayFPS[ch] = 30;
    info.timelapse.timelapseParkPlayFPS[ch] = 30;
    info.fps.driveCapFPS[ch] = 30;
    info.fps.parkCapFPS[ch] = 30;
    info.fps.driveEncFPS[ch] = 1;
    info.fps.parkEncFPS[ch] = 1;
  }
  info.motion.frontMotionSense = 1;
  info.motion.frontMotionParam[0] = 6;
  info.motion.frontMotionParam[1] = 10;
  info.motion.rearMotionSense[0] = 1;
  info.motion.rearMotionParam[0][0] = 10;
  info.motion.rearMotionParam[0][1] = 10;
  info.bitrate = ROADREC_BITRATE{7000000, 5000000, 7000000, 5000000};
  bool thirdRear = rearFlags[2] != 0;
  // A third rear camera raises the sizes. In both cases the drive size is three times the event
  // size: 3 x 63078400 is 189235200 and 3 x 34406400 is 103219200.
  info.fixedSize.fixedDrv[0] = thirdRear ? 189235200 : 103219200;
  int32_t eventSize = thirdRear ? 63078400 : 34406400;
  info.fixedSize.fixedEvt[0] = eventSize;
  info.fixedSize.fixedPark[0] = eventSize;
  info.fixedSize.fixedUser[0] = eventSize;
  info.fixedSize.fixedJpeg[0] = 524288;
  info.userDataRate = 20;
  info.fixedEnable = 1;
  // Only the first entry is filled, the second stays zero. The four shares set here, drive 60,
  // park 10, event 20 and park event 10, add up to 100; numManual is a number and not a share.
  SD_RATIO& ratio = info.sdRatio[0];
  ratio.ratioDrive = 60;
  ratio.ratioPark = 10;
  ratio.ratioEvent = 20;
  ratio.numManual = 10;
  ratio.ratioParkEvent = 10;
  ratio.infEnable = 1;
  ratio.evtEnable = 1;
  ratio.parkEnable = 1;
  ratio.userEnable = 1;
  ratio.parkEvtEnable = 1;
  info.pip.pipPosition = 1;
  info.pip.front = PIP_RECT{0, 0, 480, 320, 1, 0, 1, 0, 0};
  // The rear picture starts at x 240 and is 240 wide, so it ends at the right edge of the 480 wide
  // front picture.
  for (int k = 0; k < kRearSlots; ++k) info.pip.rear[k] = PIP_RECT{240, 0, 240, 160, 1, 0, 2, 0, 0};
  if (factory > 0) {
    for (int k = 0; k < kRearSlots; ++k) {
      // Factory layout: slot 0 covers x 160 to 320 and the other slots share x 320 to 480, so the
      // first two rear pictures sit side by side.
      info.pip.rear[k].startx = k == 0 ? 160 : 320;
      info.pip.rear[k].width = 160;
      info.pip.rear[k].height = 100;
    }
  }
  info.micVolume = 100;
  struct tm now;
  // Without a system time rtcTm stays all zero from the memset.
  if (Clock_GetSystemTimeTM(&now) > 0) info.rtcTm = WireTmFromTm(now);
  RecordSetInfo(info);
}

namespace {

// What the pipeline and file layers report up to this layer and the mode
// layer.
RecordVvrCallbacks UpwardCallbacks() {
  RecordVvrCallbacks up;
  up.errorReport = RecordErrorReport;
  up.userDataRateSet = RecordUserDataRateSet;
  up.stopOverwrite = RecordStopOverwrite;
  up.startDiskManager = RecordStartDiskManager;
  up.stopDiskManager = RecordStopDiskManager;
  up.stopCallback = RecordStopCallBack;
  up.eventStop = RecordEventStop;
  up.isDrive = RecordIsDrive;
  up.requestTimelapseNextFile = RecordRequestTimelapseNextFile;
  up.motionEventCheck = RecordMotionEventCheck;
  up.adasReport = RecordAdasReport;
  up.isRecord = RecordIsRecord;
  up.offReason = RecordGetOffReason;
  up.netPost = RecordNetPost;
  return up;
}

}  // namespace

int RecordInit(int waitMode, int recordMode, const int rearFlags[3], int timelapse, int factory) {
  static const int kNoRear[3] = {0, 0, 0};
  // A null pointer means no rear cameras, so the code below can index the flags freely.
  if (!rearFlags) rearFlags = kNoRear;
  // Installed before any other pipeline call, so that a report raised during set-up has somewhere
  // to go.
  RECORD_VVR_SetCallbacks(UpwardCallbacks());
  RECORD_VVR_DebugInit();
  RecordStartOptionCheck();
  KillTimer(kRecordTimerUserData);
  KillTimer(kRecordTimerDiskManager);
  RecordLog(0, "RecordInit. recordWaitMode:%d,recordMode:%d,timelapse:%d,factory:%d sizeof:%d\n", waitMode,
            recordMode, timelapse, factory, static_cast<int>(sizeof(ROADREC_INFO)));
  for (int k = 1; k < kRearSlots; ++k) RecordLog(0, "RecordInit. rear[%d]:%d\n", k, rearFlags[k]);

  // Forgets the start time of an earlier run, which would otherwise count in the settling rule of
  // the next stop.
  g_recordStartTime = StartTime{false, {0, 0}, 0};
  RecordBuildDefaultInfo(rearFlags, factory);
  StartTimer(kRecordTimerAlive, kRecordAlivePeriodMs);

  // With a wait mode of 1 nothing starts here: only the defaults and the threads are made, and a
  // start is left to a later command.
  if (waitMode != 1) {
    ROADREC_INFO info = RecordInfoNow();
    FillStandAlone(&info, rearFlags, timelapse, recordMode);
    // Published before the start, because RecordEncoderInit and PipelineStart read the shared
    // record and not this copy.
    RecordSetInfo(info);
    if (RecordDebugLevel() > 2) RecordInfoDump();
    // Only live view without a card gives a negative value. RecordInit then returns before any
    // thread is made.
    if (StandAloneStart(recordMode) < 0) return -1;
  }
  CreateThreads();
  return 0;
}

// Returns the card result: 0 ready, above 0 the card needs formatting, below 0 no disk. The mode
// is taken from the record, not from the parameter. A null fileCount is allowed.
int RecordEncoderInit(int recordMode, VvrRearStatus rear, int* fileCount) {
  (void)recordMode;
  int unused = 0;
  if (!fileCount) fileCount = &unused;
  ROADREC_INFO info = RecordInfoNow();
  RecordLog(0, "Init Start(%d). ch:%d, record:%d, temp:%d\n", g_encoderInitialized.load(), rear.rearNum + 1,
            info.recordMode, info.tempOn);
  for (int k = 0; k < kRearSlots; ++k)
    RecordLog(0, "Init Start. rearIndex[%d]:%d,rearResolution[%d]:%d\n", k, rear.rearIndex[k], k,
              rear.rearResolution[k]);
  RECORD_VVR_TextOverlay_TempOn(info.tempOn);
  // The pipeline is built once. Later calls only set up the storage again and reconfigure the
  // channels for the given rear cameras.
  if (!g_encoderInitialized.load()) {
    RECORD_VVR_Init(rear);
  } else {
    RECORD_VVR_StorageInit();
    RECORD_VVR_ChReconfig(rear);
    RECORD_VVR_SetDisplay(0);
    *fileCount = 8888;
    RecordLog(-1, "Record already initialized. Init skip.\n");
  }
  // The card is checked on both paths. Record mode 0, drive, passes 1 and every other mode passes
  // 4.
  int result = RECORD_VVR_SDInit(info.recordMode == 0 ? 1 : 4, info.rtcTm, fileCount);
  if (result > 0) {
    RecordLog(-1, "Init Error. Need Format(%d)\n", result);
  } else if (result < 0) {
    RecordLog(-1, "Init Error. No disk(%d)\n", result);
  } else {
    RecordLog(0, "Init End(fileCount:%d)\n", *fileCount);
    // Set only when the card is ready, so after a failed first set-up the next call goes through
    // RECORD_VVR_Init again.
    g_encoderInitialized.store(1);
  }
  return result;
}

int RecordEncoderDeinit(void) {
  ROADREC_INFO info = RecordInfoNow();
  RecordLog(0, "DeInit Start(%d).record status:%d\n", g_encoderInitialized.load(), info.recordStatus);
  if (g_encoderInitialized.load()) {
    // Whatever runs is ended first, by the stop that fits its status. The 1 makes RecordStop
    // immediate, so a tear-down never sits through the settling wait.
    if (info.recordStatus == 1)
      RecordStop(1, info.recordMode, info.timelapse);
    else if (info.recordStatus == 2)
      RecordLiveOff();
    RECORD_VVR_DeInit();
  } else {
    RecordLog(-1, "Record already de-initialized. DeInit skip.\n");
  }
  RecordLog(0, "DeInit End\n");
  g_encoderInitialized.store(0);
  return 1;
}

// The record thread and the IPC thread end first: the pipeline is then
// taken down with no command or user data of theirs still running in it.
void RecordDestroy(void) {
  KillTimer(kRecordTimerUserData);
  KillTimer(kRecordTimerAlive);
  if (g_recordThreadMade) {
    // Joined also when it ended by itself (power-off stop, error report).
    recordThreadRun.store(0);
    usleep(1000);
    pthread_join(g_recordThread, nullptr);
    // Cleared so that a second RecordDestroy does not join the same thread again, which is
    // undefined.
    g_recordThreadMade = false;
    RecordLog(0, "RecordDestroy\n");
  }
  RecordAutoChangeJoin();  // it ends with the record thread's flag
  if (RecordIpcThreadStop() > 0) RecordLog(0, "IPC Record Destroy\n");
  // No streaming call may reach the recorder after its de-init.
  RECORD_NET_StreamStop();
  RECORD_NET_HttpStop();
  RecordEncoderDeinit();
  RECORD_VVR_DebugDeinit();
}

// ---- Start and stop ----

int RecordTotalChGetBitrate(int32_t drive[4], int32_t park[4]) {
  // Channel 0 takes the front rates and every rear channel the same rear rate. Both arrays must
  // hold kRecordChannels entries.
  ROADREC_INFO info = RecordInfoNow();
  drive[0] = info.bitrate.driveFrontBitrate;
  park[0] = info.bitrate.parkFrontBitrate;
  for (int ch = 1; ch < kRecordChannels; ++ch) {
    drive[ch] = info.bitrate.driveRearBitrate;
    park[ch] = info.bitrate.parkRearBitrate;
  }
  return 1;
}

int RecordGetBitrate(int rear, int park) {
  ROADREC_INFO info = RecordInfoNow();
  if (park) return rear ? info.bitrate.parkRearBitrate : info.bitrate.parkFrontBitrate;
  return rear ? info.bitrate.driveRearBitrate : info.bitrate.driveFrontBitrate;
}

int RecordStart(int recordMode, ROADREC_TIMELAPSE timelapse, uint32_t micWord) {
  RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 1; });
  // Filled before PipelineStart, whose request only points at these tables.
  RecordTotalChGetBitrate(g_driveBitrate, g_parkBitrate);
  motionReportTime.store(0);
  ROADREC_INFO info = RecordInfoNow();
  int type = kVvrStartDrive;
  const char* mode = "Drive";
  Detection detection = Detection::kOff;
  if (recordMode == 0) {
    RecordLog(0, "Start - Drive\n");
  } else if (recordMode == 1) {
    RecordLog(0, "Start - Park(%s)\n", timelapse.timelapsePark ? "TIMELAPSE" : "MOTION");
    type = kVvrStartPark;
    mode = "Park";
    detection = timelapse.timelapsePark ? Detection::kKeep : Detection::kAsConfigured;
  } else {
    RecordLog(-1, "Start Error(Record Type Error). Type:%d, timelapseDrive:%d, timelapsePark:%d\n", recordMode,
              timelapse.timelapseDrive, timelapse.timelapsePark);
    // 0 stands for no valid type: the pipeline is not called and the result of -1 leads into the
    // failure branch below.
    type = 0;
  }
  int result = type ? PipelineStart(type, timelapse, info.adas, micWord) : -1;
  // Any nonzero result is a failure. userDataEnable, raised at the top, is taken back here.
  if (result != 0) {
    // Nothing records: no started notice, recordStatus stays as it was.
    RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 0; });
    RecordLog(-1, "RecordStart : not started (mode:%d, ret:%d)\n", recordMode, result);
    return 0;
  }
  MotionAfterStart(mode, info, detection);
  RecordIPCCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_RECORD_STARTED);
  RecordEditInfo([](ROADREC_INFO& i) { i.recordStatus = 1; });
  // Taken after the pipeline is up, so the time spent starting does not count towards settling.
  g_recordStartTime = StartTime{true, WallNow(), g_hooks.monotonicUs()};
  RecordLog(0, "Start End(%d.%03dsec)\n", static_cast<int>(g_recordStartTime.wall.tv_sec),
            Ms(g_recordStartTime.wall));
  return 1;
}

int RecordStop(int immediate, int recordMode, ROADREC_TIMELAPSE timelapse) {
  struct timeval begin = WallNow();
  int64_t beginMonoUs = g_hooks.monotonicUs();
  if (immediate) {
    RecordLog(0, "Stop Start. Type:%d, Timelapse:%d,%d\n", recordMode, timelapse.timelapseDrive,
              timelapse.timelapsePark);
  } else {
    // The recording's age on the monotonic clock: a clock set back or
    // forward never stretches the wait beyond kRecordSettleSeconds.
    int64_t ageUs = g_recordStartTime.set ? beginMonoUs - g_recordStartTime.monoUs : beginMonoUs;
    // With no start time the age is simply the clock reading. It then shows up only in the log
    // line, since the wait below also tests set.
    if (ageUs < 0) ageUs = 0;
    int ageS = static_cast<int>(ageUs / 1000000);
    RecordLog(0, "Stop Start(%d.%03dsec. Rec Time:%d.%03dsec). Type:%d, Timelapse:%d,%d\n",
              static_cast<int>(begin.tv_sec), Ms(begin), ageS, static_cast<int>(ageUs / 1000 % 1000), recordMode,
              timelapse.timelapseDrive, timelapse.timelapsePark);
    // The age is cut to whole seconds, so the wait is rounded up: a recording 1.9 s old counts as
    // 1 and waits kRecordSettleSeconds - 1 full seconds.
    if (g_recordStartTime.set && ageS < kRecordSettleSeconds) {
      int wait = kRecordSettleSeconds - ageS;
      RecordLog(-1, "Recording is not stable yet. Need more time. wait %d secs...\n", wait);
      g_hooks.sleepMs(wait * 1000);
    }
  }
  EndRecording(RECORD_VVR_Stop);
  RecordIPCCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_RECORD_STOPPED);
  RecordLog(0, "Stop End\n");
  // Comes after the pipeline has stopped, so recordStatus still reads 1 during the settling wait
  // and the stop itself.
  ClearRecordingStatus();
  LogStopTime("RecordStop", begin, beginMonoUs);
  return 1;
}

// Unlike RecordStop it has no settling wait, uses the fast stop and sends no notice to the HTTP
// side.
int RecordPowerOffStop(int recordMode, ROADREC_TIMELAPSE timelapse) {
  struct timeval begin = WallNow();
  int64_t beginMonoUs = g_hooks.monotonicUs();
  int32_t firstWord;
  // Only for the log line: the first four bytes of the struct, printed raw as one number.
  memcpy(&firstWord, &timelapse, sizeof firstWord);
  RecordLog(0, "RecordPowerOffStop Start(%d, %d)\n", recordMode, firstWord);
  EndRecording(RECORD_VVR_FastStop);
  RecordLog(0, "RecordPowerOffStop End\n");
  ClearRecordingStatus();
  LogStopTime("RecordPowerOffStop", begin, beginMonoUs);
  return 1;
}

int RecordLiveOn(void) {
  RecordTotalChGetBitrate(g_driveBitrate, g_parkBitrate);
  RecordLog(0, "LiveOn\n");
  RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 1; });
  ROADREC_TIMELAPSE none;
  memset(&none, 0, sizeof none);
  // A microphone word of 100 is volume 100 with mute 0. Time-lapse is all zero and adas is off,
  // whatever the record says.
  int result = PipelineStart(kVvrStartLive, none, 0, 100);
  if (result != 0) {
    RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 0; });
    RecordLog(-1, "RecordLiveOn : not started (ret:%d)\n", result);
    return 0;
  }
  ROADREC_INFO info = RecordInfoNow();
  // The thresholds are loaded but detection itself is neither started nor stopped for live view.
  if (MotionConfigured(info)) {
    LogMotionThreshold("Park", info.motion);
    RECORD_VVR_Set_MD_Param(info.motion);
  }
  RecordEditInfo([](ROADREC_INFO& i) { i.recordStatus = 2; });
  return 1;
}

// Lighter than EndRecording: the disks are not flushed, and the event status is left alone.
int RecordLiveOff(void) {
  RecordLog(0, "LiveOff\n");
  RecordEditInfo([](ROADREC_INFO& i) { i.userDataEnable = 0; });
  KillTimer(kRecordTimerUserData);
  RECORD_VVR_Stop();
  RecordEditInfo([](ROADREC_INFO& i) { i.recordStatus = 0; });
  return 1;
}

int RecordLiveDisplayStop(int stop) {
  int status = RecordInfoNow().recordStatus;
  // Only the idle status is refused. Recording and live view both pass.
  if (status == 0) {
    RecordLog(-1, "LiveDisplayStop Error. Recording status is not record.(status:%d)\n", status);
    return 0;
  }
  RECORD_VVR_Live_Display_Stop(stop);
  return 1;
}

int RecordSetDisplay(void) {
  int status = RecordInfoNow().recordStatus;
  if (status == 0) {
    RecordLog(-1, "SetDisplay Error. Recording status is not record.(status:%d)\n", status);
    return 0;
  }
  RecordLog(3, "SetDisplay\n");
  RECORD_VVR_SetDisplay(1);
  return 1;
}

int RecordSetAudioEncoder(uint32_t word) {
  RecordLog(0, "SetAudioEncoder. volume:%d, mute:%d\n", static_cast<int>(word & 0xff),
            static_cast<int>((word >> 8) & 0xff));
  // Volume and mute go down together as the low 16 bits: 0x0132 is volume 50 with mute 1. The
  // upper half is dropped.
  RECORD_VVR_SetAudioEncoder(static_cast<int>(word & 0xffff));
  return 1;
}

void RecordPrintRearCamInfo(int level) {
  ROADREC_INFO info = RecordInfoNow();
  for (int k = 0; k < kRearSlots; ++k)
    RecordLog(level, "rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", k, info.rearConnect[k], k,
              info.rearIndex[k], k, info.rearResolution[k]);
}

// ---- Callbacks of the pipeline ----

int RecordStopCallBack(int error, const char* text) {
  RecordLog(-1, "=======================================\n");
  RecordLog(-1, "StopCallBack errno(%x) str(%s)\n", static_cast<unsigned>(error), text ? text : "");
  RecordLog(-1, "=======================================\n\n");
  // The log shows the whole code in hex, but only the low byte decides and is sent on: 0x1269
  // becomes 0x69, which is 105 and sets offReason to 0. Any other low byte sets 11.
  int code = error & 0xff;
  RecordEditInfo([code](ROADREC_INFO& i) { i.offReason = code == 105 ? 0 : 11; });
  RecordAppIPCParamCommand(IPC_MSG_ID_ROADCTL_ENCODING_CALLBACK_ERROR, code);
  return 1;
}

int RecordErrorReport(int type) {
  RecordLog(-1, "ErrorReport. type:%d\n", type);
  RecordAppIPCParamCommand(IPC_MSG_ID_ROADCTL_ENCODING_ERROR_REPORT, type);
  RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_ROADCTL_ENCODING_STOPPED);
  // Lowered last, after the application report and the exit message have been sent. The thread is
  // still joined later by RecordDestroy.
  recordThreadRun.store(0);
  return 0;
}

void RecordStopOverwrite(void) { RecordLog(-1, "RecordStopOverwrite\n"); }

int RecordUserDataRateSet(int rate) {
  // Stores the rate only. A timer already running keeps its period; StandAloneStart reads the
  // stored rate when it starts one.
  RecordEditInfo([rate](ROADREC_INFO& i) { i.userDataRate = rate; });
  return rate;
}

void RecordStartDiskManager(void) {
  RecordLog(0, "Start VPM.\n");
  StartTimer(kRecordTimerDiskManager, kRecordDiskManagerPeriodMs);
}

void RecordStopDiskManager(void) {
  RecordLog(0, "Stop VPM.\n");
  KillTimer(kRecordTimerDiskManager);
}

void RecordSendRecordUpdateMsg(void) {
  RecordLog(0, "Record run. it's not dead\n");
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_RUN_UPDATE);
}

void RecordNetPost(int status) {
  RecordLog(0, "NET ready status (%d)\n", status);
  // A fixed 32-bit copy, so the payload is four bytes whatever the size of int.
  int32_t value = status;
  RecordIPCStreamingCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_RESULT, sizeof value, &value);
}
