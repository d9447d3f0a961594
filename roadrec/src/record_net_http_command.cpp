// The phone's command endpoints: recording start and stop, reboot, format and
// settings reset, live view and recorded-file streaming, uploads, the volume
// test and the signal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "board/board_file.h"
#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "record_net_internal.h"
#include "roadrec/record_log.h"
#include "roadrec/record_net.h"

using namespace recnet;

namespace {

constexpr int kPollUs = 100 * 1000;
constexpr int kFileListPolls = 100;    // 10 s
// Tied to kPollUs: 10 polls of 100 ms make one second, so the two must change together.
constexpr int kLiveReadyPollsPerSecond = 10;

int Refuse(const char* line) {
  RecordLog(-1, "%s", line);
  return -1;
}

// Sends one int32 and does not wait, unlike WaitedPostInt.
int Post(int id, int32_t param) { return RECORD_NET_AppPost(id, sizeof param, &param); }

int RecordStart(int param) {
  // Gives a busy file list up to 10 s to finish, then goes on even if it is still busy.
  for (int i = 0; i < kFileListPolls && g_fileListBusy.load(); ++i) usleep(kPollUs);
  // Live view and playback are stopped before recording starts, and each step waits for its
  // answer. The first step without an answer ends the command, with the recording state still
  // unchanged.
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP, 0, nullptr, nullptr)) return -1;
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP, 0, nullptr, nullptr)) return -1;
  if (!WaitedPostInt(IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST, param, nullptr)) return -1;
  // State 2 is set only after the controller answered the start.
  RECORD_NET_SetRecording(2);
  return 0;
}

int RecordStop(int param) {
  // The streams are stopped whatever the recording state is, so "recstop" also ends a live view or
  // playback when nothing is recording.
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP, 0, nullptr, nullptr)) return -1;
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP, 0, nullptr, nullptr)) return -1;
  // Nothing to stop counts as success, so a repeated "recstop" returns 0.
  if (g_recording.load() != 2) return 0;
  if (!WaitedPostInt(IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST, param, nullptr)) return -1;
  RECORD_NET_SetRecording(0);
  return 0;
}

int SetCommand(void* context, const char*) {
  char command[32] = {};
  JNX_HttpCtxKeyValueStr(context, "command", command, sizeof command);
  // A missing param acts as 0; a missing command stays empty, matches no name and ends as unknown.
  int param = 0;
  JNX_HttpCtxKeyValueInt(context, "param", &param);
  RecordLog(0, "%s() - command: %s, param: %d\n", "setcommand", command, param);
  if (strcmp(command, "recstart") == 0) return RecordStart(param);
  if (strcmp(command, "recstop") == 0) return RecordStop(param);
  // Commands that need nothing but a post. They return 0 as soon as the message is handed over,
  // without waiting for the controller to act. A further command of this kind takes one more row.
  struct {
    const char* name;
    int id;
  } const posts[] = {
      {"reboot", IPC_MSG_ID_ROADCTL_NETWORK_SYSTEM_RESET_REQUEST},
      {"format", IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SD_FORMAT},
      {"confreset", IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SETTING_INNITIALIZATION},
  };
  for (const auto& p : posts) {
    if (strcmp(command, p.name) != 0) continue;
    Post(p.id, param);
    return 0;
  }
  RecordLog(-1, "unknown command %s param(%d)\n", command, param);
  return -1;
}

// The zero-filled stream record of a live or VOD request (missing numbers
// are 0).
StreamInfo ReadStreamKeys(void* context, bool file) {
  StreamInfo s;
  memset(&s, 0, sizeof s);
  JNX_HttpCtxKeyValueStr(context, "mount", s.mount, sizeof s.mount);
  JNX_HttpCtxKeyValueStr(context, "ipaddress", s.ip, sizeof s.ip);
  JNX_HttpCtxKeyValueInt(context, "port", &s.port);
  JNX_HttpCtxKeyValueInt(context, "video", &s.video);
  JNX_HttpCtxKeyValueInt(context, "audio", &s.audio);
  // Six bytes are the five letters and the terminator.
  memcpy(s.interface, "wlan0", 6);
  // Only playback names a file; for a live view path and name stay empty.
  if (file) {
    JNX_HttpCtxKeyValueStr(context, "path", s.path, sizeof s.path);
    JNX_HttpCtxKeyValueStr(context, "name", s.name, sizeof s.name);
  }
  return s;
}

int StartLiveView(void* context, const char*) {
  // Live view needs a running recording, so state 0 starts one first. State 1 marks the start as
  // under way: SetConfiguration, SetNetwork and playback refuse it as they refuse 2, while the
  // stop handlers act on 2 alone.
  if (g_recording.load() == 0) {
    RECORD_NET_SetRecording(1);
    if (!WaitedPostInt(IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST, 0, nullptr)) return -1;
    RECORD_NET_SetRecording(2);
  }
  const StreamInfo s = ReadStreamKeys(context, false);
  // Mount, port and video are required, and a missing number reads as 0. Audio may be 0.
  if (!s.mount[0] || s.port == 0 || s.video == 0) {
    RecordLog(-1, "mount(%s) port(%d) video(%d) audio(%d)\n", s.mount, s.port, s.video, s.audio);
    return -1;
  }
  // Bounded: a start that never comes leaves the state as it is.
  const int polls = AnswerWaitSeconds() * kLiveReadyPollsPerSecond;
  // Matters when the state was already 1, because another request is starting the recording. With
  // a wait of 20 s this makes 200 polls of 100 ms; after an own start the state is 2 and the loop
  // ends at once.
  for (int i = 0; g_recording.load() != 2; ++i) {
    if (i >= polls) return Refuse("LIVE Start: recording is not running\n");
    usleep(kPollUs);
  }
  int value = 0;
  // Two failures are told apart: no answer in time, and an answer whose value is not 0.
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, sizeof s, &s, &value)) return -1;
  if (value != 0) {
    RecordLog(-1, "LIVE Start IPC Error(%d)\n", value);
    return -1;
  }
  return 0;
}

int StopLiveView(void*, const char*) {
  // Live view runs only beside a recording, so any other state leaves nothing to stop and counts
  // as success.
  if (g_recording.load() != 2) return 0;
  int value = 0;
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP, 0, nullptr, &value)) return -1;
  if (value != 0) {
    RecordLog(-1, "LIVE Stop IPC Error(%d)\n", value);
    return -1;
  }
  return 0;
}

int ChangeLiveView(void* context, const char*) {
  StreamInfo s;
  // The message carries a whole StreamInfo with everything but video at 0. It is not waited for.
  memset(&s, 0, sizeof s);
  if (!JNX_HttpCtxKeyValueInt(context, "video", &s.video)) return -1;
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_CHANGE, sizeof s, &s);
  return 0;
}

int StartRecordVod(void* context, const char*) {
  // Playback and recording exclude each other: state 1 or 2 refuses. A playback that already runs
  // is reported as success, without a second start.
  if (g_recording.load() != 0) return Refuse("Recording now! Stop recording first!\n");
  if (g_vodRunning.load()) return 0;
  const StreamInfo s = ReadStreamKeys(context, true);
  int value = 0;
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_VOD_START, sizeof s, &s, &value)) return -1;
  if (value != 0) {
    RecordLog(-1, "VOD Start IPC Error(%d)\n", value);
    return -1;
  }
  // Set only after an answer of 0, so a failed start can be tried again.
  RECORD_NET_SetVodRunning(1);
  return 0;
}

int StopRecordVod(void*, const char*) {
  if (g_recording.load() != 0) return Refuse("Recording now! No vod is running!\n");
  if (!g_vodRunning.load()) return 0;
  int value = 0;
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP, 0, nullptr, &value)) return -1;
  if (value != 0) {
    RecordLog(-1, "VOD Stop IPC Error(%d)\n", value);
    return -1;
  }
  // Cleared only after an answer of 0; after a failed stop the flag stays set and the phone can
  // ask again.
  RECORD_NET_SetVodRunning(0);
  return 0;
}

int ChangeVTrack(void* context, const char*) {
  int track = 0;
  if (!JNX_HttpCtxKeyValueInt(context, "track", &track)) return Refuse("No 'track' value given!\n");
  Post(IPC_MSG_ID_ROADCTL_NETWORK_VOD_CHANGEVTRACK, track);
  return 0;
}

// Serves both upload paths, and the request path picks the message id. The phone must name a file,
// but that name is only logged: the file checked and passed on is the one the HTTP library stored.
int Upload(void* context, const char* path) {
  char file[64] = {};
  const bool named = JNX_HttpCtxKeyValueStr(context, "file", file, sizeof file);
  RecordLog(0, "%s - file: %s\n", path, file);
  const char* stored = JNX_HttpCtxGetDownloadPath(context);
  if (!named || !stored) return -1;
  struct stat st;
  if (BoardStat(stored, &st) <= 0) {
    RecordLog(-1, "No such file! (%s)\n", stored);
    return -1;
  }
  const int id = strcmp(path, "/newfirmware") == 0 ? IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE
                                                   : IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE;
  // The length leaves out the terminator: "/a/b.bin" sends 8 bytes. The cap keeps the text one
  // byte short of the message's data area.
  RECORD_NET_AppPost(id, static_cast<int>(strnlen(stored, IPC_MESSAGE_DATA_SIZE - 1)), stored);
  return 0;
}

int TestVolume(void* context, const char*) {
  int volume = 0;
  if (!JNX_HttpCtxKeyValueInt(context, "volume", &volume)) return Refuse("No 'volume' value given!\n");
  // 0 and 5 pass, -1 and 6 are refused.
  if (volume < 0 || volume > 5) {
    RecordLog(-1, "invalid volume range (%d)\n", volume);
    return -1;
  }
  Post(IPC_MSG_ID_ROADCTL_NETWORK_VOLUME_TEST, volume);
  return 0;
}

int SendSignal(void* context, const char*) {
  int signal = 0;
  // A missing signal is sent as 0, not refused.
  JNX_HttpCtxKeyValueInt(context, "signal", &signal);
  Post(IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL, signal);
  return 0;
}

}  // namespace

namespace recnet {

const NetEndpoint kCommandEndpoints[] = {
    {"/setcommand", SetCommand},         {"/startliveview", StartLiveView},   {"/stopliveview", StopLiveView},
    {"/changeliveview", ChangeLiveView}, {"/startrecordvod", StartRecordVod}, {"/stoprecordvod", StopRecordVod},
    {"/changevtrack", ChangeVTrack},     {"/newfirmware", Upload},            {"/newbinaryfile", Upload},
    {"/testvolume", TestVolume},         {"/sendsignal", SendSignal},
};
// Counted here because the header declares the array without a size, so sizeof would not work
// where Find uses it.
const int kCommandEndpointCount = static_cast<int>(sizeof(kCommandEndpoints) / sizeof(kCommandEndpoints[0]));

}  // namespace recnet
