// Guards that keep a development machine's devices, kernel files and clock
// out of reach of the board programs.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "board/board.h"
#include "board_log.h"
#include "board_path_util.h"

namespace {

// The host path that a write to path would really reach: made absolute
// against the working folder, "." and ".." removed, and the longest existing
// leading part resolved through its links.
std::string HostTarget(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd))) return NormalizePath("/" + abs);
    abs = std::string(cwd) + "/" + abs;
  }
  abs = NormalizePath(abs);
  std::string head = abs;
  std::string tail;
  while (true) {
    char real[PATH_MAX];
    if (realpath(head.c_str(), real)) return NormalizePath(std::string(real) + tail);
    size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return abs;
    tail = head.substr(slash) + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

}  // namespace

bool BoardIsTargetBuild() {
#ifdef BB_BOARD_TARGET
  return true;
#else
  return false;
#endif
}

bool BoardIsDevicePath(const std::string& path) {
  std::string p = NormalizePath(path);
  return PathIsUnder(p, "/sys") || PathIsUnder(p, "/dev") || PathIsUnder(p, "/proc");
}

int BoardGuardWrite(const char* caller, const std::string& path) {
  if (BoardIsTargetBuild() || BoardHasRoot()) return 1;
  if (!BoardIsDevicePath(path) && !BoardIsDevicePath(HostTarget(path))) return 1;
  kBoardLog.Print(-1, "%s: refused to write \"%s\" on a development machine without a board root\n",
                  caller, path.c_str());
  errno = EPERM;
  return 0;
}

int BoardGuardSetClock(const char* caller) {
  if (BoardIsTargetBuild()) return 1;
  kBoardLog.Print(-1, "%s: refused to set the clock of a development machine\n", caller);
  errno = EPERM;
  return 0;
}
