#include "sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "board/board.h"
#include "component_log.h"

namespace {

bool Under(const std::string& path, const char* dir) {
  std::string d = dir;
  return path.compare(0, d.size(), d) == 0 && (path.size() == d.size() || path[d.size()] == '/');
}

// Doubled slashes and "." parts removed; ".." kept (it only ever makes a path
// look less like a device path, and any ".." is refused below).
std::string Tidy(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && !out.empty() && out.back() == '/') continue;
    out += path[i];
  }
  std::string::size_type p;
  while ((p = out.find("/./")) != std::string::npos) out.erase(p, 2);
  return out;
}

}  // namespace

bool SysfsWriteAllowed(const std::string& path) {
#ifdef BB_BOARD_TARGET
  (void)path;
  return true;
#else
  if (BoardHasRoot()) return true;
  std::string p = Tidy(path);
  if (p.empty() || p[0] != '/' || p.find("..") != std::string::npos) return false;
  return !Under(p, "/sys") && !Under(p, "/dev") && !Under(p, "/proc");
#endif
}

bool SysfsExists(const std::string& path) {
  struct stat st;
  return stat(BoardPath(path).c_str(), &st) == 0;
}

int SysfsReadLine(const std::string& path, std::string* line) {
  line->clear();
  int fd = open(BoardPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[256];
  ssize_t n;
  do {
    n = read(fd, buf, sizeof(buf));
  } while (n < 0 && errno == EINTR);
  int error = errno;
  close(fd);
  if (n < 0) {
    errno = error;
    return -1;
  }
  line->assign(buf, static_cast<size_t>(n));
  std::string::size_type end = line->find('\n');
  if (end != std::string::npos) line->erase(end);
  return 1;
}

int SysfsWriteText(const std::string& path, const std::string& text) {
  if (!SysfsWriteAllowed(path)) {
    kComponentLog.Print(-1, "SysfsWriteText: refused to write \"%s\" on a development machine without a board root\n",
                        path.c_str());
    errno = EPERM;
    return -1;
  }
  int fd = open(BoardPath(path).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  int error = errno;
  if (close(fd) != 0 && n >= 0) {
    n = -1;
    error = errno;
  }
  if (n != static_cast<ssize_t>(text.size())) {
    errno = n < 0 ? error : EIO;
    return -1;
  }
  return 1;
}
