/*
 * Wraps the usual file calls so that callers name board paths while BoardPath supplies the host
 * path. Calls that can change something ask BoardGuardWrite first, and OS failures are logged at
 * debug level with errno kept. Most report 1 or -1. Files below /sys and /proc under a board root
 * are written by replacing them, and BoardValueFile hides that difference behind one object that
 * can be read and written repeatedly.
 */
#include "board/board_file.h"

#include <glob.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "board/host_file.h"
#include "board_log.h"
#include "board_path_util.h"

namespace {

// O_CREAT and O_TRUNC count as writing even with O_RDONLY, because they change the file system.
bool OpenWrites(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

bool PathIsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool ModeWrites(const char* mode) {
  return strpbrk(mode, "wa+") != nullptr;
}

// Logs an OS failure at debug level, keeping errno for the caller.
void DebugFailure(const char* caller, const std::string& path) {
  int saved = errno;
  kBoardLog.Print(1, "%s: \"%s\": %s\n", caller, path.c_str(), strerror(saved));
  errno = saved;
}

// Reads up to the first line end (or max_len bytes) from fd, at offset at when
// positioned (pread) or from where it stands. 1 with *line, 0 when empty, -1.
int ReadFirstLine(const char* caller, const std::string& path, int fd, bool positioned, std::string* line,
                  size_t max_len) {
  std::string text;
  char buf[512];
  off_t at = 0;
  // Stops at the first newline, at max_len or at the end of the file, so a long file is not read
  // whole.
  while (text.size() < max_len && text.find('\n') == std::string::npos) {
    ssize_t n = positioned ? pread(fd, buf, sizeof(buf), at) : read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      DebugFailure(caller, path);
      return -1;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  // Tells an empty file (0) from an empty first line: a file holding just a newline returns 1 with
  // an empty *line. The newline itself is never included.
  if (text.empty()) return 0;
  size_t end = text.find('\n');
  if (end == std::string::npos) end = text.size();
  if (end > max_len) end = max_len;
  line->assign(text, 0, end);
  return 1;
}

}  // namespace

int BoardOpen(const std::string& path, int flags, mode_t mode) {
  if (OpenWrites(flags) && !BoardGuardWrite("BoardOpen", path)) return -1;
  int fd = open(BoardPath(path).c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) DebugFailure("BoardOpen", path);
  return fd;
}

FILE* BoardFopen(const std::string& path, const char* mode) {
  if (!mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (ModeWrites(mode) && !BoardGuardWrite("BoardFopen", path)) return nullptr;
  // The "e" makes the stream close-on-exec, matching O_CLOEXEC in BoardOpen.
  std::string m = std::string(mode) + "e";
  FILE* f = fopen(BoardPath(path).c_str(), m.c_str());
  if (!f) DebugFailure("BoardFopen", path);
  return f;
}

DIR* BoardOpendir(const std::string& path) {
  DIR* d = opendir(BoardPath(path).c_str());
  if (!d) DebugFailure("BoardOpendir", path);
  return d;
}

int BoardStat(const std::string& path, struct stat* st) {
  if (stat(BoardPath(path).c_str(), st) == 0) return 1;
  DebugFailure("BoardStat", path);
  return -1;
}

int BoardLstat(const std::string& path, struct stat* st) {
  if (lstat(BoardPath(path).c_str(), st) == 0) return 1;
  DebugFailure("BoardLstat", path);
  return -1;
}

// Resolves links on the host and gives the answer back as a board path. With a root of "/srv/b", a
// result of "/srv/b/etc/x" becomes "/etc/x".
int BoardRealPath(const std::string& path, std::string* resolved) {
  resolved->clear();
  char* host = realpath(BoardPath(path).c_str(), nullptr);
  if (!host) {
    DebugFailure("BoardRealPath", path);
    return -1;
  }
  std::string real(host);
  free(host);
  if (!BoardHasRoot() || !PathIsAbsolute(path)) {
    *resolved = real;
    return 1;
  }
  // The root is resolved too, since it may itself contain links; otherwise the prefix comparison
  // could fail for a file that lies inside it.
  char* root = realpath(BoardRoot().c_str(), nullptr);
  if (!root) {
    DebugFailure("BoardRealPath", BoardRoot());
    return -1;
  }
  std::string root_real(root);
  free(root);
  // A link leading out of the root has no board path, so it fails with EXDEV. The root itself
  // becomes "/".
  if (!PathIsUnder(real, root_real)) {
    errno = EXDEV;
    DebugFailure("BoardRealPath", path);
    return -1;
  }
  *resolved = real.size() == root_real.size() ? "/" : real.substr(root_real.size());
  return 1;
}

int BoardAccess(const std::string& path, int mode) {
  if (access(BoardPath(path).c_str(), mode) == 0) return 1;
  DebugFailure("BoardAccess", path);
  return -1;
}

int BoardUnlink(const std::string& path) {
  if (!BoardGuardWrite("BoardUnlink", path)) return -1;
  if (unlink(BoardPath(path).c_str()) == 0) return 1;
  DebugFailure("BoardUnlink", path);
  return -1;
}

int BoardRename(const std::string& from, const std::string& to) {
  // Both names are checked, as a rename changes both places.
  if (!BoardGuardWrite("BoardRename", from) || !BoardGuardWrite("BoardRename", to)) return -1;
  if (rename(BoardPath(from).c_str(), BoardPath(to).c_str()) == 0) return 1;
  // DebugFailure puts quotes around its path, so this text closes and reopens them to show two
  // quoted names.
  DebugFailure("BoardRename", from + "\" to \"" + to);
  return -1;
}

int BoardMkdirs(const std::string& path, mode_t mode) {
  if (!BoardGuardWrite("BoardMkdirs", path)) return -1;
  if (HostMakeFolders(BoardPath(path), mode) > 0) return 1;
  DebugFailure("BoardMkdirs", path);
  return -1;
}

int BoardReadLine(const std::string& path, std::string* line, size_t max_len) {
  line->clear();
  int fd = open(BoardPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DebugFailure("BoardReadLine", path);
    return -1;
  }
  int r = ReadFirstLine("BoardReadLine", path, fd, false, line, max_len);
  // close may overwrite errno, which the caller needs when reading failed.
  int saved = errno;
  close(fd);
  errno = saved;
  return r;
}

int BoardWriteText(const std::string& path, const std::string& text, int flags, mode_t mode) {
  if (!BoardGuardWrite("BoardWriteText", path)) return -1;
  std::string host = BoardPath(path);
  int result;
  std::string board = NormalizePath(path);
  // Tested on the normalized board path. HostReplaceFile is told whether it may create the file,
  // through O_CREAT.
  if (BoardHasRoot() && (PathIsUnder(board, "/sys") || PathIsUnder(board, "/proc"))) {
    result = HostReplaceFile(host, text, (flags & O_CREAT) != 0, mode);
  } else {
    result = HostWriteWhole(host, text, flags, mode);
  }
  if (result <= 0) DebugFailure("BoardWriteText", path);
  return result > 0 ? 1 : -1;
}

namespace {

// Must agree with the test in BoardWriteText, which does the writing for value files in replace
// mode.
bool ReplacedUnderRoot(const std::string& path) {
  std::string board = NormalizePath(path);
  return BoardHasRoot() && (PathIsUnder(board, "/sys") || PathIsUnder(board, "/proc"));
}

}  // namespace

BoardValueFile::~BoardValueFile() {
  if (open_) Close();
}

// An already open file is closed first, even if the new open then fails.
int BoardValueFile::Open(const std::string& path, int flags, mode_t mode) {
  if (open_) Close();
  // Opened even when the descriptor is not kept, so a missing file or a refused write shows up
  // here, and O_CREAT and O_TRUNC take effect once.
  int fd = BoardOpen(path, flags, mode);
  if (fd < 0) return -1;
  path_ = path;
  // Later writes reuse these flags, so the ones meant for opening are removed; otherwise a write
  // could create the file again.
  flags_ = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
  mode_ = mode;
  replace_ = ReplacedUnderRoot(path);
  // In replace mode fd_ stays -1 while the object is open, so open_, not fd_, tells whether it is.
  if (replace_) {
    close(fd);
    fd_ = -1;
  } else {
    fd_ = fd;
  }
  open_ = true;
  return 1;
}

int BoardValueFile::Write(const std::string& text) {
  if (!open_ || (flags_ & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  if (replace_) return BoardWriteText(path_, text, flags_, mode_) > 0 ? static_cast<int>(text.size()) : -1;
  ssize_t n;
  do {
    // Each write starts at offset 0, as a sysfs value expects, and does not move a file position.
    // The result is the number of bytes written.
    n = pwrite(fd_, text.data(), text.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) DebugFailure("BoardValueFile::Write", path_);
  return static_cast<int>(n);
}

int BoardValueFile::ReadLine(std::string* line, size_t max_len) {
  line->clear();
  if (!open_ || (flags_ & O_ACCMODE) == O_WRONLY) {
    errno = EBADF;
    return -1;
  }
  // Both ways start from the beginning on each call, by reopening the path or by pread at 0, so
  // repeated calls see the current value.
  if (replace_) return BoardReadLine(path_, line, max_len);
  return ReadFirstLine("BoardValueFile::ReadLine", path_, fd_, true, line, max_len);
}

int BoardValueFile::Close() {
  if (!open_) {
    errno = EBADF;
    return -1;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  open_ = false;
  return 1;
}

std::vector<std::string> BoardGlob(const std::string& pattern) {
  std::vector<std::string> out;
  glob_t g;
  std::string host = BoardPath(pattern);
  // The length of the prefix that BoardPath put in front. With root "/tmp/r", the pattern
  // "/dev/tty*" gives 6, and the match "/tmp/r/dev/tty1" is returned as "/dev/tty1". Matches of a
  // relative pattern are returned uncut, and no match gives an empty list.
  size_t cut = host.size() - pattern.size();
  if (glob(host.c_str(), 0, nullptr, &g) == 0) {
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      std::string p = g.gl_pathv[i];
      out.push_back(pattern.size() && pattern[0] == '/' ? p.substr(cut) : p);
    }
  }
  globfree(&g);
  return out;
}
