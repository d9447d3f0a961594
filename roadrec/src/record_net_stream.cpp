// The streaming mailbox: the thread that turns the streaming commands of
// queue 8000 into the recorder library's streaming requests.
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "libcomponent/libcomponent.h"
#include "libpvxblackbox/libpvxblackbox.h"
#include "roadrec/record_log.h"
#include "roadrec/record_net.h"
#include "roadrec/record_vvr_callback.h"

namespace {

constexpr int kStreamPollUs = 50 * 1000;
// With the terminator, so a file name has at most 127 characters.
constexpr size_t kVodFileSize = 128;
constexpr const char* kCardRoots[] = {"/mnt/mmc", "/mnt/mmc1"};

std::atomic<int> g_streamRun{0};
pthread_t g_streamThread;
bool g_streamThreadMade = false;
// Atomic because a start call may replace it while the streaming thread reads it.
std::atomic<PVXBB_HANDLE> g_recorder{nullptr};  // the latest start's
// The list RECORD_NET_VodListGet reads from, kept beyond the start because that function receives
// only an index.
std::atomic<int32_t> g_playList{0};

// The message's record; a size other than the record's is logged and the
// record's size read all the same.
template <class T>
T ReadSized(const IPC_MESSAGE& m, const char* what) {
  if (m.size != static_cast<int32_t>(sizeof(T)))
    RecordLog(-1, "%s: IPC size mismatch! (%d != %d)\n", what, m.size, static_cast<int>(sizeof(T)));
  T r;
  // Copied out, so the record does not depend on how the message's data is aligned.
  memcpy(&r, m.data, sizeof r);
  return r;
}

void Post(int status) { RECORD_VVR_NetPost(status); }

// A board path of a regular file on a card: its real location (links
// resolved) lies under one of the card mounts.
bool OnACard(const std::string& file) {
  char real[PATH_MAX];
  // realpath needs an existing file, so a missing one is refused here.
  if (!realpath(BoardPath(file).c_str(), real)) return false;
  const std::string got(real);
  for (const char* root : kCardRoots) {
    char mount[PATH_MAX];
    // A card mount that cannot be resolved is passed over and the next one is tried.
    if (!realpath(BoardPath(root).c_str(), mount)) continue;
    const std::string m(mount);
    // The character after the mount must be a slash: "/mnt/mmc1/a" begins with "/mnt/mmc" but has
    // '1' there, so it does not count as lying under it. The size test comes first to keep that
    // index inside the string, and it rules out the mount itself.
    if (got.size() > m.size() && got.compare(0, m.size(), m) == 0 && got[m.size()] == '/') return true;
  }
  return false;
}

// A fresh request for command with the stream's mount (kept in *mount),
// port and interface.
StreamingRequest Request(int32_t command, const StreamInfo& info, std::string* mount) {
  StreamingRequest req;
  memset(&req, 0, sizeof req);
  req.command = command;
  *mount = FieldText(info.mount);
  // The request only points into the caller's string, so *mount must stay alive and unchanged
  // until the streaming call is made.
  req.mount = mount->c_str();
  req.port = info.port;
  memcpy(req.interface, info.interface, sizeof req.interface);
  // Forces an end on the copied name in case the message's field had none.
  req.interface[sizeof req.interface - 1] = '\0';
  return req;
}

void StartLive(const IPC_MESSAGE& m) {
  StreamInfo info = ReadSized<StreamInfo>(m, "IPC_MSG_ID_STREAMER_STARTLIVE");
  std::string mount;
  // Command 1 starts a live stream; 2 starts playback, 3 changes its track and 4 stops either.
  StreamingRequest req = Request(1, info, &mount);
  req.video = static_cast<uint8_t>(info.video);
  req.audio = static_cast<uint8_t>(info.audio);
  if (PVXBB_StreamingControl(g_recorder.load(), &req) >= 0) {
    Post(0);
  } else {
    RecordLog(-1, "LIVE start fail\n");
    Post(-1);
  }
}

// The file comes from a play list when playList is not 0, otherwise from path and name. Both ways
// meet in one check and one streaming call, and each ending posts exactly one status, 0 or -1.
void StartVod(const IPC_MESSAGE& m) {
  StreamInfo info = ReadSized<StreamInfo>(m, "IPC_MSG_ID_STREAMER_STARTVOD");
  std::string mount;
  StreamingRequest req = Request(2, info, &mount);
  // Declared out here because req.file points to it until the streaming call.
  char file[kVodFileSize] = {};
  bool ok = true;
  if (info.playList != 0) {
    // Only a list this process made; anything else is no list at all.
    const char* first = slist_get(info.playList, 0);
    if (first) {
      // Stored before the streaming call, because the recorder may ask for entries through
      // req.list from then on.
      g_playList.store(info.playList);
      snprintf(file, sizeof file, "%s", first);
      req.list = RECORD_NET_VodListGet;
    } else {
      ok = false;
    }
  } else {
    const std::string path = FieldText(info.path);
    const std::string name = FieldText(info.name);
    // One for the slash, and less than 128 to leave room for the terminator: 100 and 26 characters
    // make 127 and pass, 100 and 27 are refused.
    ok = path.size() + 1 + name.size() < kVodFileSize;
    if (ok) snprintf(file, sizeof file, "%s/%s", path.c_str(), name.c_str());
  }
  // Comes after both branches, so a name from a list and one from the phone meet the same test.
  if (ok) ok = OnACard(file);
  req.file = file;
  req.fileVideo = info.video;
  req.fileAudio = static_cast<uint8_t>(info.audio);
  // When ok is false the recorder is not called, and the failure is reported like a failed start.
  if (ok && PVXBB_StreamingControl(g_recorder.load(), &req) >= 0) {
    Post(0);
  } else {
    RecordLog(-1, "VOD start fail\n");
    Post(-1);
  }
}

void Stop() {
  StreamingRequest req;
  memset(&req, 0, sizeof req);
  // The same command ends live view and playback, so both stop messages come here.
  req.command = 4;
  if (PVXBB_StreamingControl(g_recorder.load(), &req) < 0) {
    RecordLog(-1, "Streamer stop error\n");
    Post(-1);
  } else {
    Post(0);
  }
}

// Posts no status, unlike start and stop.
void ChangeTrack(const IPC_MESSAGE& m) {
  const int32_t track = ReadSized<int32_t>(m, "IPC_MSG_ID_STREAMER_CHANGEVODTRACK");
  StreamingRequest req;
  memset(&req, 0, sizeof req);
  req.command = 3;
  req.fileVideo = track;
  PVXBB_StreamingControl(g_recorder.load(), &req);
}

void Streaming(const IPC_MESSAGE& m) {
  switch (m.id) {
    case IPC_MSG_ID_STREAMER_STARTLIVE: StartLive(m); break;
    case IPC_MSG_ID_STREAMER_STOPLIVE:
    case IPC_MSG_ID_STREAMER_STOPVOD: Stop(); break;
    case IPC_MSG_ID_STREAMER_STARTVOD: StartVod(m); break;
    case IPC_MSG_ID_STREAMER_CHANGEVODTRACK: ChangeTrack(m); break;
    // An unknown id is only logged; no status is posted for it.
    default: RecordLog(-1, "%s: Unknown IPC msg(%X) received.\n", "bbStreamingMsgProc", m.id); break;
  }
}

void* bbStreamingMsgProc(void*) {
  while (g_streamRun.load()) {
    IPC_MESSAGE m;
    if (IPCMessageReceive(&m, IPC_MSG_TYPE_STREAMER, 1) <= 0) {
      usleep(kStreamPollUs);
      continue;
    }
    Streaming(m);
  }
  return nullptr;
}

}  // namespace

int RECORD_NET_StreamStart(PVXBB_Context* recorder) {
  // Done before the early return, so a repeated start swaps the recorder under the running thread.
  g_recorder.store(recorder);
  if (g_streamThreadMade) return 0;
  pthread_attr_t attr;
  int r = pthread_attr_init(&attr);
  if (r != 0) {
    RecordLog(-1, "pthread_attr_init error(%d)\n", r);
    return -1;
  }
  // Set before the thread is made, since its loop ends as soon as it reads 0.
  g_streamRun.store(1);
  r = pthread_create(&g_streamThread, &attr, bbStreamingMsgProc, nullptr);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    g_streamRun.store(0);
    RecordLog(-1, "bbStreamingMsgProc pthread_create error(%d)\n", r);
    return -1;
  }
  g_streamThreadMade = true;
  return 0;
}

int RECORD_NET_StreamStop(void) {
  g_streamRun.store(0);
  if (g_streamThreadMade) {
    // Waits for the message in hand to finish. After the join a new start can make the thread
    // again.
    pthread_join(g_streamThread, nullptr);
    g_streamThreadMade = false;
  }
  return 0;
}

// Handed to the recorder as req.list and answers from the list of the latest list playback; a
// start by path and name leaves that list as it was.
const char* RECORD_NET_VodListGet(int index) { return slist_get(g_playList.load(), index); }
