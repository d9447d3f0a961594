// The shared queue: one System V message queue per queue type, the record's
// type as the System V message type.
#include <limits.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "component_log.h"
#include "libcomponent/libcomponent.h"

namespace {

// What msgsnd and msgrcv move: the System V type, then the record.
struct IpcWire {
  long mtype;
  IPC_MESSAGE message;
};

constexpr size_t kRecordSize = sizeof(IPC_MESSAGE);

// Queue ids of this process, -1 while not attached. Plain atomics, so that the
// calls stay harmless from a signal handler before init or after removal.
std::atomic<int> g_ids[kIpcQueueTypeCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
static_assert(kIpcQueueTypeCount == 8, "one id per queue type");

char g_name[32] = "?";

// One limiter per queue for full queues, one for everything else.
LogLimiter g_full_log[kIpcQueueTypeCount];
LogLimiter g_send_log;
LogLimiter g_receive_log;

// First and last key of the fixed set used without a board root.
constexpr int64_t kFixedFirst = kIpcFixedKeyBase + IPC_MSG_TYPE_ROADCTL;
constexpr int64_t kFixedLast = kIpcFixedKeyBase + IPC_MSG_TYPE_CONNECT;

uint64_t Fnv1a(const std::string& text, uint64_t salt) {
  uint64_t h = 14695981039346656037ull ^ (salt * 0x9E3779B97F4A7C15ull);
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The root as the same folder is named by every process: links resolved.
std::string CanonicalRoot(const std::string& root) {
  char real[PATH_MAX];
  if (realpath(root.c_str(), real)) return real;
  return root;
}

// The key block (bits 4-30) of a board root.
int RootKeyBlock(const std::string& root) {
  std::string canonical = CanonicalRoot(root);
  for (uint64_t salt = 0;; ++salt) {
    uint64_t h = Fnv1a(canonical, salt);
    int64_t block = static_cast<int64_t>(((h >> 32) ^ h) & 0x07FFFFFFu) << 4;
    bool private_key = block == IPC_PRIVATE;
    bool touches_fixed = block + kIpcQueueTypeCount - 1 >= kFixedFirst && block <= kFixedLast;
    if (!private_key && !touches_fixed) return static_cast<int>(block);
  }
}

int KeyOf(int index) {
  if (!BoardHasRoot()) return kIpcFixedKeyBase + kIpcQueueTypes[index];
  return RootKeyBlock(BoardRoot()) | index;
}

void DetachAll() {
  for (auto& id : g_ids) id.store(-1);
}

// Takes whatever an earlier run left in a queue.
void Drain(int msqid) {
  IpcWire wire;
  while (msgrcv(msqid, &wire, kRecordSize, 0, IPC_NOWAIT | MSG_NOERROR) >= 0 || errno == EINTR) {
  }
}

// Index of a queue type that may be received, or -1 (logged).
int ReceiveIndex(const char* caller, const IPC_MESSAGE* message, int type) {
  int index = type > 0 ? IpcQueueIndex(type) : -1;
  if (index < 0 || !message) {
    int held = g_receive_log.Allow();
    if (held >= 0)
      kComponentLog.Print(-1, "%s: %s type %d (%d more held back)\n", caller,
                          message ? "no queue of" : "no message buffer for", type, held);
    return -1;
  }
  return index;
}

// Copies a received record out, zero-filled when it came short.
int Deliver(const char* caller, IPC_MESSAGE* message, const IpcWire& wire, ssize_t length) {
  memset(message, 0, sizeof(*message));
  memcpy(message, &wire.message, static_cast<size_t>(length));
  if (static_cast<size_t>(length) != kRecordSize) {
    kComponentLog.Print(-1, "%s: record of %zd bytes on queue %ld, expected %zu\n", caller, length,
                        wire.mtype, kRecordSize);
  }
  return 1;
}

void LogReceiveFailure(const char* caller, int type, int error) {
  int held = g_receive_log.Allow();
  if (held < 0) return;
  kComponentLog.Print(-1, "%s(%s): queue %d: %s (%d more held back)\n", caller, g_name, type,
                      error == EIDRM || error == EINVAL ? "queue removed or not attached" : strerror(error),
                      held);
}

}  // namespace

int IPCMessageKey(int type) {
  int index = type > 0 ? IpcQueueIndex(type) : -1;
  return index < 0 ? -1 : KeyOf(index);
}

int IPCMessageInit(int mode, const char* name) {
  snprintf(g_name, sizeof(g_name), "%s", name ? name : "?");
  if (mode != 0 && mode != 1) {
    kComponentLog.Print(-1, "IPCMessageInit(%s): unknown mode %d\n", g_name, mode);
    return 0;
  }
  int ids[kIpcQueueTypeCount];
  bool made[kIpcQueueTypeCount] = {};
  for (int i = 0; i < kIpcQueueTypeCount; ++i) {
    int key = KeyOf(i);
    if (mode == 1) {
      ids[i] = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
      made[i] = ids[i] >= 0;
      if (ids[i] < 0 && errno == EEXIST) ids[i] = msgget(key, 0);
    } else {
      ids[i] = msgget(key, 0);
    }
    if (ids[i] < 0) {
      kComponentLog.Print(-1, "IPCMessageInit(%s): queue %d (key 0x%08x) %s: %s\n", g_name,
                          kIpcQueueTypes[i], key, mode == 1 ? "cannot be created" : "is missing",
                          strerror(errno));
      // Leave nothing half made behind.
      for (int j = 0; j < i; ++j)
        if (made[j]) msgctl(ids[j], IPC_RMID, nullptr);
      DetachAll();
      return 0;
    }
  }
  for (int i = 0; i < kIpcQueueTypeCount; ++i) {
    if (mode == 1) Drain(ids[i]);
    g_ids[i].store(ids[i]);
  }
  kComponentLog.Print(1, "IPCMessageInit(%s): %s %d queues\n", g_name, mode == 1 ? "created" : "attached",
                      kIpcQueueTypeCount);
  return 1;
}

int IPCMessageSend(IPC_MESSAGE message) {
  int type = message.type;
  int index = type > 0 ? IpcQueueIndex(type) : -1;
  int msqid = index < 0 ? -1 : g_ids[index].load(std::memory_order_acquire);
  if (msqid < 0) {
    int held = g_send_log.Allow();
    if (held >= 0)
      kComponentLog.Print(-1, "IPCMessageSend(%s): %s %d, id %d dropped (%d more held back)\n", g_name,
                          index < 0 ? "no queue of type" : "not attached to queue", type, message.id, held);
    return -1;
  }
  IpcWire wire;
  wire.mtype = type;
  wire.message = message;
  while (msgsnd(msqid, &wire, kRecordSize, IPC_NOWAIT) < 0) {
    if (errno == EINTR) continue;
    int error = errno;
    LogLimiter& limiter = error == EAGAIN ? g_full_log[index] : g_send_log;
    int held = limiter.Allow();
    if (held >= 0)
      kComponentLog.Print(-1, "IPCMessageSend(%s): queue %d %s, id %d dropped (%d more held back)\n", g_name,
                          type,
                          error == EAGAIN                      ? "is full"
                          : error == EIDRM || error == EINVAL ? "was removed"
                                                               : strerror(error),
                          message.id, held);
    return -1;
  }
  return 1;
}

int IPCMessageReceive(IPC_MESSAGE* message, int type, int nowait) {
  if (!nowait) return IPCMessageReceiveBlocked(message, type);
  int index = ReceiveIndex("IPCMessageReceive", message, type);
  if (index < 0) return -1;
  int msqid = g_ids[index].load(std::memory_order_acquire);
  if (msqid < 0) return -1;
  IpcWire wire;
  while (true) {
    ssize_t n = msgrcv(msqid, &wire, kRecordSize, type, IPC_NOWAIT | MSG_NOERROR);
    if (n >= 0) return Deliver("IPCMessageReceive", message, wire, n);
    if (errno == EINTR) continue;
    if (errno == ENOMSG) return 0;
    LogReceiveFailure("IPCMessageReceive", type, errno);
    return -1;
  }
}

int IPCMessageReceiveBlocked(IPC_MESSAGE* message, int type) {
  int index = ReceiveIndex("IPCMessageReceiveBlocked", message, type);
  if (index < 0) return -1;
  int msqid = g_ids[index].load(std::memory_order_acquire);
  if (msqid < 0) return -1;
  IpcWire wire;
  ssize_t n = msgrcv(msqid, &wire, kRecordSize, type, MSG_NOERROR);
  if (n >= 0) return Deliver("IPCMessageReceiveBlocked", message, wire, n);
  // A signal ends the wait without a log line: the caller asked for it.
  if (errno != EINTR) LogReceiveFailure("IPCMessageReceiveBlocked", type, errno);
  return -1;
}

int IPCMessageRemove(void) {
  int removed = 0;
  for (auto& slot : g_ids) {
    int msqid = slot.exchange(-1);
    if (msqid >= 0 && msgctl(msqid, IPC_RMID, nullptr) == 0) ++removed;
  }
  return removed > 0 ? 1 : 0;
}

int IPCMessageRemoveRoot(const char* root) {
  if (!root || root[0] != '/') {
    kComponentLog.Print(-1, "IPCMessageRemoveRoot: \"%s\" is no board root\n", root ? root : "");
    return -1;
  }
  int block = RootKeyBlock(root);
  int removed = 0;
  for (int i = 0; i < kIpcQueueTypeCount; ++i) {
    int msqid = msgget(block | i, 0);
    if (msqid >= 0 && msgctl(msqid, IPC_RMID, nullptr) == 0) ++removed;
  }
  return removed;
}
