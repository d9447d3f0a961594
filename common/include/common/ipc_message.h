// The inter-process message that every program passes through the shared queue.
#pragma once

#include <cstddef>
#include <cstdint>

// Receiving queues of the shared queue (the message's type).
enum IPC_MSG_TYPE : int32_t {
  IPC_MSG_TYPE_ROADCTL = 1000,   // roadctl, IPCAppInterfaceThread, 10 ms poll
  IPC_MSG_TYPE_ROADUI = 2000,    // roadui, IPCGuiInterfaceThread, 10 ms poll
  IPC_MSG_TYPE_ROADPLAY = 3000,  // roadplay, IPCPlayerInterfaceThread, blocking
  IPC_MSG_TYPE_ROADREC = 4000,   // roadrec, IPCRecordInterfaceThread, 10 ms poll
  IPC_MSG_TYPE_WIFI = 5000,      // no reader in the system
  IPC_MSG_TYPE_HTTP = 7000,      // roadrec, bbHttpMsgProc, 50 ms poll
  IPC_MSG_TYPE_STREAMER = 8000,  // roadrec, bbStreamingMsgProc, 50 ms poll
  IPC_MSG_TYPE_CONNECT = 9000,   // roadlink, wifi_monitor, once per monitor pass
};

constexpr int IPC_MESSAGE_DATA_SIZE = 800;

// 812 bytes, little-endian integers; passed by value.
struct IPC_MESSAGE {
  int32_t type;  // receiving queue type
  int32_t id;    // message id
  int32_t size;  // meaningful bytes of data, 0 for a bare command
  uint8_t data[IPC_MESSAGE_DATA_SIZE];
};

static_assert(sizeof(IPC_MESSAGE) == 812, "IPC_MESSAGE is 812 bytes");
static_assert(offsetof(IPC_MESSAGE, type) == 0);
static_assert(offsetof(IPC_MESSAGE, id) == 4);
static_assert(offsetof(IPC_MESSAGE, size) == 8);
static_assert(offsetof(IPC_MESSAGE, data) == 12);

// Every queue type, in one table.
constexpr int32_t kIpcQueueTypes[] = {
    IPC_MSG_TYPE_ROADCTL, IPC_MSG_TYPE_ROADUI, IPC_MSG_TYPE_ROADPLAY, IPC_MSG_TYPE_ROADREC,
    IPC_MSG_TYPE_WIFI,    IPC_MSG_TYPE_HTTP,   IPC_MSG_TYPE_STREAMER, IPC_MSG_TYPE_CONNECT,
};
constexpr int kIpcQueueTypeCount = sizeof(kIpcQueueTypes) / sizeof(kIpcQueueTypes[0]);

// Index of a queue type in kIpcQueueTypes, or -1 for a type that is no queue.
constexpr int IpcQueueIndex(int32_t type) {
  for (int i = 0; i < kIpcQueueTypeCount; ++i)
    if (kIpcQueueTypes[i] == type) return i;
  return -1;
}

// The name of a queue type for log lines, or "IPC_MSG_TYPE_UNKNOWN".
constexpr const char* IpcMsgTypeName(int32_t type) {
  switch (type) {
    case IPC_MSG_TYPE_ROADCTL: return "IPC_MSG_TYPE_ROADCTL";
    case IPC_MSG_TYPE_ROADUI: return "IPC_MSG_TYPE_ROADUI";
    case IPC_MSG_TYPE_ROADPLAY: return "IPC_MSG_TYPE_ROADPLAY";
    case IPC_MSG_TYPE_ROADREC: return "IPC_MSG_TYPE_ROADREC";
    case IPC_MSG_TYPE_WIFI: return "IPC_MSG_TYPE_WIFI";
    case IPC_MSG_TYPE_HTTP: return "IPC_MSG_TYPE_HTTP";
    case IPC_MSG_TYPE_STREAMER: return "IPC_MSG_TYPE_STREAMER";
    case IPC_MSG_TYPE_CONNECT: return "IPC_MSG_TYPE_CONNECT";
    default: return "IPC_MSG_TYPE_UNKNOWN";
  }
}
