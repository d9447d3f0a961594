/*
 * Passes file names through BoardPath before opening or renaming them, and reads a small file into
 * a string up to a given size.
 */
#include "bbmedia/board_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "board/board.h"

namespace bbmedia {

int BoardOpenFile(const std::string& path, int flags, int mode) {
  return open(BoardPath(path).c_str(), flags | O_CLOEXEC, mode);
}

int BoardRenameFile(const std::string& from, const std::string& to) {
  return rename(BoardPath(from).c_str(), BoardPath(to).c_str());
}

int BoardReadSmallFile(const std::string& path, std::string* out, size_t max) {
  out->clear();
  int fd = BoardOpenFile(path, O_RDONLY);
  if (fd < 0) return 0;
  char buf[512];
  while (out->size() < max) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  // A read can overshoot: with max 600, two full reads leave 1024 bytes, cut back here to 600.
  if (out->size() > max) out->resize(max);
  return 1;
}

}  // namespace bbmedia
