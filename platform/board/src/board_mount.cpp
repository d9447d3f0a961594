/*
 * Mounts, free space and kernel device events: the kernel's own calls without a board root, a
 * simulation on files below the root with one. Mount and unmount change the simulated state under
 * SimCardLock and raise g_generation, which makes the next statfs count the card's used bytes
 * afresh. An event socket is opened, bound, read and closed in that order; under a root it is a
 * Unix datagram socket whose file is remembered by descriptor from bind to close.
 */
#include "board/board_mount.h"

#include <errno.h>
#include <linux/netlink.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "board/board.h"
#include "board/board_sim_card.h"
#include "board_log.h"
#include "board_path_util.h"

const char kBoardUeventDir[] = "/sim/uevent.d";
const char kBoardUeventSender[] = "/sim/uevent.src";

namespace {

// A development machine without a board root never mounts.
int RefusedOnHost(const char* caller, const std::string& what) {
  if (BoardIsTargetBuild() || BoardHasRoot()) return 0;
  kBoardLog.Print(-1, "%s: refused \"%s\" on a development machine without a board root\n", caller, what.c_str());
  errno = EPERM;
  return 1;
}

// Used bytes of a mounted card, counted again at most every 200 ms (the
// recorder asks for the free space often; a card folder holds thousands of
// recordings). A mount or unmount of this process starts a new count.
struct UsedCache {
  std::mutex mu;
  std::string dir;
  std::chrono::steady_clock::time_point at;
  uint64_t used = 0;
};
UsedCache g_used;
std::atomic<unsigned> g_generation{0};
// Guarded by g_used.mu. It starts different from g_generation, so the first call counts.
unsigned g_cached_generation = ~0u;
constexpr auto kUsedFresh = std::chrono::milliseconds(200);

uint64_t CardUsed(const std::string& host_dir) {
  std::lock_guard<std::mutex> lock(g_used.mu);
  auto now = std::chrono::steady_clock::now();
  // Read before the count: a mount that comes during the count leaves an older number in the
  // cache, and the next call counts again.
  unsigned gen = g_generation.load();
  if (g_used.dir == host_dir && gen == g_cached_generation && now - g_used.at < kUsedFresh) return g_used.used;
  g_used.used = SimUsedBytes(host_dir);
  g_used.dir = host_dir;
  g_used.at = now;
  g_cached_generation = gen;
  return g_used.used;
}

// Starts from the host's own statfs, which fails for a missing path. Its figures are replaced only
// when the path lies on a simulated mount whose card loads.
int SimStatfs(const std::string& path, struct statfs* st) {
  const std::string& root = BoardRoot();
  std::string board = NormalizePath(path);
  std::string host = BoardPath(board);
  if (statfs(host.c_str(), st) != 0) return -1;
  const SimMount* best = nullptr;
  std::vector<SimMount> mounts = SimReadMounts(root);
  // The deepest mount wins: with mounts on /mnt and /mnt/card, /mnt/card/a belongs to the second.
  // best points into mounts, so the vector must not change afterwards.
  for (const SimMount& m : mounts)
    if (PathIsUnder(board, m.dir) && (!best || m.dir.size() > best->dir.size())) best = &m;
  if (!best) return 1;
  SimCard card;
  if (SimCardLoad(root, best->card, &card) <= 0) return 1;
  uint64_t bsize = uint64_t(card.cluster_kb) * 1024;
  uint64_t blocks = uint64_t(card.size_mb) * 1024 * 1024 / bsize;
  // Rounded up to whole clusters: with 32 KB clusters, 40000 bytes give (40000 + 32767) / 32768 =
  // 2 blocks.
  uint64_t used = best->stale ? 0 : (CardUsed(BoardPath(best->dir)) + bsize - 1) / bsize;
  if (best->stale) blocks = 0;
  // The numbers are unsigned: a folder holding more than the card's size must give 0 here, not
  // wrap round.
  uint64_t free_blocks = used < blocks ? blocks - used : 0;
  memset(st, 0, sizeof(*st));
  st->f_type = best->type == "vfat" ? kBoardFatMagic : kBoardFuseMagic;
  st->f_bsize = static_cast<long>(bsize);
  st->f_frsize = static_cast<long>(bsize);
  st->f_blocks = blocks;
  st->f_bfree = free_blocks;
  st->f_bavail = free_blocks;
  st->f_namelen = 1530;
  return 1;
}

// Socket files bound under a root, by descriptor.
std::mutex g_sock_mu;
std::map<int, std::string> g_sock_files;
std::atomic<unsigned> g_sock_count{0};

bool FillUnix(const std::string& host, sockaddr_un* a) {
  memset(a, 0, sizeof(*a));
  a->sun_family = AF_UNIX;
  // A name that fills sun_path is refused, since a zero from the memset has to remain behind it.
  if (host.size() >= sizeof(a->sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(a->sun_path, host.c_str(), host.size());
  return true;
}

}  // namespace

int BoardMount(const std::string& device, const std::string& dir, const char* fstype, unsigned long flags,
               const char* options) {
  if (RefusedOnHost("BoardMount", "mount " + device + " " + dir)) return -1;
  if (!fstype) {
    errno = EINVAL;
    return -1;
  }
  if (!BoardHasRoot()) {
    if (mount(device.c_str(), dir.c_str(), fstype, flags, options) == 0) return 1;
    return -1;
  }
  std::string kind = fstype;
  if (kind != "vfat") {
    errno = ENODEV;
    return -1;
  }
  SimCardLock lock(BoardRoot());
  int r = SimMountCard(BoardRoot(), NormalizePath(device), NormalizePath(dir), kind);
  // Raised after a failure too, which costs no more than one extra count.
  ++g_generation;
  return r;
}

int BoardUmount(const std::string& dir) {
  if (RefusedOnHost("BoardUmount", "umount " + dir)) return -1;
  if (!BoardHasRoot()) return umount(dir.c_str()) == 0 ? 1 : -1;
  SimCardLock lock(BoardRoot());
  int r = SimUnmountCard(BoardRoot(), NormalizePath(dir));
  ++g_generation;
  return r;
}

int BoardStatfs(const std::string& path, struct statfs* st) {
  if (!st) {
    errno = EFAULT;
    return -1;
  }
  if (!BoardHasRoot()) return statfs(path.c_str(), st) == 0 ? 1 : -1;
  return SimStatfs(path, st);
}

// Makes the next simulated statfs count again instead of giving a figure up to 200 ms old.
void BoardStatfsForget() { ++g_generation; }

int BoardUeventOpen() {
  if (!BoardHasRoot()) return socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

int BoardUeventBind(int fd) {
  if (!BoardHasRoot()) {
    sockaddr_nl a;
    memset(&a, 0, sizeof(a));
    a.nl_family = AF_NETLINK;
    a.nl_pid = 0;
    a.nl_groups = 0x11;
    return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 ? 1 : -1;
  }
  // The process id and a counter keep the names apart: the first socket of process 812 is
  // 812-1.sock.
  std::string file = BoardPath(std::string(kBoardUeventDir) + "/" + std::to_string(getpid()) + "-" +
                               std::to_string(++g_sock_count) + ".sock");
  sockaddr_un a;
  if (!FillUnix(file, &a)) return -1;
  // A file left by an earlier process with the same id would make bind fail with EADDRINUSE.
  unlink(file.c_str());
  // bind then creates the file with mode 0600. The mask belongs to the whole process, so it is put
  // back before the result is looked at.
  mode_t old = umask(0177);
  int r = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  umask(old);
  if (r != 0) return -1;
  std::lock_guard<std::mutex> lock(g_sock_mu);
  g_sock_files[fd] = file;
  return 1;
}

ssize_t BoardUeventReceive(int fd, char* buf, size_t len, bool* from_kernel) {
  bool kernel = false;
  ssize_t n;
  if (!BoardHasRoot()) {
    sockaddr_nl from;
    memset(&from, 0, sizeof(from));
    iovec iov{buf, len};
    msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_name = &from;
    msg.msg_namelen = sizeof(from);
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    n = recvmsg(fd, &msg, 0);
    // Netlink marks messages from the kernel with port id 0.
    kernel = n >= 0 && msg.msg_namelen >= sizeof(from) && from.nl_family == AF_NETLINK && from.nl_pid == 0;
  } else {
    sockaddr_un from;
    memset(&from, 0, sizeof(from));
    socklen_t flen = sizeof(from);
    n = recvfrom(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&from), &flen);
    std::string sender = BoardPath(kBoardUeventSender);
    // A sender without a bound name leaves flen too short to hold a path, so from.sun_path is not
    // compared.
    kernel = n >= 0 && flen > offsetof(sockaddr_un, sun_path) &&
             strncmp(from.sun_path, sender.c_str(), sizeof(from.sun_path)) == 0;
  }
  if (from_kernel) *from_kernel = kernel;
  return n;
}

void BoardUeventClose(int fd) {
  if (fd < 0) return;
  std::string file;
  {
    std::lock_guard<std::mutex> lock(g_sock_mu);
    // Taken out before close: once fd is closed, its number may go to another thread's socket,
    // whose entry would then be the one erased.
    auto it = g_sock_files.find(fd);
    if (it != g_sock_files.end()) {
      file = it->second;
      g_sock_files.erase(it);
    }
  }
  close(fd);
  if (!file.empty()) unlink(file.c_str());
}
