// I2C transfers: the kernel's i2c-dev on the board, the simulator's bus
// sockets under a board root.
#include "board/board_i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_sim_i2c.h"
#include "board_log.h"

namespace {

// The longest wait for one answer under a board root: BoardI2cOpen sets it on the socket, and
// SimTransfer turns its expiry into ETIMEDOUT.
constexpr int kAnswerTimeoutSec = 5;

int Fail(int err) {
  errno = err;
  return -1;
}

int Refuse(const char* caller) {
  kBoardLog.Print(-1, "%s: refused to use an I2C bus on a development machine without a board root\n", caller);
  return Fail(EPERM);
}

// Runs before either kind of transfer, so both may use count and the buffers as they stand. A
// message of length 0 may have a null buf.
bool ValidMessages(const BoardI2cMsg* msgs, int count) {
  if (!msgs || count < 1 || count > kSimI2cMaxMessages) return false;
  for (int i = 0; i < count; ++i)
    if (msgs[i].len > 0 && !msgs[i].buf) return false;
  return true;
}

// Under a board root: one request, one answer.
int SimTransfer(int fd, BoardI2cMsg* msgs, int count) {
  size_t wrote = 0, read = 0;
  // Reads count towards the answer, everything else towards the request: a 1-byte write followed
  // by a 6-byte read gives wrote 1 and read 6.
  for (int i = 0; i < count; ++i) (msgs[i].flags & kBoardI2cRead ? read : wrote) += msgs[i].len;
  if (wrote > kSimI2cMaxBytes || read > kSimI2cMaxBytes) return Fail(EINVAL);
  // Layout: the head, one SimI2cWireMsg for each message, then the bytes of the writes in message
  // order. A read is present only as its wire message.
  std::vector<uint8_t> request(sizeof(SimI2cRequestHead) + count * sizeof(SimI2cWireMsg) + wrote);
  SimI2cRequestHead head{kSimI2cMagic, static_cast<uint32_t>(count)};
  memcpy(request.data(), &head, sizeof(head));
  size_t at = sizeof(head);
  for (int i = 0; i < count; ++i) {
    SimI2cWireMsg m{msgs[i].addr, msgs[i].flags, msgs[i].len, 0};
    memcpy(request.data() + at, &m, sizeof(m));
    at += sizeof(m);
  }
  for (int i = 0; i < count; ++i) {
    if (msgs[i].flags & kBoardI2cRead || msgs[i].len == 0) continue;
    memcpy(request.data() + at, msgs[i].buf, msgs[i].len);
    at += msgs[i].len;
  }
  ssize_t n;
  do {
    n = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  // One byte more than the right answer needs. recv cuts a longer packet to the buffer, and the
  // spare byte then makes n differ from the exact size checked below.
  std::vector<uint8_t> answer(sizeof(SimI2cAnswerHead) + read + 1);
  do {
    n = recv(fd, answer.data(), answer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
  SimI2cAnswerHead ah;
  // recv gives 0 when the other end has closed the socket; any other short count is a malformed
  // answer.
  if (static_cast<size_t>(n) < sizeof(ah)) return Fail(n == 0 ? ECONNRESET : EPROTO);
  memcpy(&ah, answer.data(), sizeof(ah));
  if (ah.magic != kSimI2cMagic) return Fail(EPROTO);
  if (ah.error != 0) return Fail(ah.error);
  // Checked before the first copy, so a failed transfer leaves the callers' read buffers as they
  // were.
  if (static_cast<size_t>(n) != sizeof(ah) + read || ah.done != count) return Fail(EPROTO);
  at = sizeof(ah);
  for (int i = 0; i < count; ++i) {
    if (!(msgs[i].flags & kBoardI2cRead) || msgs[i].len == 0) continue;
    memcpy(msgs[i].buf, answer.data() + at, msgs[i].len);
    at += msgs[i].len;
  }
  return ah.done;
}

}  // namespace

// A path too long for sun_path is reached through its folder, opened here and named as
// /proc/self/fd/N. On success dir_fd is -1 or a descriptor that the caller keeps open until
// connect is done and then closes.
bool SimI2cAddress(const std::string& host_path, struct sockaddr_un* addr, int* dir_fd) {
  *dir_fd = -1;
  memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // Strictly less, to leave room for the closing zero byte.
  if (host_path.size() < sizeof(addr->sun_path)) {
    memcpy(addr->sun_path, host_path.c_str(), host_path.size() + 1);
    return true;
  }
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) {
    errno = ENAMETOOLONG;
    return false;
  }
  *dir_fd = open(slash == 0 ? "/" : host_path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (*dir_fd < 0) return false;
  std::string via = "/proc/self/fd/" + std::to_string(*dir_fd) + host_path.substr(slash);
  if (via.size() >= sizeof(addr->sun_path)) {
    close(*dir_fd);
    *dir_fd = -1;
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(addr->sun_path, via.c_str(), via.size() + 1);
  return true;
}

int BoardI2cOpen(const char* node) {
  if (!node || !*node) return Fail(EINVAL);
  if (BoardHasRoot()) {
    struct sockaddr_un addr;
    int dir_fd = -1;
    if (!SimI2cAddress(BoardPath(node), &addr, &dir_fd)) return -1;
    // A packet socket keeps each send as one record, so SimTransfer can take one recv as one whole
    // answer.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    int r = fd < 0 ? -1 : connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
    // Kept here because close and the log may change errno.
    int saved = errno;
    if (dir_fd >= 0) close(dir_fd);
    if (r != 0) {
      if (fd >= 0) close(fd);
      kBoardLog.Print(1, "BoardI2cOpen: %s: %s\n", node, strerror(saved));
      return Fail(saved);
    }
    struct timeval tv = {kAnswerTimeoutSec, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return fd;
  }
  if (!BoardIsTargetBuild()) return Refuse("BoardI2cOpen");
  int fd = open(node, O_RDWR | O_CLOEXEC);
  if (fd < 0) kBoardLog.Print(1, "BoardI2cOpen: %s: %s\n", node, strerror(errno));
  return fd;
}

int BoardI2cTransfer(int fd, BoardI2cMsg* msgs, int count) {
  if (fd < 0) return Fail(EBADF);
  if (!ValidMessages(msgs, count)) return Fail(EINVAL);
  if (BoardHasRoot()) return SimTransfer(fd, msgs, count);
  if (!BoardIsTargetBuild()) return Refuse("BoardI2cTransfer");
  // The kernel's messages point at the caller's own buffers, so bytes read need no copy back.
  std::vector<struct i2c_msg> km(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    km[i].addr = msgs[i].addr;
    km[i].flags = msgs[i].flags;
    km[i].len = msgs[i].len;
    km[i].buf = msgs[i].buf;
  }
  struct i2c_rdwr_ioctl_data data;
  data.msgs = km.data();
  data.nmsgs = static_cast<__u32>(count);
  int r = ioctl(fd, I2C_RDWR, &data);
  // Any count of messages done, zero too, is success.
  return r < 0 ? -1 : r;
}

int BoardI2cClose(int fd) {
  if (fd < 0) return Fail(EBADF);
  return close(fd) == 0 ? 1 : -1;
}
