// The thread that reads queue 4000: each message becomes a record message for
// the record thread or is handled at once.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"
#include "roadrec/record_seams.h"

namespace {

// usleep counts in microseconds, so the poll period in milliseconds is scaled by 1000.
constexpr int kIpcPollSleepUs = kIpcPollMs * 1000;

// How a message is handled, apart from which message it is. Many rows of kTable share one value,
// so a new message that only needs posting takes a row and no new case in RecordIpcDispatch.
enum class Action {
  kPost,        // post the record message
  kPostQuiet,   // post without a log line
  kStart,       // copy the record, stamp the version, post
  kRestart,     // copy the record, post
  kPip,         // take the picture-in-picture fields, post
  kAudio,       // take the microphone bytes, post
  kUserData,
  kOffReason,
  kIspUpdated,
  kFileRemove,
  kStreamChange,
  kStreamInfo,
  kVodStart,
  kVodTrack,
  kBookmark,
  kSessionReset,
  kTimer,
  kAutoChange,
  kAudioDump,
};

// One row of the dispatch table. The level is used by LogName and by the handlers that are given
// the entry; the others log at levels written in their own code.
struct Entry {
  int32_t ipcId;
  int32_t recordId;  // 0 when nothing is posted
  int level;         // of the "ipc msg : " line
  Action action;
};

// Find takes the first row whose ipcId matches, so an id belongs here once. A row with recordId 0
// must have an action that never calls RecordCommand with it. The two ids need not share a name:
// STRM_TYPE_CHANGE is posted as WIFI_LIVE_CHANGE. ENCODING_RESTART is a plain kPost and leaves the
// pending record as it is, while DRIVE_RESTART and PARK_RESTART replace it with the one they
// carry.
constexpr Entry kTable[] = {
    {IPC_MSG_ID_ROADREC_ENCODING_START, RECORD_MSG_ID_ROADREC_ENCODING_START, 2, Action::kStart},
    {IPC_MSG_ID_ROADREC_ENCODING_STOP, RECORD_MSG_ID_ROADREC_ENCODING_STOP, 1, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_DRIVE_START, RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_START, 1, Action::kStart},
    {IPC_MSG_ID_ROADREC_ENCODING_PARK_START, RECORD_MSG_ID_ROADREC_ENCODING_PARK_START, 1, Action::kStart},
    {IPC_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP, RECORD_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP, 1, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_RESTART, RECORD_MSG_ID_ROADREC_ENCODING_RESTART, 1, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_LIVE_START, RECORD_MSG_ID_ROADREC_ENCODING_LIVE_START, 2, Action::kStart},
    {IPC_MSG_ID_ROADREC_ENCODING_LIVE_STOP, RECORD_MSG_ID_ROADREC_ENCODING_LIVE_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_PARK_TO_DRIVE, RECORD_MSG_ID_ROADREC_ENCODING_PARK_TO_DRIVE, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_DRIVE_TO_PARK, RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_TO_PARK, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_DRIVE_TO_PARK_SAVE_START, RECORD_MSG_ID_ROADREC_ENCODING_PARK_SAVE_START, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_DRIVE_RESTART, RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_RESTART, 2,
     Action::kRestart},
    {IPC_MSG_ID_ROADREC_ENCODING_PARK_RESTART, RECORD_MSG_ID_ROADREC_ENCODING_PARK_RESTART, 2, Action::kRestart},
    {IPC_MSG_ID_ROADREC_ENCODING_CLOCK_UP, RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_UP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_CLOCK_DOWN, RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_DOWN, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP,
     RECORD_MSG_ID_ROADREC_ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_DRIVE_RECORD_TO_READY, RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_RECORD_TO_READY, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_DRIVE_READY_TO_RECORD, RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_READY_TO_RECORD, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_MOTION_RECORD_TO_READY, RECORD_MSG_ID_ROADREC_ENCODING_MOTION_RECORD_TO_READY,
     2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_MOTION_READY_TO_RECORD, RECORD_MSG_ID_ROADREC_ENCODING_MOTION_READY_TO_RECORD,
     2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_TIMELAPSE_RECORD_TO_READY,
     RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_RECORD_TO_READY, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_TIMELAPSE_READY_TO_RECORD,
     RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_READY_TO_RECORD, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_NO_ENCODING_LIVE_START, RECORD_MSG_ID_ROADREC_NO_ENCODING_LIVE_START, 2,
     Action::kRestart},
    {IPC_MSG_ID_ROADREC_NO_ENCODING_LIVE_STOP, RECORD_MSG_ID_ROADREC_NO_ENCODING_LIVE_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_GSENSOR, RECORD_MSG_ID_ROADREC_ENCODING_GSENSOR, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_MANUAL, RECORD_MSG_ID_ROADREC_ENCODING_MANUAL, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_MOTION, RECORD_MSG_ID_ROADREC_ENCODING_MOTION, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_SNAPSHOT, RECORD_MSG_ID_ROADREC_ENCODING_SNAPSHOT, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_GSENSOR, RECORD_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_GSENSOR, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_MANUAL, RECORD_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_MANUAL, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_EVENT_STOP, RECORD_MSG_ID_ROADREC_ENCODING_EVENT_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_PARKEVTAI, RECORD_MSG_ID_ROADREC_ENCODING_PARKEVTAI, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_PIP_TYPE_CHANGE, RECORD_MSG_ID_ROADREC_ENCODING_PIP_TYPE_CHANGE, 2, Action::kPip},
    {IPC_MSG_ID_ROADREC_ENCODING_PIP_POSITION_CHANGE, RECORD_MSG_ID_ROADREC_ENCODING_PIP_POSITION_CHANGE, 2,
     Action::kPip},
    {IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_STOP, RECORD_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_STOP, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START, RECORD_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START, 2,
     Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_AUDIO_ENCODER_SET, RECORD_MSG_ID_ROADREC_ENCODING_AUDIO_ENCODER_SET, 2,
     Action::kAudio},
    {IPC_MSG_ID_ROADREC_ENCODING_PREVIEW_ON, RECORD_MSG_ID_ROADREC_ENCODING_PREVIEW_ON, 2, Action::kPostQuiet},
    {IPC_MSG_ID_ROADREC_ENCODING_PREVIEW_OFF, RECORD_MSG_ID_ROADREC_ENCODING_PREVIEW_OFF, 2, Action::kPostQuiet},
    {IPC_MSG_ID_ROADREC_ENCODING_USERDATA_UPDATE, 0, 4, Action::kUserData},
    {IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE, 0, 2, Action::kOffReason},
    {IPC_MSG_ID_ROADREC_ENCODING_LDWS_SCALE, RECORD_MSG_ID_ROADREC_ENCODING_LDWS_SCALE, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_STOPNGO_SCALE, RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_SCALE, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_LDWS_START, RECORD_MSG_ID_ROADREC_ENCODING_LDWS_START, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_LDWS_STOP, RECORD_MSG_ID_ROADREC_ENCODING_LDWS_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_STOPNGO_START, RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_START, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_STOPNGO_STOP, RECORD_MSG_ID_ROADREC_ENCODING_STOPNGO_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_ADAS_STOP, RECORD_MSG_ID_ROADREC_ENCODING_ADAS_STOP, 2, Action::kPost},
    {IPC_MSG_ID_ROADREC_ENCODING_ISP_UPDATED, 0, 2, Action::kIspUpdated},
    {IPC_MSG_ID_ROADREC_ENCODING_FILE_REMOVE, RECORD_MSG_ID_ROADREC_ENCODING_FILE_REMOVE, 0, Action::kFileRemove},
    {IPC_MSG_ID_ROADREC_ENCODING_STRM_TYPE_CHANGE, RECORD_MSG_ID_ROADREC_WIFI_LIVE_CHANGE, 2,
     Action::kStreamChange},
    {IPC_MSG_ID_ROADREC_NETWORK_STREAM_INFO, 0, 0, Action::kStreamInfo},
    {IPC_MSG_ID_ROADREC_NETWORK_VOD_START, 0, 0, Action::kVodStart},
    {IPC_MSG_ID_ROADREC_NETWORK_VOD_CHANGEVTRACK, 0, 0, Action::kVodTrack},
    {IPC_MSG_ID_ROADREC_NETWORK_BOOKMARK, 0, 0, Action::kBookmark},
    {IPC_MSG_ID_ROADREC_NETWORK_SESSION_RESET, RECORD_MSG_ID_ROADREC_NETWORK_SESSION_RESET, 0,
     Action::kSessionReset},
    {IPC_MSG_ID_ROADREC_TIMER, 0, 4, Action::kTimer},
    {IPC_MSG_ID_ROADREC_TEST_AUTO_REC_CHANGE, 0, 0, Action::kAutoChange},
    {IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP, 0, 2, Action::kAudioDump},
};

// A linear search, giving a pointer into the constant table that stays valid for the whole run, or
// null for an id without a row.
const Entry* Find(int32_t id) {
  for (const Entry& e : kTable)
    if (e.ipcId == id) return &e;
  return nullptr;
}

// Atomic because the thread's loop reads it without g_threadLock, while start and stop write it
// under that lock.
std::atomic<int> g_ipcThreadRun{0};
std::mutex g_threadLock;
// Tells whether g_thread holds a thread that still has to be joined; g_thread means nothing while
// this is false. Both are touched only under g_threadLock.
bool g_threadMade = false;
pthread_t g_thread;

// The auto-change script buffer, allocated at the first 4062.
AUTO_REC_CHANGE_SCRIPT* g_script = nullptr;

// The carried ROADREC_INFO: as received, the rest zero, cut to its size.
ROADREC_INFO CarriedInfo(const IPC_MESSAGE& m) {
  ROADREC_INFO info;
  IpcGetRecord(m, &info);
  return info;
}

void LogName(const Entry& e) { RecordLog(e.level, "ipc msg : %s\n", IpcMsgIdName(e.ipcId)); }

// Replaces the whole pending record with the carried one, unlike TakePip and TakeAudio, which
// merge a few fields. The version is stamped on the local copy, before the record is handed over.
void TakeStart(const IPC_MESSAGE& m, bool stamp) {
  ROADREC_INFO info = CarriedInfo(m);
  if (stamp) RecordStampVersion(&info);
  RecordSetPendingInfo(info);
}

void TakePip(const Entry& e, const IPC_MESSAGE& m) {
  ROADREC_INFO carried = CarriedInfo(m);
  {
    // Only the picture-in-picture fields are merged into the pending record, so its other settings
    // survive. The lock covers just the copying; the log line below uses the carried values and
    // needs no lock.
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    ROADREC_PIP& pip = GetRecordPendingInfo()->pip;
    pip.pipType = carried.pip.pipType;
    pip.pipPosition = carried.pip.pipPosition;
    pip.front = carried.pip.front;
    for (int i = 0; i < kRearSlots; ++i) pip.rear[i] = carried.pip.rear[i];
  }
  RecordLog(e.level, "ipc msg : %s(pipType:%d,pipPosition:%d)\n", IpcMsgIdName(e.ipcId), carried.pip.pipType,
            carried.pip.pipPosition);
}

void TakeAudio(const Entry& e, const IPC_MESSAGE& m) {
  ROADREC_INFO carried = CarriedInfo(m);
  {
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    ROADREC_INFO* pending = GetRecordPendingInfo();
    // Volume and mute change together under the lock, so a reader that takes it never sees a new
    // volume with the old mute state. The rest of the pending record stays as it was.
    pending->micVolume = carried.micVolume;
    pending->micMute = carried.micMute;
  }
  RecordLog(e.level, "ipc msg : %s(volume:%d,mute:%d)\n", IpcMsgIdName(e.ipcId), carried.micVolume,
            carried.micMute);
}

// Looks at the current record, not the pending one, so a switch that has only arrived in a pending
// record does not count yet. The lock is released on return, before the callers go on to store a
// sample.
bool UserDataEnabled() {
  std::lock_guard<std::mutex> guard(RecordInfoMutex());
  return GetRecordInfo()->userDataEnable != 0;
}

void UserData(const IPC_MESSAGE& m) {
  RecordLog(4, "ipc msg : IPC_MSG_ID_ROADREC_ENCODING_USERDATA_UPDATE(%d)\n", m.size);
  if (!UserDataEnabled()) {
    RecordLog(4, "User Data received. but it's disable.\n");
    return;
  }
  UserDataRecord record;
  IpcGetRecord(m, &record);
  // The sample goes two ways: into the stored user-data record and straight to the pipeline.
  // Nothing is posted to the record thread. RecordTimerWork feeds its zero sample through the same
  // two calls.
  RecordSetUserData(record);
  RECORD_VVR_PutUserData(&record);
}

void OffReason(const Entry& e, const IPC_MESSAGE& m) {
  ROADREC_INFO carried = CarriedInfo(m);
  {
    std::lock_guard<std::mutex> guard(RecordInfoMutex());
    // The current and the pending record get the reason under one lock, so no reader that takes
    // the lock finds only one of them updated. No command follows, as the row's recordId is 0.
    GetRecordInfo()->offReason = carried.offReason;
    GetRecordPendingInfo()->offReason = carried.offReason;
  }
  RecordLog(e.level, "ipc msg : %s(reason:%d)\n", IpcMsgIdName(e.ipcId), carried.offReason);
}

void FileRemove(const Entry& e, const IPC_MESSAGE& m) {
  REMOVE_FILE_INFO record;
  IpcGetRecord(m, &record);
  RecordLog(e.level, "Record ipc msg : IPC_MSG_ID_ROADREC_ENCODING_FILE_REMOVE:%s\n",
            FieldText(record.path).c_str());
  // The file's record travels with the command itself rather than through a shared pending slot,
  // so a second removal does not overwrite the first one here.
  RecordFileRemoveCommand(e.recordId, record);
}

// Stores the carried stream record for the other users and also returns it, so that the caller can
// log or forward the same values without reading the shared copy again.
StreamInfo TakeStream(const IPC_MESSAGE& m) {
  StreamInfo info;
  IpcGetRecord(m, &info);
  RecordSetStreamInfo(info);
  return info;
}

void StreamInfoMessage(const IPC_MESSAGE& m) {
  RecordLog(0, "Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_STREAM_INFO\n");
  StreamInfo info = TakeStream(m);
  RecordLog(0, "ip:%s, port:%d, mount:%s, video:%d\n", FieldText(info.ip).c_str(), info.port,
            FieldText(info.mount).c_str(), info.video);
}

// Stores the stream record like StreamInfoMessage, then passes the same record on to the streamer.
// The record thread is not involved.
void VodStart(const IPC_MESSAGE& m) {
  RecordLog(0, "Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_VOD_START\n");
  StreamInfo info = TakeStream(m);
  RecordIPCStreamingCommand(IPC_MSG_TYPE_STREAMER, IPC_MSG_ID_STREAMER_STARTVOD, sizeof info, &info);
}

void VodTrack(const IPC_MESSAGE& m) {
  RecordLog(0, "Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_VOD_CHANGEVTRACK\n");
  int32_t track = IpcGetInt(m, 0);
  // The track number is only forwarded to the streamer; the stream record stored earlier is not
  // changed by it.
  RecordIPCStreamingCommand(IPC_MSG_TYPE_STREAMER, IPC_MSG_ID_STREAMER_CHANGEVODTRACK, sizeof track, &track);
}

void AutoChange(const IPC_MESSAGE& m) {
  if (!g_script) g_script = static_cast<AUTO_REC_CHANGE_SCRIPT*>(bbMemAlloc(sizeof *g_script));
  IpcGetRecord(m, g_script);
  RECORD_AUTO_SCRIPT script;
  // A refused script ends here, with the reason already logged by the parser, and a test that is
  // running goes on.
  if (RecordAutoScriptParse(*g_script, &script) <= 0) return;
  // The local script may go out of scope after this call, because the test thread is started with
  // its own copy. If a script runs already, the new one is logged and dropped.
  RecordAutoChangeStart(script);
}

void AudioDump(const Entry& e, const IPC_MESSAGE& m) {
  RecordLog(e.level, "Record ipc msg : IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP\n");
  // A payload larger than the name buffer is refused as a whole instead of being cut, since a
  // shortened path would name another file.
  if (m.size > kRecordAudioDumpNameSize) {
    RecordLog(-1, "IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP: %d is wrong???\n", m.size);
    return;
  }
  char name[kRecordAudioDumpNameSize];
  memset(name, 0, sizeof name);
  IpcGetText(m, name, sizeof name);
  RecordLog(0, "Record ipc msg : IPC_MSG_ID_ROADREC_TEST_AUDIO_DUMP [%s]\n", name);
  RECORD_VVR_AudioDump(name, RecordDumpAudioCallback);
}

}  // namespace

// The time between two samples for a rate per second, in whole milliseconds: 10 gives 100 and 30
// gives 33, as the division drops the rest. A rate of 0 or less gives 0, and so does one above
// 1000.
int RecordUserDataPeriodMs(int rate) { return rate > 0 ? 1000 / rate : 0; }

// Runs on the IPC thread for each message received. The id selects a table row and the row's
// action decides what follows: a command for the record thread, work done at once, or both. Work
// done here holds up the messages behind it. An id without a row is logged and dropped.
void RecordIpcDispatch(const IPC_MESSAGE& m) {
  const Entry* found = Find(m.id);
  if (!found) {
    RecordLog(-1, "Record ipc msg : Unknown msg : %ld\n", static_cast<long>(m.id));
    return;
  }
  const Entry& e = *found;
  switch (e.action) {
    case Action::kPost:
      LogName(e);
      RecordCommand(e.recordId);
      break;
    case Action::kPostQuiet:
      RecordCommand(e.recordId);
      break;
    case Action::kStart:
    case Action::kRestart:
      LogName(e);
      // The record first, so the record thread finds it when it runs the command.
      TakeStart(m, e.action == Action::kStart);
      RecordCommand(e.recordId);
      break;
    // As with the start messages, the fields are stored before the command is posted, so the
    // record thread finds the new values when it gets to it. The kAudio case keeps the same order.
    case Action::kPip:
      TakePip(e, m);
      RecordCommand(e.recordId);
      break;
    case Action::kAudio:
      TakeAudio(e, m);
      RecordCommand(e.recordId);
      break;
    case Action::kUserData:
      UserData(m);
      break;
    case Action::kOffReason:
      OffReason(e, m);
      break;
    // Handled on this thread with no record command.
    case Action::kIspUpdated:
      LogName(e);
      Record_isp_tuning_ver_reload(0);
      break;
    case Action::kFileRemove:
      FileRemove(e, m);
      break;
    case Action::kStreamChange:
      LogName(e);
      // The stream record has to be stored before the command goes out, or the record thread could
      // run the change with the previous stream.
      TakeStream(m);
      RecordCommand(e.recordId);
      break;
    case Action::kStreamInfo:
      StreamInfoMessage(m);
      break;
    case Action::kVodStart:
      VodStart(m);
      break;
    case Action::kVodTrack:
      VodTrack(m);
      break;
    // Accepted without any work or log line; the table row keeps the message from being reported
    // as unknown.
    case Action::kBookmark:
      break;
    case Action::kSessionReset:
      RecordLog(0, "Record ipc msg : IPC_MSG_ID_ROADREC_NETWORK_SESSION_RESET\n");
      RecordCommand(e.recordId);
      break;
    case Action::kTimer:
      LogName(e);
      RecordTimerWork(IpcGetInt(m, 0));
      break;
    case Action::kAutoChange:
      AutoChange(m);
      break;
    case Action::kAudioDump:
      AudioDump(e, m);
      break;
  }
}

// Does no work itself: it puts the timer's id into this process's own queue. The message comes
// back through the kTimer row to RecordTimerWork, so timer work runs on the IPC thread, one item
// at a time with the other messages, and not in the timer's context.
void RecordTimerCallback(int timerId) {
  RecordLog(4, "IPC_MSG_TYPE_ROADREC - IPC_MSG_ID_ROADREC_TIMER : %d\n", timerId);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_TIMER);
  IpcPutInt(&m, timerId);
  IPCMessageSend(m);
}

// The second half of a timer's path, reached through RecordIpcDispatch. An id without a case is
// logged and otherwise ignored.
void RecordTimerWork(int32_t timerId) {
  switch (timerId) {
    case kRecordTimerUserData:
      if (UserDataEnabled()) {
        // The timer carries no data, so an all-zero record stands in for a received one. It passes
        // the same enable check and the same two calls as in UserData.
        UserDataRecord zero;
        memset(&zero, 0, sizeof zero);
        RecordSetUserData(zero);
        RECORD_VVR_PutUserData(&zero);
      } else {
        RecordLog(4, "User Data received. but it's disable.\n");
      }
      break;
    case kRecordTimerAlive:
      RecordLog(4, "Record Process is alive.\n");
      // Sent upward directly from this thread, without passing through the record thread.
      RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_ALIVE);
      break;
    case kRecordTimerAutoStartStop:
      // The three test timers only post a command, so the start, stop and event work itself is
      // left to the record thread.
      RecordCommand(RECORD_MSG_ID_ROADREC_TEST_AUTO_START_STOP);
      break;
    case kRecordTimerAutoEvent:
      RecordCommand(RECORD_MSG_ID_ROADREC_TEST_AUTO_EVENT);
      break;
    case kRecordTimerAutoDrivePark:
      RecordCommand(RECORD_MSG_ID_ROADREC_TEST_AUTO_DRIVE_PARK);
      break;
    // No disk work is done here despite the timer's name: the case logs a line and sends the run
    // update upward.
    case kRecordTimerDiskManager:
      RecordLog(0, "Record run. it's not dead\n");
      RecordAppIPCCommand(IPC_MSG_ID_ROADCTL_ENCODING_RUN_UPDATE);
      break;
    default:
      RecordLog(-1, "Record ipc TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timerId));
      break;
  }
}

// Throws away whatever waits in the queue for this message type, logging each message instead of
// dispatching it, until a receive brings nothing. It takes from the same queue as the IPC thread,
// so with that thread running the two would share out the messages between them.
void RecordClearIPCMsg(void) {
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADREC, 1) > 0)
    RecordLog(-1, "[IPC MSG Clear] type:%d, id:%d, size:%d\n", m.type, m.id, m.size);
}

// Sleeps only when a receive brings nothing or fails, so a burst of messages is worked off without
// pauses. The run flag is looked at between messages: after a stop the message in hand is still
// finished, and those behind it stay in the queue.
void* IPCRecordInterfaceThread(void*) {
  RecordLog(0, "run IPC Record Thread\n");
  while (g_ipcThreadRun.load() == 1) {
    IPC_MESSAGE m;
    if (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADREC, 1) <= 0) {
      usleep(kIpcPollSleepUs);
      continue;
    }
    RecordIpcDispatch(m);
  }
  RecordLog(0, "stop IPC Record Thread\n");
  return nullptr;
}

// May be called again while the thread exists: the call then starts nothing, gives the same thread
// id and returns 0. tid may be null. A failure returns pthread_create's error number and leaves
// *tid untouched.
int RecordIpcThreadStart(unsigned long* tid) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  if (g_threadMade) {
    if (tid) *tid = static_cast<unsigned long>(g_thread);
    return 0;
  }
  // Must be set before the thread is created, because the loop tests the flag first and a thread
  // that found 0 would end at once.
  g_ipcThreadRun.store(1);
  int error = pthread_create(&g_thread, nullptr, IPCRecordInterfaceThread, nullptr);
  if (error != 0) {
    // Taken back, so that the flag does not claim a running thread when none was made.
    g_ipcThreadRun.store(0);
    return error;
  }
  // Linux allows 15 characters plus the NUL for a thread name; a longer one is rejected and the
  // thread keeps its old name.
  pthread_setname_np(g_thread, "rec-ipc");
  g_threadMade = true;
  if (tid) *tid = static_cast<unsigned long>(g_thread);
  return 0;
}

// Returns 1 when a thread was joined and 0 when there was none. It must not be called on the IPC
// thread, which cannot join itself.
int RecordIpcThreadStop(void) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  g_ipcThreadRun.store(0);
  if (!g_threadMade) return 0;
  usleep(1000);
  // g_threadLock is held while waiting for the thread to end, so a message handler must never take
  // it, not even through RecordIpcThreadRunning: each side would wait for the other.
  pthread_join(g_thread, nullptr);
  g_threadMade = false;
  return 1;
}

bool RecordIpcThreadRunning(void) {
  std::lock_guard<std::mutex> guard(g_threadLock);
  // True from a successful start until the join is done, so it stays true while a stop is still
  // waiting to finish.
  return g_threadMade;
}

// Handed to the pipeline with the dump's name in AudioDump. It only logs, in yellow through the
// terminal escape codes, and a null name is printed as empty text.
void RecordDumpAudioCallback(const char* fileName) {
  RecordLog(0, "\033[33m%s (done: %s)\033[0m\n", "RecordDumpAudioCallback", fileName ? fileName : "");
}

// Checks a received script and copies it into *out. Returns 1 when it is taken and 0 when it is
// refused, in which case *out is not touched.
int RecordAutoScriptParse(const AUTO_REC_CHANGE_SCRIPT& raw, RECORD_AUTO_SCRIPT* out) {
  // The upper bound keeps the copy loop and the test thread inside the steps array; the lower one
  // asks for two steps, so that there is something to change between.
  if (raw.count < 2 || raw.count > kAutoRecStepMax) {
    RecordLog(-1, "AUTO-REC-CHANGE : script refused, count %d is not 2 to %d\n", raw.count, kAutoRecStepMax);
    return 0;
  }
  // The index is the step the test starts with, and the thread uses it unchecked. With a count of
  // 3, the values 0 to 2 pass.
  if (raw.index < 0 || raw.index >= raw.count) {
    RecordLog(-1, "AUTO-REC-CHANGE : script refused, index %d is not 0 to %d\n", raw.index, raw.count - 1);
    return 0;
  }
  // Act compares the names with strcmp, so they need an end: the copy below takes only the text,
  // and the zeros written here follow it. Steps beyond count stay zero as well.
  memset(out, 0, sizeof *out);
  out->count = raw.count;
  out->index = raw.index;
  for (int i = 0; i < raw.count; ++i) {
    // A received name may fill its field without a NUL, so strnlen keeps the length within the
    // field.
    memcpy(out->steps[i].name, raw.steps[i].name, strnlen(raw.steps[i].name, kAutoRecNameSize));
    out->steps[i].seconds = raw.steps[i].seconds;
  }
  return 1;
}
