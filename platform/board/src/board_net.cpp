/*
 * Opens listening TCP ports and looks up interface addresses. Under a board root a port is
 * virtual: the socket listens on a loopback port picked by the kernel, and a file named after the
 * asked port holds the real address, which BoardNetTcpAddress reads back. The port's lock stays in
 * g_port_locks until BoardCloseListen, so a listener must be closed there, with the port it was
 * opened with. Without a root the kernel's own ports and addresses are used.
 */
#include "board/board_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "board/board.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "board_log.h"

const char kBoardNetTcpDir[] = "/sim/net/tcp";
const char kBoardNetIfDir[] = "/sim/netif";

namespace {

// Under a root: the lock descriptor held for each listening descriptor. The
// lock file of a port is held with flock while its listener lives, so that a
// second listener of the port fails as on the board, and a listener that died
// leaves a port that the next one may take.
std::mutex g_lock_mutex;
// Guarded by g_lock_mutex; ListenUnderRoot adds an entry and BoardCloseListen takes it out.
std::map<int, int> g_port_locks;

std::string LockFile(int port) { return std::string(kBoardNetTcpDir) + "/." + std::to_string(port) + ".lock"; }

int Fail(const char* what, int port, int error) {
  kBoardLog.Print(-1, "BoardListenTcp(%d): %s: %s\n", port, what, strerror(error));
  // Set after the log call, which may change errno itself.
  errno = error;
  return -1;
}

// A socket bound to addr:port and listening; -1 with errno.
int BindListen(in_addr_t addr, int port, int backlog, bool reuse) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a restarted program take its port again while old connections are still in TIME_WAIT.
  if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(uint16_t(port));
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// The IPv4 address of an interface: 1, or 0.
int InterfaceAddress(const std::string& name, in_addr_t* addr) {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int found = 0;
  for (struct ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // ifa_addr is null for an interface without an address. The first IPv4 address found ends the
    // loop.
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && name == i->ifa_name) {
      *addr = reinterpret_cast<struct sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
      found = 1;
    }
  }
  freeifaddrs(list);
  return found;
}

int ListenUnderRoot(int port, int backlog) {
  std::string dir = BoardPath(kBoardNetTcpDir);
  if (HostMakeFolders(dir, 0755) != 1) return Fail("cannot make the port folder", port, errno);
  int lock = BoardOpen(LockFile(port), O_RDWR | O_CREAT, 0644);
  if (lock < 0) return Fail("cannot open the port lock", port, errno);
  // The lock, not the file, marks a living listener: .8080.lock stays on disk, and the kernel
  // drops the flock with its last descriptor. LOCK_NB fails at once instead of waiting.
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    close(lock);
    return Fail("the port has a listener", port, EADDRINUSE);
  }
  int fd = BindListen(htonl(INADDR_LOOPBACK), 0, backlog, false);
  if (fd < 0) {
    int saved = errno;
    close(lock);
    return Fail("cannot listen on loopback", port, saved);
  }
  struct sockaddr_in sa;
  socklen_t len = sizeof sa;
  // The socket was bound to port 0, so the number picked is known only from here.
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&sa), &len);
  std::string text = "127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "\n";
  if (HostReplaceFile(BoardPath(BoardNetTcpFile(port)), text, true, 0644) != 1) {
    int saved = errno;
    close(fd);
    close(lock);
    return Fail("cannot publish the port", port, saved);
  }
  std::lock_guard<std::mutex> guard(g_lock_mutex);
  g_port_locks[fd] = lock;
  kBoardLog.Print(1, "BoardListenTcp(%d): listening on %s", port, text.c_str());
  return fd;
}

}  // namespace

std::string BoardNetTcpFile(int port) { return std::string(kBoardNetTcpDir) + "/" + std::to_string(port); }

// The interface counts only on the board without a root: empty means all addresses, a name means
// its IPv4 address. A development machine without a root listens on loopback, whatever interface
// was asked for.
int BoardListenTcp(const std::string& interface, int port, int backlog) {
  if (port < 1 || port > 65535) return Fail("bad port", port, EINVAL);
  if (backlog < 1) backlog = 1;
  if (BoardHasRoot()) return ListenUnderRoot(port, backlog);
  in_addr_t addr = htonl(INADDR_LOOPBACK);
  if (BoardIsTargetBuild()) {
    addr = htonl(INADDR_ANY);
    if (!interface.empty() && !InterfaceAddress(interface, &addr)) {
      return Fail(("no IPv4 address on " + interface).c_str(), port, ENODEV);
    }
  }
  int fd = BindListen(addr, port, backlog, true);
  if (fd < 0) return Fail("cannot listen", port, errno);
  return fd;
}

int BoardCloseListen(int fd, int port) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  int lock = -1;
  {
    std::lock_guard<std::mutex> guard(g_lock_mutex);
    // The entry goes before fd is closed, because the number may at once be given to a new
    // listener with an entry of its own.
    auto it = g_port_locks.find(fd);
    if (it != g_port_locks.end()) {
      lock = it->second;
      g_port_locks.erase(it);
    }
  }
  // The file goes while the lock is held: no new listener of the port has
  // published its own yet.
  if (lock >= 0 && BoardHasRoot()) BoardUnlink(BoardNetTcpFile(port));
  // The lock is released last, so the next listener of the port starts after this socket is
  // closed.
  int r = close(fd);
  if (lock >= 0) close(lock);
  return r == 0 ? 1 : -1;
}

int BoardNetTcpAddress(int port, std::string* address) {
  address->clear();
  if (!BoardHasRoot()) return 0;
  return BoardReadLine(BoardNetTcpFile(port), address, 64) > 0 && !address->empty() ? 1 : 0;
}

std::string BoardNetIfFile(const std::string& ifname) { return std::string(kBoardNetIfDir) + "/" + ifname; }

namespace {

bool GoodInterfaceName(const std::string& name) {
  // 15 characters and the closing zero fill the 16 bytes of ifr_name; KernelAddress copies the
  // name without a check of its own.
  if (name.empty() || name.size() > 15) return false;
  for (char c : name) {
    bool good = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '_' || c == '-';
    if (!good) return false;
  }
  return true;
}

// The kernel's address of the interface (the board, or the host without a root).
int KernelAddress(const std::string& name, in_addr_t* addr) {
  // Only a handle for the ioctl; nothing is sent through it.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct ifreq req;
  memset(&req, 0, sizeof req);
  memcpy(req.ifr_name, name.data(), name.size());
  int rc = ioctl(fd, SIOCGIFADDR, &req);
  close(fd);
  if (rc != 0 || req.ifr_addr.sa_family != AF_INET) return -1;
  *addr = reinterpret_cast<struct sockaddr_in*>(&req.ifr_addr)->sin_addr.s_addr;
  return 1;
}

}  // namespace

// Under a root an interface exists when its /sys/class/net folder does, and its address is the
// text of its file below /sim/netif. An interface without an address gives -1 like a missing one,
// and dotted stays empty.
int BoardInterfaceAddress(const std::string& ifname, std::string* dotted) {
  dotted->clear();
  if (!GoodInterfaceName(ifname)) {
    kBoardLog.Print(-1, "BoardInterfaceAddress: bad interface name\n");
    return -1;
  }
  if (BoardHasRoot()) {
    struct stat st;
    if (stat(BoardPath("/sys/class/net/" + ifname).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    std::string text = HostFileText(BoardPath(BoardNetIfFile(ifname)));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    struct in_addr a;
    // inet_pton accepts nothing but four decimal parts, so stray text in the file fails here.
    if (text.empty() || inet_pton(AF_INET, text.c_str(), &a) != 1) return -1;
    *dotted = text;
    return 1;
  }
  in_addr_t addr = 0;
  if (KernelAddress(ifname, &addr) != 1) return -1;
  char buf[INET_ADDRSTRLEN];
  struct in_addr a;
  a.s_addr = addr;
  if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return -1;
  *dotted = buf;
  return 1;
}
