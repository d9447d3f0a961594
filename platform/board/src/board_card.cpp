/*
 * Reports how large and how full a card's mount point is, and creates files of a given size.
 * Without a board root the figures come from statvfs; under a root the total is read from a size
 * file below /sim, and free space is that total less the sizes of the files in the mount folder.
 * Both size queries go through CardSpace, and only the one that wants free space pays for the
 * folder walk.
 */
#include "board/board_card.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_sim_card.h"
#include "board_log.h"
#include "board_path_util.h"

const char kBoardCardFallocateFile[] = "/sim/card.fallocate";

namespace {

// Logging may change errno, so it is put back for the caller that reads it after the -1.
void DebugFailure(const char* caller, const std::string& path) {
  int saved = errno;
  kBoardLog.Print(1, "%s: \"%s\": %s\n", caller, path.c_str(), strerror(saved));
  errno = saved;
}

// Sum of the sizes of the regular files below an open folder (dir_fd is
// taken over), without following links or leaving its file system. Folders
// that cannot be read add nothing.
uint64_t UsedBytes(int dir_fd, dev_t dev, int depth) {
  DIR* d = fdopendir(dir_fd);
  if (!d) {
    // A failed fdopendir leaves the descriptor open; after a successful one closedir releases it.
    close(dir_fd);
    return 0;
  }
  uint64_t used = 0;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != dev) continue;
    if (S_ISREG(st.st_mode)) {
      // This is the length, not the blocks in use, so a sparse file made by ftruncate in
      // BoardPreallocFile still counts in full.
      used += uint64_t(st.st_size);
    } else if (S_ISDIR(st.st_mode) && depth < 16) {
      // Each level keeps its folder open during the recursion, so the depth limit also bounds the
      // descriptors held: at most 17, for depths 0 to 16. O_NOFOLLOW covers an entry that became a
      // link after fstatat.
      int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) used += UsedBytes(sub, dev, depth + 1);
    }
  }
  closedir(d);
  return used;
}

// Under a root real allocation is opt-in: a missing file, an empty one or anything but "1" selects
// ftruncate.
bool WantsFallocate() {
  if (!BoardHasRoot()) return true;
  std::string text;
  return BoardReadLine(kBoardCardFallocateFile, &text, 16) > 0 && text == "1";
}

int CardSpace(const std::string& mount, BoardSpace* space, bool with_free);

}  // namespace

std::string BoardCardSizeFile(const std::string& mount) {
  // Only the last path part counts: "/mnt/mmc" gives "/sim/mmc.size".
  return "/sim/" + PathBase(NormalizePath(mount)) + ".size";
}

int BoardParseSize(const std::string& text, uint64_t* bytes) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Checked before multiplying, with room for a digit 9, so value * 10 + digit cannot wrap.
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + uint64_t(text[i] - '0');
  }
  if (digits == 0) return 0;
  int shift = 0;
  if (i < text.size()) {
    switch (text[i]) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: break;
    }
    if (shift) ++i;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  // The whole text must be used up: "8G" gives 8 << 30 = 8589934592, while "64MB" and "8 G" return
  // 0 and leave *bytes alone.
  if (i != text.size()) return 0;
  if (shift && value > (UINT64_MAX >> shift)) return 0;
  *bytes = value << shift;
  return 1;
}

int BoardCardSize(const std::string& mount, uint64_t* total_bytes) {
  BoardSpace space;
  int r = CardSpace(mount, &space, false);
  *total_bytes = space.total_bytes;
  return r;
}

int BoardCardSpace(const std::string& mount, BoardSpace* space) { return CardSpace(mount, space, true); }

namespace {

int CardSpace(const std::string& mount, BoardSpace* space, bool with_free) {
  *space = BoardSpace();
  std::string host = BoardPath(mount);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    DebugFailure("BoardCardSpace", mount);
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    DebugFailure("BoardCardSpace", mount);
    return -1;
  }
  if (!BoardHasRoot()) {
    struct statvfs vfs;
    if (statvfs(host.c_str(), &vfs) != 0) {
      DebugFailure("BoardCardSpace", mount);
      return -1;
    }
    // Block counts are in units of f_frsize, not f_bsize; f_bavail leaves out blocks reserved for
    // privileged users.
    space->total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    space->free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    return 1;
  }
  uint64_t total = kBoardDefaultCardBytes;
  std::string size_file = BoardCardSizeFile(mount);
  std::string text;
  // A size file that cannot be read (-1) keeps the default total; one that is empty or malformed
  // is an error.
  int r = BoardReadLine(size_file, &text, 64);
  if (r > 0) {
    if (!BoardParseSize(text, &total)) {
      kBoardLog.Print(-1, "BoardCardSpace: %s holds no size: \"%s\"\n", size_file.c_str(), text.c_str());
      errno = EINVAL;
      return -1;
    }
  } else if (r == 0) {
    kBoardLog.Print(-1, "BoardCardSpace: %s is empty\n", size_file.c_str());
    errno = EINVAL;
    return -1;
  }
  space->total_bytes = total;
  if (with_free) {
    int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    uint64_t used = fd >= 0 ? UsedBytes(fd, st.st_dev, 0) : 0;
    // Files may add up to more than the configured size; the unsigned subtraction would then wrap
    // to a huge value.
    space->free_bytes = used < total ? total - used : 0;
  }
  return 1;
}

}  // namespace

int BoardPreallocFile(const std::string& path, uint64_t size) {
  if (!BoardGuardWrite("BoardPreallocFile", path)) return -1;
  // A larger size would turn negative in the cast to off_t.
  if (size > uint64_t(INT64_MAX)) {
    errno = EFBIG;
    DebugFailure("BoardPreallocFile", path);
    return -1;
  }
  std::string host = BoardPath(path);
  // O_EXCL makes an existing file fail here, so the unlink further down can only hit a file this
  // call created.
  int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    DebugFailure("BoardPreallocFile", path);
    return -1;
  }
  int r = 0;
  // fallocate rejects a length of 0 with EINVAL, and the new file is empty already.
  if (size > 0) {
    if (WantsFallocate()) {
      r = fallocate(fd, 0, 0, off_t(size));
      if (r != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) r = ftruncate(fd, off_t(size));
    } else {
      r = ftruncate(fd, off_t(size));
    }
  }
  // close and unlink may overwrite errno, so the first failure is kept; an error from close counts
  // only when sizing had succeeded.
  int saved = errno;
  if (close(fd) != 0 && r == 0) {
    r = -1;
    saved = errno;
  }
  if (r != 0) {
    unlink(host.c_str());
    errno = saved;
    DebugFailure("BoardPreallocFile", path);
    return -1;
  }
  return 1;
}

uint64_t SimUsedBytes(const std::string& host_dir) {
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0) return 0;
  int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? UsedBytes(fd, st.st_dev, 0) : 0;
}
