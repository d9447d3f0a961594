// The record thread: every recording command, one after the other, and the
// reports that answer them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/event_status.h"
#include "common/field_text.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"
#include "roadrec/record_net.h"

namespace {

// Position in the cycle of the test command 243.
int g_autoEventStep = 0;

// Takes recording commands from the private queue and turns them into pipeline calls, shared state
// changes and reports. RecordThread receives a message and holds the pipeline mutex while
// RecordThreadDispatch finds its handler in kRoutes. Handlers mostly work on a copy of the info
// and take the info mutex only for short edits. New settings wait in a pending record, which
// Start, Restart and LiveStart adopt before they read the values for the new recording. Ids 201 to
// 213 are logged at level 0 and the others at level 1.
int LevelOf(int32_t id) { return id >= 201 && id <= 213 ? 0 : 1; }

void LogName(int32_t id) { RecordLog(LevelOf(id), "record msg : %s\n", RecordMsgIdName(id)); }

// Record mode 1 is park. The event handlers use this to decide whether a segment must be ended
// before an event may begin.
bool InTimelapsePark(const ROADREC_INFO& info) {
  return info.recordMode == 1 && info.timelapse.timelapsePark != 0;
}

// The stream copy with the pipeline's width and height, to the controller.
void SendStreamInfo() {
  StreamInfo probe;
  RecordCopyStreamInfo(&probe);
  // The pipeline is asked with a private copy, outside the info mutex, so other users of the info
  // do not wait for it.
  int result = RECORD_VVR_NetStreamGetInfo(&probe);
  StreamInfo out;
  {
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    StreamInfo* copy = GetRecordStreamInfo();
    // Only the two sizes are merged back, so other fields changed since the first copy survive. If
    // the query fails, the stored sizes stay and the report is sent all the same.
    if (result == 0) {
      copy->width = probe.width;
      copy->height = probe.height;
    }
    out = *copy;
  }
  RecordLog(0, "ip:%s, port:%d, mount:%s, video:%d, width:%d, height:%d\n", FieldText(out.ip).c_str(), out.port,
            FieldText(out.mount).c_str(), out.video, out.width, out.height);
  RecordIPCStreamingCommand(IPC_MSG_TYPE_ROADCTL, IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO, sizeof out, &out);
}

// 201, 203 and 204.
void Start(int32_t startedReport) {
  // Must come first: the mode, time-lapse and camera settings read below are those of the new
  // request.
  RecordAdoptPendingInfo();
  ROADREC_INFO info = RecordInfoNow();
  RecordLog(0,
            "record msg : RECORD_MSG_ID_ROADREC_ENCODING_START(recordMode:%d,realParkMode:%d,timelapseDrive:%d,"
            "timelapsePark:%d,returnMute:%d)\n",
            info.recordMode, info.realParkMode, info.timelapse.timelapseDrive, info.timelapse.timelapsePark,
            info.returnMute);
  // Saved before the encoder and the start run, because the value decides further down which
  // report is sent.
  const uint8_t returnMute = info.returnMute;
  RecordPrintRearCamInfo(0);
  if (RecordDebugLevel() > 2) RecordInfoDump();
  int fileCount = 0;
  int result = RecordEncoderInit(info.recordMode, VvrRearStatusOf(info), &fileCount);
  // A positive result is the number of a card that needs formatting. The recording is stopped, and
  // the report id is the base plus that number, capped at 3: 2 gives base + 2, 5 gives base + 3.
  // No started report follows.
  if (result > 0) {
    info = RecordInfoNow();
    RecordStop(1, info.recordMode, info.timelapse);
    RecordLog(-1, "Record Start Encoder Error. SD%d need format.\n", result);
    RecordAppIPCCommand(kRecordFormatReportBase + (result > 3 ? 3 : result));
    return;
  }
  // Sent before the start is tried, so the controller gets the file count even if the start fails.
  RecordAppIPCParamCommand(IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT, fileCount);
  // Read again, so the start uses the info as it stands after the encoder setup.
  info = RecordInfoNow();
  int started = RecordStart(info.recordMode, info.timelapse, RecordMicWord(info));
  // Puts the saved value back, whatever the start left in the field.
  RecordEditInfo([returnMute](ROADREC_INFO& i) { i.returnMute = returnMute; });
  // A start that did not happen is never reported as one; the error report
  // and the main thread's stop report tell the controller.
  if (started <= 0) return;
  // This value selects the error-restarted report in place of the usual one, and no stream info
  // follows. Clearing the field makes it count once, so the next start reports normally.
  if (returnMute == 16) {
    RecordEditInfo([](ROADREC_INFO& i) { i.returnMute = 0; });
    RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_ERROR_RESTARTED);
    return;
  }
  RecordAppIPCCommand(startedReport);
  SendStreamInfo();
}

void LogModeLine(int32_t id, const char* word, const ROADREC_INFO& info) {
  RecordLog(0, "record msg : %s %s(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n",
            RecordMsgIdName(id), word, info.recordMode, info.realParkMode, info.timelapse.timelapseDrive,
            info.timelapse.timelapsePark);
}

// 212 and 213: stop, pause, the new record, new channels, start.
void Restart(int32_t id, int32_t doneReport) {
  ROADREC_INFO info = RecordInfoNow();
  LogModeLine(id, "stop", info);
  // The stop needs the mode and time-lapse settings the recording was running with, so it has to
  // come before the pending info is adopted.
  RecordStop(0, info.recordMode, info.timelapse);
  // The pipeline mutex stays held during this pause when the call comes from RecordThread, and
  // later messages wait in the queue.
  RecordControlSleepMs(kRecordRestartPauseMs);
  RecordAdoptPendingInfo();
  RecordPrintRearCamInfo(0);
  info = RecordInfoNow();
  LogModeLine(id, "start", info);
  // The channels are set up from the adopted camera state before the start, so a camera added or
  // removed since the last start is taken into account.
  RECORD_VVR_ChReconfig(VvrRearStatusOf(info));
  // The done report goes out only when the start returned a positive value.
  if (RecordStart(info.recordMode, info.timelapse, RecordMicWord(info)) > 0) RecordAppIPCCommand(doneReport);
}

void LiveStart(int32_t) {
  LogName(RECORD_MSG_ID_ROADREC_ENCODING_LIVE_START);
  int fileCount = 0;
  RecordAdoptPendingInfo();
  if (RecordDebugLevel() > 2) RecordInfoDump();
  RecordPrintRearCamInfo(0);
  // Mode 0 is passed whatever mode the info holds. Unlike in Start, a card that needs formatting
  // is only logged here, and live is still switched on.
  int result = RecordEncoderInit(0, VvrRearStatusOf(RecordInfoNow()), &fileCount);
  if (result > 0) RecordLog(-1, "Live Start Encoder Error. SD%d need format.\n", result);
  if (RecordLiveOn() > 0) RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_LIVE_STARTED);
}

void LogTimelapseLine(int32_t id, const ROADREC_INFO& info) {
  RecordLog(0, "record msg : %s(timelapseDrive:%d,timelapsePark:%d)\n", RecordMsgIdName(id),
            info.timelapse.timelapseDrive, info.timelapse.timelapsePark);
}

// 225 and 226: a running time-lapse segment of the park ends first.
void Event(int32_t id, int kind) {
  LogName(id);
  if (InTimelapsePark(RecordInfoNow())) RECORD_VVR_EventStop();
  RECORD_VVR_EventFlush();
  RecordEventStart(kind, 0);
}

// 229 and 230: "same" is the G-sensor or manual.
void HighPriorityEvent(int32_t id, int same) {
  ROADREC_INFO info = RecordInfoNow();
  RecordLog(1, "record msg : %s(%d)\n", RecordMsgIdName(id), info.eventStatus);
  const bool gsensor = same == EVENT_STATUS_GSENSOR;
  // An event of the same kind is left to run on, and the new request is dropped before anything is
  // stopped or flushed.
  if (info.eventStatus == same) {
    RecordLog(0, gsensor ? "Gsensor Event Skip. Event status is Gsensor.\n"
                         : "Manual Event Skip. Event status is Manual.\n");
    return;
  }
  if (InTimelapsePark(info)) RECORD_VVR_EventStop();
  // The call clears the status and hands back the old one. The decision below rests on that value,
  // not on the earlier copy, which may be out of date.
  const int was = RecordSetEventStatus(EVENT_STATUS_NONE);
  const int other = gsensor ? EVENT_STATUS_MANUAL : EVENT_STATUS_GSENSOR;
  // A running motion event, or one of the other high-priority kind, is ended first. For example, a
  // G-sensor request during a manual event clears the status, stops the manual event, flushes and
  // then starts the G-sensor event.
  if (was == EVENT_STATUS_MOTION) {
    RecordLog(0, "Stop - Motion Event is not finished. Motion Event is Stopped.\n");
    RECORD_VVR_EventStop();
  } else if (was == other) {
    RecordLog(0, gsensor ? "Stop - Manual Event is not finished. Manual Event is Stopped.\n"
                         : "Stop - Gsensor Event is not finished. Gsensor Event is Stopped.\n");
    RECORD_VVR_EventStop();
  }
  RECORD_VVR_EventFlush();
  // The second argument is 1 on this path, while the ordinary event handlers pass 0.
  RecordEventStart(same, 1);
}

void EventStop(int32_t) {
  LogName(RECORD_MSG_ID_ROADREC_ENCODING_EVENT_STOP);
  // With no event running, the pipeline is not touched. Otherwise the event is stopped before its
  // status is cleared.
  if (RecordEventStatusNow() == EVENT_STATUS_NONE) return;
  RECORD_VVR_EventStop();
  RecordSetEventStatus(EVENT_STATUS_NONE);
}

// 234 and 235.
void PipChange(int32_t id) {
  int type = 0;
  int position = 0;
  {
    // One lock covers reading the pending values and writing the current ones, so no reader
    // holding the mutex sees a half-changed layout. Only the picture-in-picture part is taken
    // over; other pending settings wait for the next adoption.
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    ROADREC_PIP& to = GetRecordInfo()->pip;
    const ROADREC_PIP& from = GetRecordPendingInfo()->pip;
    to.pipType = from.pipType;
    to.pipPosition = from.pipPosition;
    to.front = from.front;
    for (int k = 0; k < kRearSlots; ++k) to.rear[k] = from.rear[k];
    type = to.pipType;
    position = to.pipPosition;
  }
  RecordLog(0, "record msg : %s(pipType:%d,pipPosition:%d)\n", RecordMsgIdName(id), type, position);
  // Runs after the lock is released and once the new layout is in the current info.
  RecordSetDisplay();
}

void AudioEncoderSet(int32_t) {
  ROADREC_INFO info;
  {
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    ROADREC_INFO* to = GetRecordInfo();
    // Only volume and mute are taken from the pending record. The copy made under the same lock
    // supplies both the log and the encoder, so the two agree.
    to->micVolume = GetRecordPendingInfo()->micVolume;
    to->micMute = GetRecordPendingInfo()->micMute;
    info = *to;
  }
  RecordLog(1, "record msg : %s(volume:%d,mute:%d)\n",
            RecordMsgIdName(RECORD_MSG_ID_ROADREC_ENCODING_AUDIO_ENCODER_SET), info.micVolume, info.micMute);
  RecordSetAudioEncoder(RecordMicWord(info));
}

void LogPlusBanner(int count, const char* line) {
  char pluses[24];
  memset(pluses, '+', static_cast<size_t>(count));
  // The count may be at most 23, because the buffer also holds the terminator; the callers pass 14
  // and 15. The middle line has to bring its own line break.
  pluses[count] = '\0';
  RecordLog(0, "%s\n", pluses);
  RecordLog(0, "%s", line);
  RecordLog(0, "%s\n", pluses);
}

void AutoStartStop(int32_t) {
  LogName(RECORD_MSG_ID_ROADREC_TEST_AUTO_START_STOP);
  int status = 0;
  {
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    ROADREC_INFO* pending = GetRecordPendingInfo();
    *pending = *GetRecordInfo();
    // The start handler adopts the pending record, so it is first filled with the current settings
    // and drive mode. Otherwise the test would start with whatever an earlier request had left
    // there.
    pending->recordMode = 0;
    status = GetRecordInfo()->recordStatus;
  }
  LogPlusBanner(15, "Auto Start/Stop\n");
  // Posted to the queue instead of called, so the start or stop runs as a message of its own after
  // this handler has returned.
  RecordCommand(status == 0 ? RECORD_MSG_ID_ROADREC_ENCODING_START : RECORD_MSG_ID_ROADREC_ENCODING_STOP);
}

void AutoEvent(int32_t) {
  LogName(RECORD_MSG_ID_ROADREC_TEST_AUTO_EVENT);
  char line[32];
  snprintf(line, sizeof line, "Auto Event(%d)\n", g_autoEventStep);
  LogPlusBanner(14, line);
  // The steps run G-sensor, motion, manual, snapshot and then G-sensor again. Step 0 occurs only
  // before the first command; afterwards the cycle is 1, 2, 3, 4 and back to 1.
  switch (g_autoEventStep) {
    case 1:
      RecordEventStart(EVENT_STATUS_MOTION, 0);
      g_autoEventStep = 2;
      break;
    case 2:
      RecordEventStart(EVENT_STATUS_MANUAL, 0);
      g_autoEventStep = 3;
      break;
    case 3:
      RecordSnapshot();
      g_autoEventStep = 4;
      break;
    default:  // 0 and 4
      RecordEventStart(EVENT_STATUS_GSENSOR, 0);
      g_autoEventStep = 1;
      break;
  }
}

void AutoDrivePark(int32_t) {
  LogName(RECORD_MSG_ID_ROADREC_TEST_AUTO_DRIVE_PARK);
  LogPlusBanner(15, "Auto Drive/Park\n");
  // Drive mode 0 asks for the change to park, and any other mode asks for drive. The change itself
  // runs later from the queue.
  RecordCommand(RecordInfoNow().recordMode == 0 ? RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_TO_PARK
                                          : RECORD_MSG_ID_ROADREC_ENCODING_PARK_TO_DRIVE);
}

// 252: the payload is the bridge's copy of the request; a short or missing
// one is refused, the path always ends inside its field.
void FileRemove(const SYSTEM_MESSAGE& m) {
  // The size is tested together with the pointer, because the copy below relies on both.
  if (m.param2 < 1 || !m.payload) {
    RecordLog(-1, "record msg : RECORD_MSG_ID_ROADREC_ENCODING_FILE_REMOVE without a record (size:%d)\n",
              m.param2);
    bbMemFree(m.payload);
    return;
  }
  REMOVE_FILE_INFO record;
  // A payload shorter than the record leaves the remaining fields zero.
  memset(&record, 0, sizeof record);
  // The smaller of the two sizes is copied, so a longer payload cannot run past the record.
  size_t size = static_cast<size_t>(m.param2) < sizeof record ? static_cast<size_t>(m.param2) : sizeof record;
  memcpy(&record, m.payload, size);
  // The handler owns the payload and releases it once copied; everything below uses the local
  // record.
  bbMemFree(m.payload);
  record.path[sizeof record.path - 1] = '\0';
  RecordLog(1, "record msg : RECORD_MSG_ID_ROADREC_ENCODING_FILE_REMOVE:%s\n", record.path);
  RECORD_VVR_RecRemove(record);
}

void WifiLiveChange(int32_t) {
  StreamInfo stream;
  // The message carries no channel. It is read from the shared stream info, so the sender has to
  // update that before posting.
  RecordCopyStreamInfo(&stream);
  RecordLog(1, "record msg : RECORD_MSG_ID_ROADREC_WIFI_LIVE_CHANGE ch(%d)\n", stream.video);
  RECORD_VVR_SetLiveChannel(stream.video);
}

// ---- One function a record message (the id it was posted with) ----

void StartPlain(int32_t) { Start(IPC_MSG_ID_ROADCTL_ENCODING_STARTED); }
void StartDrive(int32_t) { Start(IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_STARTED); }
void StartPark(int32_t) { Start(IPC_MSG_ID_ROADCTL_ENCODING_PARK_STARTED); }

void Stop(int32_t id) {
  ROADREC_INFO info = RecordInfoNow();
  RecordLog(0, "record msg : %s(recordMode:%d,timelapseDrive:%d,timelapsePark:%d)\n", RecordMsgIdName(id),
            info.recordMode, info.timelapse.timelapseDrive, info.timelapse.timelapsePark);
  // The first argument is 1 for a stop that ends the recording, and 0 in the restart handlers,
  // where a start follows.
  RecordStop(1, info.recordMode, info.timelapse);
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_STOPPED);
}

void PowerOffStop(int32_t id) {
  LogName(id);
  RecordLog(-1, "\33[33mrecord recv : RECORD_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP\33[0m\n");
  ROADREC_INFO info = RecordInfoNow();
  // The recording is stopped before the exit message is posted, so the main side does not hear of
  // the exit too early.
  RecordPowerOffStop(info.recordMode, info.timelapse);
  // No stopped report is sent from here. Its id travels as the parameter of the exit message.
  RecordSystemParamCommand(RECORD_MSG_ID_SYSTEM_EXIT, IPC_MSG_ID_ROADCTL_ENCODING_STOPPED);
  // RecordThread tests this flag before each receive, so it leaves after this message and takes no
  // more from the queue.
  recordThreadRun.store(0);
}

void RestartInPlace(int32_t id) {
  ROADREC_INFO info = RecordInfoNow();
  RecordLog(0, "record msg : %s(recordMode:%d,realParkMode:%d,timelapseDrive:%d,timelapsePark:%d)\n",
            RecordMsgIdName(id), info.recordMode, info.realParkMode, info.timelapse.timelapseDrive,
            info.timelapse.timelapsePark);
  // Unlike Restart, this path has no pause, adopts no pending info and does not set up the
  // channels again, so new settings stay pending.
  RecordStop(0, info.recordMode, info.timelapse);
  info = RecordInfoNow();
  if (RecordStart(info.recordMode, info.timelapse, RecordMicWord(info)) > 0)
    RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_RESTARTED);
}


void LiveStop(int32_t id) {
  LogName(id);
  RecordLiveOff();
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_LIVE_STOPPED);
}

// 209 and 210: the change that fits the park's time-lapse setting, then
// its report.
void ModeChange(int32_t id, int (*timelapseChange)(void), int (*motionChange)(void), int32_t doneReport) {
  // The choice rests on the current info, not the pending record, so a time-lapse setting still
  // waiting there has no influence.
  ROADREC_INFO info = RecordInfoNow();
  LogTimelapseLine(id, info);
  if (info.timelapse.timelapsePark)
    timelapseChange();
  else
    motionChange();
  RecordAppIPCCommand(doneReport);
}

void ParkToDrive(int32_t id) {
  ModeChange(id, RecordChangeTimelapseToDrive, RecordChangeMotionToDrive,
             IPC_MSG_ID_ROADCTL_ENCODING_PARK_TO_DRIVE_DONE);
}

void DriveToPark(int32_t id) {
  ModeChange(id, RecordChangeDriveToTimelapse, RecordChangeDriveToMotion,
             IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_TO_PARK_DONE);
}

void ParkSaveStart(int32_t id) {
  ROADREC_INFO info = RecordInfoNow();
  LogTimelapseLine(id, info);
  // Without time-lapse parking the message is logged and nothing else happens.
  if (info.timelapse.timelapsePark) RECORD_VVR_TimelapseSaveStart();
}

void DriveRestart(int32_t id) { Restart(id, IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_RESTARTED); }
void ParkRestart(int32_t id) { Restart(id, IPC_MSG_ID_ROADCTL_ENCODING_PARK_RESTARTED); }

void ClockChange(int32_t id) {
  LogName(id);
  // One handler serves both clock messages: up passes 1 and down passes 0.
  RECORD_VVR_ClockChange(id == RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_UP ? 1 : 0);
}

void ParkTimelapseLoopStop(int32_t id) {
  LogName(id);
  RecordLog(0, "RecordSetParkTimelapseLoopRecord : %s\n", "DISABLE");
  RECORD_VVR_SetParkTimelapseLoopRecord(0);
}

// Drive mode, ready (not recording).
void SetDriveReady() {
  // Both fields change in a single edit. AutoStartStop treats any status other than 0 as something
  // to stop, so after this it would post a stop.
  RecordEditInfo([](ROADREC_INFO& i) {
    i.recordMode = 0;
    i.recordStatus = 1;
  });
}

void DriveRecordToReady(int32_t id) {
  LogName(id);
  // The pipeline is stopped before the shared state says ready.
  RECORD_VVR_Drive_Stop();
  SetDriveReady();
  RecordSetSnapshotStatus(0);
}

void DriveReadyToRecord(int32_t id) {
  LogName(id);
  RECORD_VVR_Drive_Start();
  // Writes the same mode and status as the way back to ready. This direction also clears the event
  // status, so no old event is carried into the new recording.
  SetDriveReady();
  RecordSetEventStatus(EVENT_STATUS_NONE);
  RecordSetSnapshotStatus(0);
}

// Accepted and logged; nothing else to do in this configuration.
void LogOnly(int32_t id) { LogName(id); }

void Gsensor(int32_t id) { Event(id, EVENT_STATUS_GSENSOR); }
void Manual(int32_t id) { Event(id, EVENT_STATUS_MANUAL); }

void Motion(int32_t id) {
  LogName(id);
  // Motion does not end a running park segment first, as Event does for the G-sensor and manual
  // kinds.
  RECORD_VVR_EventFlush();
  RecordEventStart(EVENT_STATUS_MOTION, 0);
}

void Snapshot(int32_t id) {
  LogName(id);
  RecordSnapshot();
}

void HighPriorityGsensor(int32_t id) { HighPriorityEvent(id, EVENT_STATUS_GSENSOR); }
void HighPriorityManual(int32_t id) { HighPriorityEvent(id, EVENT_STATUS_MANUAL); }

void TimelapseNextFile(int32_t id) {
  LogName(id);
  RecordTimelapseNextFile();
}


void ParkEventIsAi(int32_t id) {
  LogName(id);
  // The mark applies only to parking, so in other modes the message is just logged.
  if (RecordInfoNow().recordMode == 1) RECORD_VVR_RecParkEvtTypeIsAI();
}

void LiveDisplay(int32_t id) {
  LogName(id);
  // Serves both display messages: stop passes 1 and start passes 0.
  RecordLiveDisplayStop(id == RECORD_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_STOP ? 1 : 0);
}


void AdasScale(int32_t id) {
  LogName(id);
  // The id itself is handed on, as it is the only thing that tells the two scale messages apart.
  RecordSetAdasScale(id);
}

void AdasStartStop(int32_t id) {
  LogName(id);
  // Five messages share this handler, and the receiver tells them apart by the id.
  RecordSetAdasStartStop(id);
}

void SdIndexFull(int32_t) {
  RecordLog(0, "record msg : RECORD_MSG_ID_ROADREC_SD_INDEX_FULL\n");
  // Passes a message from inside the recorder on to the controller; the recording state is not
  // changed here.
  RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_SD_FILE_INDEX_FULL);
}


void SessionReset(int32_t id) {
  LogName(id);
  RECORD_NET_StreamReset();
}

// Ties a message id to its handler. The handler receives the id, so one function can serve several
// messages. A new message needs an entry in the table below, or it is logged as unknown.
struct Route {
  int32_t recordId;
  void (*run)(int32_t id);
};

// 252 (the file removal, the only message with a payload) is handled before
// the table; 223, 224, 236 and ids outside 201-255 are logged as unknown.
constexpr Route kRoutes[] = {
    {RECORD_MSG_ID_ROADREC_ENCODING_START, StartPlain},
    {RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_START, StartDrive},
    {RECORD_MSG_ID_ROADREC_ENCODING_PARK_START, StartPark},
    {RECORD_MSG_ID_ROADREC_ENCODING_STOP, Stop},
    {RECORD_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP, PowerOffStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_RESTART, RestartInPlace},
    {RECORD_MSG_ID_ROADREC_ENCODING_LIVE_START, LiveStart},
    {RECORD_MSG_ID_ROADREC_ENCODING_LIVE_STOP, LiveStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_PARK_TO_DRIVE, ParkToDrive},
    {RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_TO_PARK, DriveToPark},
    {RECORD_MSG_ID_ROADREC_ENCODING_PARK_SAVE_START, ParkSaveStart},
    {RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_RESTART, DriveRestart},
    {RECORD_MSG_ID_ROADREC_ENCODING_PARK_RESTART, ParkRestart},
    {RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_UP, ClockChange},
    {RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_DOWN, ClockChange},
    {RECORD_MSG_ID_ROADREC_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP, ParkTimelapseLoopStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_RECORD_TO_READY, DriveRecordToReady},
    {RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_READY_TO_RECORD, DriveReadyToRecord},
    {RECORD_MSG_ID_ROADREC_ENCODING_MOTION_RECORD_TO_READY, LogOnly},
    {RECORD_MSG_ID_ROADREC_ENCODING_MOTION_READY_TO_RECORD, LogOnly},
    {RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_RECORD_TO_READY, LogOnly},
    {RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_READY_TO_RECORD, LogOnly},
    {RECORD_MSG_ID_ROADREC_ENCODING_PREVIEW_ON, LogOnly},
    {RECORD_MSG_ID_ROADREC_ENCODING_PREVIEW_OFF, LogOnly},
    {RECORD_MSG_ID_ROADREC_ENCODING_GSENSOR, Gsensor},
    {RECORD_MSG_ID_ROADREC_ENCODING_MANUAL, Manual},
    {RECORD_MSG_ID_ROADREC_ENCODING_MOTION, Motion},
    {RECORD_MSG_ID_ROADREC_ENCODING_SNAPSHOT, Snapshot},
    {RECORD_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_GSENSOR, HighPriorityGsensor},
    {RECORD_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_MANUAL, HighPriorityManual},
    {RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_NEXT_FILE, TimelapseNextFile},
    {RECORD_MSG_ID_ROADREC_ENCODING_EVENT_STOP, EventStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_PARKEVTAI, ParkEventIsAi},
    {RECORD_MSG_ID_ROADREC_ENCODING_PIP_TYPE_CHANGE, PipChange},
    {RECORD_MSG_ID_ROADREC_ENCODING_PIP_POSITION_CHANGE, PipChange},
    {RECORD_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_STOP, LiveDisplay},
    {RECORD_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START, LiveDisplay},
    {RECORD_MSG_ID_ROADREC_ENCODING_AUDIO_ENCODER_SET, AudioEncoderSet},
    {RECORD_MSG_ID_ROADREC_TEST_AUTO_START_STOP, AutoStartStop},
    {RECORD_MSG_ID_ROADREC_TEST_AUTO_EVENT, AutoEvent},
    {RECORD_MSG_ID_ROADREC_TEST_AUTO_DRIVE_PARK, AutoDrivePark},
    {RECORD_MSG_ID_ROADREC_ENCODING_LDWS_SCALE, AdasScale},
    {RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_SCALE, AdasScale},
    {RECORD_MSG_ID_ROADREC_ENCODING_LDWS_START, AdasStartStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_LDWS_STOP, AdasStartStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_START, AdasStartStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_STOP, AdasStartStop},
    {RECORD_MSG_ID_ROADREC_ENCODING_ADAS_STOP, AdasStartStop},
    {RECORD_MSG_ID_ROADREC_SD_INDEX_FULL, SdIndexFull},
    {RECORD_MSG_ID_ROADREC_WIFI_LIVE_CHANGE, WifiLiveChange},
    {RECORD_MSG_ID_ROADREC_NETWORK_SESSION_RESET, SessionReset},
};

// Searches the table from the top, so the first entry would win if an id were listed twice. The
// result points into the constant table and needs no release.
const Route* RouteOf(int32_t id) {
  for (const Route& route : kRoutes)
    if (route.recordId == id) return &route;
  return nullptr;
}

}  // namespace

void* RecordThread(void*) {
  RecordLog(0, "run Record Ui Thread\n");
  // The flag is looked at between messages, so a command that has begun runs to its end.
  while (recordThreadRun.load() == 1) {
    SYSTEM_MESSAGE m;
    // An empty queue and a failed receive are treated alike: the thread sleeps for one poll
    // interval and then tests the run flag again, so a stop request is noticed without a new
    // message.
    if (SystemMessageReceive(&m, RECORD_MSG_TYPE_RECORD, 1) <= 0) {
      usleep(kRecordThreadPollMs * 1000);
      continue;
    }
    {
      // Taken only once a message is there and released after it, so the other thread can get in
      // while this one sleeps or receives.
      std::lock_guard<std::mutex> guard(RecordPipelineMutex());  // apart from the test thread's calls
      RecordThreadDispatch(m);
    }
  }
  RecordLog(0, "stop Record Ui Thread\n");
  return nullptr;
}

void RecordThreadDispatch(const SYSTEM_MESSAGE& m) {
  const int32_t id = m.id;
  // Has to be tested before the release below, because FileRemove still reads the payload and
  // frees it itself.
  if (id == RECORD_MSG_ID_ROADREC_ENCODING_FILE_REMOVE) {
    FileRemove(m);
    return;
  }
  // Only 252 carries a payload; any other is dropped here.
  bbMemFree(m.payload);
  // Handlers get the id alone, so any settings a command needs must be in the shared or pending
  // records before it is posted.
  if (const Route* route = RouteOf(id)) {
    route->run(id);
    return;
  }
  // An unknown id is logged and gets no report, so its sender hears nothing back.
  RecordLog(-1, "Ui msg : Unknown msg : %ld\n", static_cast<long>(id));
}
