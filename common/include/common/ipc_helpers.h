// Building and reading IPC_MESSAGE payloads, for every sender and receiver.
//
// Senders: IpcMake, then one Put. Every Put clears the whole data area first,
// so whatever follows the payload is zero. Puts return 1, or 0 (logged) when
// the payload does not fit.
// Receivers: the getters never trust size: it is clamped to 0..800, and a
// getter reads only what the message carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/ipc_message.h"

// The longest text a message carries; a NUL always follows it.
constexpr int kIpcTextMax = IPC_MESSAGE_DATA_SIZE - 1;

// A zero-filled message for that queue and id, size 0.
IPC_MESSAGE IpcMake(int32_t type, int32_t id);

// Integer parameters from the start of data: size 4 per value. At most 200.
int IpcPutInts(IPC_MESSAGE* m, const int32_t* values, int count);
int IpcPutInt(IPC_MESSAGE* m, int32_t value);
int IpcPut2Int(IPC_MESSAGE* m, int32_t first, int32_t second);

// A record copied whole to the start of data; size = length. More than 800
// bytes is refused and the message is left as it was.
int IpcPutRecord(IPC_MESSAGE* m, const void* record, size_t length);
template <class T>
int IpcPutRecord(IPC_MESSAGE* m, const T& record) {
  static_assert(std::is_trivially_copyable_v<T>, "records are plain bytes");
  static_assert(sizeof(T) <= IPC_MESSAGE_DATA_SIZE, "the record must fit the message");
  return IpcPutRecord(m, &record, sizeof(T));
}

// A text at the start of data, cut to 799 characters; size = its characters
// (without the NUL). A null text gives size 0.
int IpcPutText(IPC_MESSAGE* m, const char* text);
// An integer, then a text cut to 795 characters; size = 4 + its characters.
int IpcPutIntText(IPC_MESSAGE* m, int32_t value, const char* text);

// The size field clamped to 0..800.
int IpcDataSize(const IPC_MESSAGE& m);

// Integer parameter `index` (0 the first): only the bytes the message carries
// count, so a message whose size ends before it gives 0. A negative index gives 0.
int32_t IpcGetInt(const IPC_MESSAGE& m, int index);

// Copies min(size, length) bytes to out and zeroes the rest of out; returns
// the bytes copied.
size_t IpcGetRecord(const IPC_MESSAGE& m, void* out, size_t length);
template <class T>
size_t IpcGetRecord(const IPC_MESSAGE& m, T* out) {
  static_assert(std::is_trivially_copyable_v<T>, "records are plain bytes");
  return IpcGetRecord(m, out, sizeof(T));
}
// Copies min(size, length) bytes to out and leaves the rest of out as it was
// (a status block that a shorter message updates in part).
size_t IpcUpdateRecord(const IPC_MESSAGE& m, void* out, size_t length);

// The text that starts at byte `offset` of data (4 after a leading integer):
// at most the characters the size covers, at most 799, and at most
// out_size - 1; it ends at the first NUL. out always ends with a NUL (when
// out_size > 0). Returns the characters copied.
int IpcGetText(const IPC_MESSAGE& m, char* out, size_t out_size, int offset = 0);
