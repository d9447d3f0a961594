/*
 * Builds and reads the fixed-size messages. The put functions check their input, then go through
 * Fill, which clears the whole payload before copying, so no bytes of an earlier message remain.
 * The get functions bound their reads through IpcDataSize, because the size field is set by the
 * sender and can be negative or larger than the data area.
 */
#include "common/ipc_helpers.h"

#include <cstring>

#include "common/log.h"

namespace {

const bb::LogModule kLog("[IPC] ", "BB_DEBUG_IPC");

// With the 800-byte data area this is 200 integers.
constexpr int kMaxInts = IPC_MESSAGE_DATA_SIZE / 4;

// Clears the payload and writes length bytes of data at the start.
void Fill(IPC_MESSAGE* m, const void* data, size_t length) {
  // The clearing comes first, so data must not point into this message's own payload.
  std::memset(m->data, 0, sizeof m->data);
  if (length > 0) std::memcpy(m->data, data, length);
  m->size = static_cast<int32_t>(length);
}

size_t TextLength(const char* text, size_t max) { return text ? strnlen(text, max) : 0; }

}  // namespace

IPC_MESSAGE IpcMake(int32_t type, int32_t id) {
  IPC_MESSAGE m;
  std::memset(&m, 0, sizeof m);
  m.type = type;
  m.id = id;
  return m;
}

int IpcPutInts(IPC_MESSAGE* m, const int32_t* values, int count) {
  if (!m || count < 0 || count > kMaxInts || (count > 0 && !values)) {
    kLog.Print(-1, "IpcPutInts: refused %d values\n", count);
    return 0;
  }
  // Integers travel little-endian; the host is little-endian too.
  Fill(m, values, static_cast<size_t>(count) * 4);
  return 1;
}

int IpcPutInt(IPC_MESSAGE* m, int32_t value) { return IpcPutInts(m, &value, 1); }

int IpcPut2Int(IPC_MESSAGE* m, int32_t first, int32_t second) {
  const int32_t values[2] = {first, second};
  return IpcPutInts(m, values, 2);
}

int IpcPutRecord(IPC_MESSAGE* m, const void* record, size_t length) {
  if (!m) {
    kLog.Print(-1, "IpcPutRecord: no message\n");
    return 0;
  }
  if (length > static_cast<size_t>(IPC_MESSAGE_DATA_SIZE) || (length > 0 && !record)) {
    kLog.Print(-1, "IpcPutRecord: record of %zu bytes refused for id %d (at most %d)\n", length,
               m->id, IPC_MESSAGE_DATA_SIZE);
    return 0;
  }
  Fill(m, record, length);
  return 1;
}

int IpcPutText(IPC_MESSAGE* m, const char* text) {
  if (!m) {
    kLog.Print(-1, "IpcPutText: no message\n");
    return 0;
  }
  Fill(m, text, TextLength(text, kIpcTextMax));
  return 1;
}

int IpcPutIntText(IPC_MESSAGE* m, int32_t value, const char* text) {
  if (!m) {
    kLog.Print(-1, "IpcPutIntText: no message\n");
    return 0;
  }
  // Four bytes go to the integer, so the text is cut earlier and the total stays within
  // kIpcTextMax.
  const size_t n = TextLength(text, kIpcTextMax - 4);
  Fill(m, &value, 4);
  if (n > 0) std::memcpy(m->data + 4, text, n);
  // Fill has set the size to 4; the characters count too, but not the NUL.
  m->size = static_cast<int32_t>(4 + n);
  return 1;
}

int IpcDataSize(const IPC_MESSAGE& m) {
  if (m.size < 0) return 0;
  if (m.size > IPC_MESSAGE_DATA_SIZE) return IPC_MESSAGE_DATA_SIZE;
  return m.size;
}

int32_t IpcGetInt(const IPC_MESSAGE& m, int index) {
  if (index < 0 || index >= kMaxInts) return 0;
  const int start = index * 4;
  // For a size of 6 and index 1, start is 4 and 2 bytes are carried; they fill the low half of
  // value and the upper half stays 0.
  const int carried = IpcDataSize(m) - start;
  if (carried <= 0) return 0;
  int32_t value = 0;
  std::memcpy(&value, m.data + start, carried < 4 ? static_cast<size_t>(carried) : 4);
  return value;
}

// Overwrites only the carried bytes of out, so a short message updates just the front of a block.
size_t IpcUpdateRecord(const IPC_MESSAGE& m, void* out, size_t length) {
  if (!out) return 0;
  size_t n = static_cast<size_t>(IpcDataSize(m));
  if (n > length) n = length;
  if (n > 0) std::memcpy(out, m.data, n);
  return n;
}

size_t IpcGetRecord(const IPC_MESSAGE& m, void* out, size_t length) {
  if (!out) return 0;
  std::memset(out, 0, length);
  return IpcUpdateRecord(m, out, length);
}

int IpcGetText(const IPC_MESSAGE& m, char* out, size_t out_size, int offset) {
  if (!out || out_size == 0) return 0;
  out[0] = '\0';
  if (offset < 0 || offset >= IPC_MESSAGE_DATA_SIZE) return 0;
  size_t n = IpcDataSize(m) > offset ? static_cast<size_t>(IpcDataSize(m) - offset) : 0;
  // The limit applies to the position in the data area: offset 4 leaves at most 795 characters.
  // The offset check above keeps the difference from going negative.
  if (n > static_cast<size_t>(kIpcTextMax - offset)) n = static_cast<size_t>(kIpcTextMax - offset);
  if (n > out_size - 1) n = out_size - 1;
  // A NUL inside the carried bytes ends the text early, even when the size counts more.
  n = strnlen(reinterpret_cast<const char*>(m.data + offset), n);
  std::memcpy(out, m.data + offset, n);
  out[n] = '\0';
  return static_cast<int>(n);
}
