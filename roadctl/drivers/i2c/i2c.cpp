// CI2C: one combined transfer per call, the node opened and closed around it.
#include "drivers/i2c/i2c.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "board/board_i2c.h"
#include "common/log.h"
#include "libcomponent/libcomponent.h"

namespace {

constexpr size_t kPathBlock = 128;
constexpr size_t kPrintBlock = 1024;
// Message lengths are 16 bits wide, so 0x10000 would be cut to 0 by the casts below.
constexpr unsigned kMaxLength = 0xffff;
constexpr int kDumpLevel = 3;
constexpr int kCannotOpen = -2;

// A short write continues with the rest of the text; an error or a write of nothing drops what is
// left without a report.
void WriteOut(const char* text, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t w = write(STDOUT_FILENO, text + done, len - done);
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

}  // namespace

// Both buffers must exist before the first DrvDebug, which reads the path and formats into
// printBuffer. A null path becomes an empty one, and a longer path is cut to 127 characters, with
// the zeroed last byte ending it.
CI2C::CI2C(const char* nodePath, unsigned slave) : address(slave) {
  debugLevel = bb::ReadDebugLevel("BB_DEBUG_I2C");
  path = static_cast<char*>(bbMemAlloc(kPathBlock));
  printBuffer = static_cast<char*>(bbMemAlloc(kPrintBlock));
  memset(path, 0, kPathBlock);
  memset(printBuffer, 0, kPrintBlock);
  if (nodePath) strncpy(path, nodePath, kPathBlock - 1);
  DrvDebug(0, "device. addr - %x\n", address * 2);
}

CI2C::~CI2C() {
  // The line is printed before the buffers are freed, because DrvDebug needs both.
  DrvDebug(0, "%x device close.\n", address * 2);
  bbMemFree(printBuffer);
  bbMemFree(path);
}

void CI2C::DrvDebug(int level, const char* fmt, ...) {
  if (level > debugLevel) return;
  int head = snprintf(printBuffer, kPrintBlock, "[%s] ", path);
  if (head < 0 || static_cast<size_t>(head) >= kPrintBlock - 1) return;
  va_list ap;
  va_start(ap, fmt);
  // The text is limited to one byte less than the buffer, which leaves room for the newline added
  // below. Longer text is cut.
  vsnprintf(printBuffer + head, kPrintBlock - 1 - static_cast<size_t>(head), fmt, ap);
  va_end(ap);
  size_t len = strnlen(printBuffer, kPrintBlock - 1);
  // The "[path] " prefix keeps len above zero. The added newline may overwrite the terminator, so
  // the length is passed on explicitly.
  if (printBuffer[len - 1] != '\n') printBuffer[len++] = '\n';
  WriteOut(printBuffer, len);
}

// -2 is kept apart from -1 so that Report can tell a node that did not open from a failed
// transfer. Any non-negative result becomes 0, and fd is valid only within this call.
int CI2C::Transfer(BoardI2cMsg* msgs, int count) {
  fd = BoardI2cOpen(path);
  if (fd < 0) return kCannotOpen;
  int r = BoardI2cTransfer(fd, msgs, count);
  BoardI2cClose(fd);
  fd = -1;
  return r < 0 ? -1 : 0;
}

int CI2C::Report(bool isRead, int rc, int reg, const unsigned char* data, unsigned length) {
  const char* op = isRead ? "Read" : "Write";
  if (rc == kCannotOpen) {
    DrvDebug(-1, "%s - %x device can't open\n", op, address * 2);
    return -1;
  }
  if (rc < 0) {
    if (isRead)
      DrvDebug(-1, "Read - %x read error(%d)\n", address * 2, rc);
    else
      DrvDebug(-1, "write error(%d)\n", rc);
    return -1;
  }
  // Failures have returned by now, so the bytes of a failed read are not dumped.
  if (debugLevel < kDumpLevel) return 0;
  char head[96];
  snprintf(head, sizeof(head), "%x - %s. length - %u,", address * 2, op, length);
  std::string line = head;
  if (reg >= 0) {
    snprintf(head, sizeof(head), " addr - %x,", reg);
    line += head;
  }
  // Long data stops once the line fills the print buffer's size; DrvDebug cuts the remainder.
  for (unsigned i = 0; i < length && line.size() < kPrintBlock; ++i) {
    snprintf(head, sizeof(head), " data(%u):%x", i, data[i]);
    line += head;
  }
  DrvDebug(kDumpLevel, "%s\n", line.c_str());
  return 0;
}

// Null data passes only with length 0. Subtracting extra from the limit avoids the wrap that
// length + extra could have: for Write, 0xffff is refused as 0xffff > 0xfffe.
bool CI2C::Fits(bool isRead, const unsigned char* data, unsigned length, unsigned extra) {
  if ((data || length == 0) && length <= kMaxLength - extra) return true;
  DrvDebug(-1, "%s - %x: %u bytes refused\n", isRead ? "Read" : "Write", address * 2, length);
  return false;
}

int CI2C::Read(unsigned char reg, unsigned char* data, unsigned length) {
  if (!Fits(true, data, length, 0)) return -1;
  unsigned char r = reg;
  // The register write and the read travel as two messages of one transfer.
  BoardI2cMsg msgs[2] = {{static_cast<uint16_t>(address), 0, 1, &r},
                         {static_cast<uint16_t>(address), kBoardI2cRead, static_cast<uint16_t>(length), data}};
  return Report(true, Transfer(msgs, 2), reg, data, length);
}

int CI2C::Read2(unsigned char* data, unsigned length) {
  if (!Fits(true, data, length, 0)) return -1;
  BoardI2cMsg msg = {static_cast<uint16_t>(address), kBoardI2cRead, static_cast<uint16_t>(length), data};
  return Report(true, Transfer(&msg, 1), -1, data, length);
}

int CI2C::Write(unsigned char reg, unsigned char* data, unsigned length) {
  if (!Fits(false, data, length, 1)) return -1;
  // The register and the data must be contiguous to form one message. The copy is freed right
  // after the transfer, and Report dumps the caller's bytes, so data(0) is the first byte after
  // the register.
  unsigned char* block = static_cast<unsigned char*>(bbMemAlloc(length + 1));
  block[0] = reg;
  if (length > 0) memcpy(block + 1, data, length);
  BoardI2cMsg msg = {static_cast<uint16_t>(address), 0, static_cast<uint16_t>(length + 1), block};
  int rc = Transfer(&msg, 1);
  bbMemFree(block);
  return Report(false, rc, reg, data, length);
}

int CI2C::Write2(unsigned char* data, unsigned length) {
  if (!Fits(false, data, length, 0)) return -1;
  // An empty write still gets a block of one byte, while the message keeps its length of 0.
  unsigned char* block = static_cast<unsigned char*>(bbMemAlloc(length > 0 ? length : 1));
  if (length > 0) memcpy(block, data, length);
  BoardI2cMsg msg = {static_cast<uint16_t>(address), 0, static_cast<uint16_t>(length), block};
  int rc = Transfer(&msg, 1);
  bbMemFree(block);
  return Report(false, rc, -1, data, length);
}
