// The HTTP mailbox: the thread that owns the phone's HTTP server and takes the
// controller's answers on queue 7000, the requests to the controller, the
// session reset and time-out, and the phone side's flags.
#include <pthread.h>
#include <unistd.h>

#include <cstring>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "record_net_internal.h"
#include "roadrec/record_log.h"
#include "roadrec/record_net.h"

namespace recnet {

std::mutex g_netMutex;
// 0 is stopped, 1 is starting and 2 is recording. It starts at 2, so settings changes are refused
// until a stop has been made.
std::atomic<int> g_recording{2};
std::atomic<int> g_vodRunning{0};
std::atomic<int> g_fileListBusy{0};
std::atomic<int> g_verified{0};

namespace {

// One lock guards all four answer copies, held only for the length of a struct copy.
std::mutex g_copyLock;
DeviceInfoRecord g_info{};
NETDEVICE_CONFIG g_config{};
DeviceStatusRecord g_status{};
LdwsCalibration g_ldws{};
// Seconds a waited post gives the controller to answer.
std::atomic<int> g_waitSeconds{20};

template <class T>
void Store(T* copy, const T& r) {
  std::lock_guard<std::mutex> lock(g_copyLock);
  *copy = r;
}

template <class T>
T Load(const T& copy) {
  std::lock_guard<std::mutex> lock(g_copyLock);
  // The returned value is built before the lock is released, so a reader never sees half of an old
  // record and half of a new one.
  return copy;
}

}  // namespace

void StoreDeviceInfo(const DeviceInfoRecord& r) { Store(&g_info, r); }
void StoreConfig(const NETDEVICE_CONFIG& r) { Store(&g_config, r); }
void StoreStatus(const DeviceStatusRecord& r) { Store(&g_status, r); }
void StoreLdws(const LdwsCalibration& r) { Store(&g_ldws, r); }
DeviceInfoRecord DeviceInfoCopy() { return Load(g_info); }
NETDEVICE_CONFIG ConfigCopy() { return Load(g_config); }
DeviceStatusRecord StatusCopy() { return Load(g_status); }
LdwsCalibration LdwsCopy() { return Load(g_ldws); }

int AnswerWaitSeconds() { return g_waitSeconds.load(); }

int WaitedPost(int id, int size, const void* data, int* value) {
  // Ready has to come before the post: the answer arrives on the mailbox thread and may be there
  // before this thread reaches the wait.
  JNX_HttpSyncReady();
  RECORD_NET_AppPost(id, size, data);
  int v = 0;
  int r = JNX_HttpSyncWait(AnswerWaitSeconds(), &v);
  // Written even when no answer came, so callers check the return value before they trust *value.
  if (value) *value = v;
  return r;
}

}  // namespace recnet

using namespace recnet;

namespace {

constexpr int kMailboxPollUs = 50 * 1000;

RECORD_NET_HTTP_SETTINGS g_settings{};
std::mutex g_serverLock;  // the server handle between the mailbox thread and HttpSessionKeep
JNX_HTTP_HANDLE g_server = nullptr;
std::atomic<int> g_httpRun{0};
pthread_t g_httpThread;
bool g_httpThreadMade = false;

void CreateServer() {
  std::lock_guard<std::mutex> lock(g_serverLock);
  // Called at thread start and again for a start message, so an existing server is left alone.
  // After a failed creation the handle stays null and a later start message tries again.
  if (g_server) return;
  g_server = JNX_HttpCreate(&g_settings);
  if (!g_server) RecordLog(-1, "BBHttp daemon crate FAIL. with %d port\n", g_settings.port);
}

void DestroyServer() {
  JNX_HTTP_HANDLE server;
  {
    // The handle is taken out under the lock and destroyed outside it. RECORD_NET_HttpSessionKeep
    // then finds either a live handle or null, and is not held up while the server shuts down. A
    // second stop finds null and does nothing.
    std::lock_guard<std::mutex> lock(g_serverLock);
    server = g_server;
    g_server = nullptr;
  }
  if (server) JNX_HttpDestroy(server);
}

template <class T>
void Keep(const IPC_MESSAGE& m, void (*store)(const T&)) {
  T r;
  IpcGetRecord(m, &r);
  // Store first, wake second: the waiting handler reads the copy as soon as it is woken.
  store(r);
  JNX_HttpSyncPost(0);
}

// Record answers are stored and wake the waiter with 0, plain acknowledgements only wake it with
// 0, and a result message passes on its own integer. Unknown ids are dropped.
void Mailbox(const IPC_MESSAGE& m) {
  switch (m.id) {
    case IPC_MSG_ID_HTTP_DEVICE_INFO: Keep<DeviceInfoRecord>(m, StoreDeviceInfo); break;
    case IPC_MSG_ID_HTTP_CONFIGURATION: Keep<NETDEVICE_CONFIG>(m, StoreConfig); break;
    case IPC_MSG_ID_HTTP_DEVICE_STATUS: Keep<DeviceStatusRecord>(m, StoreStatus); break;
    case IPC_MSG_ID_HTTP_LDWS_CALIBRATION: Keep<LdwsCalibration>(m, StoreLdws); break;
    case IPC_MSG_ID_HTTP_DONE:
    case IPC_MSG_ID_HTTP_RECORD_STARTED:
    case IPC_MSG_ID_HTTP_RECORD_STOPPED: JNX_HttpSyncPost(0); break;
    case IPC_MSG_ID_HTTP_SERVER_START: CreateServer(); break;
    case IPC_MSG_ID_HTTP_RESULT: JNX_HttpSyncPost(IpcGetInt(m, 0)); break;
    case IPC_MSG_ID_HTTP_SERVER_STOP: DestroyServer(); break;
    default: break;
  }
}

void* bbHttpMsgProc(void*) {
  // The server is created and destroyed on this thread, so its life follows the loop. A cleared
  // g_httpRun is noticed once the current receive, pause or message is done.
  CreateServer();
  while (g_httpRun.load()) {
    IPC_MESSAGE m;
    if (IPCMessageReceive(&m, IPC_MSG_TYPE_HTTP, 1) <= 0) {
      usleep(kMailboxPollUs);
      continue;
    }
    Mailbox(m);
  }
  DestroyServer();
  return nullptr;
}

// first (when not 0), live and VOD stop and a recording start, answered
// once; then state 2.
void ResetSession(int32_t first) {
  // One ready and one wait cover up to four posts, so the caller sits through at most one answer
  // time instead of one for each message.
  JNX_HttpSyncReady();
  if (first) RECORD_NET_AppPost(first, 0, nullptr);
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP, 0, nullptr);
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP, 0, nullptr);
  const int32_t zero = 0;
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST, sizeof zero, &zero);
  int value = 0;
  JNX_HttpSyncWait(AnswerWaitSeconds(), &value);
  RECORD_NET_SetRecording(2);
}

}  // namespace

int RECORD_NET_HttpStart(const RECORD_NET_HTTP_SETTINGS* settings) {
  // With the thread already made, the call returns 0 and the new settings are ignored.
  if (g_httpThreadMade) return 0;
  if (settings) g_settings = *settings;
  pthread_attr_t attr;
  int r = pthread_attr_init(&attr);
  if (r != 0) {
    RecordLog(-1, "pthread_attr_init error(%d)\n", r);
    return -1;
  }
  // Must be set before the thread exists, or its loop could read 0 and end at once. A failed
  // creation sets it back.
  g_httpRun.store(1);
  r = pthread_create(&g_httpThread, &attr, bbHttpMsgProc, nullptr);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    g_httpRun.store(0);
    RecordLog(-1, "bbHttpMsgProc pthread_create error(%d)\n", r);
    return -1;
  }
  g_httpThreadMade = true;
  return 0;
}

// The join returns only after the thread has destroyed its server, and a new start is possible
// afterwards. It must not be called from the mailbox thread, which would be joining itself.
int RECORD_NET_HttpStop(void) {
  g_httpRun.store(0);
  if (g_httpThreadMade) {
    pthread_join(g_httpThread, nullptr);
    g_httpThreadMade = false;
  }
  return 0;
}

void RECORD_NET_HttpSessionKeep(int seconds) {
  // Held through the call, so DestroyServer cannot take the handle away while it is in use.
  std::lock_guard<std::mutex> lock(g_serverLock);
  if (g_server) JNX_HttpKeepSession(g_server, seconds);
}

int RECORD_NET_AppPost(int32_t id, int size, const void* data) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  // Null data or a size of 0 sends the id alone; a larger size than the message holds is cut to
  // fit.
  if (data && size > 0) {
    if (size > IPC_MESSAGE_DATA_SIZE) size = IPC_MESSAGE_DATA_SIZE;
    IpcPutRecord(&m, data, static_cast<size_t>(size));
  }
  return IPCMessageSend(m);
}

int RECORD_NET_StreamReset(void) {
  ResetSession(0);
  return 1;
}

void RECORD_NET_HttpSessionTimeoutCB(void) {
  RecordLog(-1, "\033[33m[HTTP] Session timeout! Resume recording..\033[0m\n");
  // Cleared before the reset, which may wait for an answer, so the dispatcher already refuses
  // requests in the meantime.
  g_verified.store(0);
  ResetSession(IPC_MSG_ID_ROADCTL_NETWORK_ALIVE_TIMEOUT);
}

void RECORD_NET_SetRecording(int value) {
  std::lock_guard<std::mutex> lock(g_netMutex);
  g_recording.store(value);
}
int RECORD_NET_GetRecording(void) { return g_recording.load(); }
void RECORD_NET_SetVodRunning(int value) {
  std::lock_guard<std::mutex> lock(g_netMutex);
  g_vodRunning.store(value);
}
int RECORD_NET_GetVodRunning(void) { return g_vodRunning.load(); }
void RECORD_NET_SetFileListBusy(int value) { g_fileListBusy.store(value); }
int RECORD_NET_GetFileListBusy(void) { return g_fileListBusy.load(); }
void RECORD_NET_SetVodListRenewFlag(void) {}
// Zero and negative values fall back to 20: -5 gives 20, 7 gives 7.
void RECORD_NET_SetAnswerWaitSeconds(int seconds) { g_waitSeconds.store(seconds > 0 ? seconds : 20); }
