/*
 * Reads, writes and replaces whole files on the host and makes folder chains. The int results are
 * 1 for success and -1 with errno set, so cleanup steps save errno before they close or unlink.
 * Replacing goes through a temporary file and a rename, so readers see either the old or the new
 * content.
 */
#include "board/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <string>

#include "board_path_util.h"

namespace {

int WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so the caller would otherwise see an old one.
      if (n == 0) errno = EIO;
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 1;
}

}  // namespace

int HostReadWhole(const std::string& host_path, std::string* text) {
  text->clear();
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      text->clear();
      errno = saved;
      return -1;
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return 1;
}

std::string HostFileText(const std::string& host_path) {
  std::string text;
  HostReadWhole(host_path, &text);
  return text;
}

int HostMakeFolders(const std::string& host_path, mode_t mode) {
  if (host_path.empty()) {
    errno = ENOENT;
    return -1;
  }
  struct stat st;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 steps over the last slash found: "/a/b" tries "/a", then "/a/b".
    pos = host_path.find('/', pos + 1);
    std::string part = host_path.substr(0, pos);
    if (part.empty() || part == "/") continue;
    if (mkdir(part.c_str(), mode) == 0) continue;
    // stat follows links, so a link to a folder counts as a folder.
    if (errno == EEXIST && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (errno == EEXIST) errno = ENOTDIR;
    return -1;
  }
  return 1;
}

int HostWriteWhole(const std::string& host_path, const std::string& text, int flags, mode_t mode) {
  int fd = open(host_path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  int ok = WriteAll(fd, text);
  int saved = errno;
  // A close error after good writes still means the data may be lost.
  if (close(fd) != 0 && ok > 0) return -1;
  errno = saved;
  return ok;
}

int HostReplaceFile(const std::string& host_path, const std::string& text, bool create, mode_t mode) {
  return HostReplaceFileAs(host_path, text, create, mode, nullptr);
}

int HostReplaceFileAs(const std::string& host_path, const std::string& text, bool create, mode_t mode,
                      const char* writer) {
  static std::atomic<unsigned> counter{0};
  struct stat st;
  bool exists = stat(host_path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (!exists && (errno != ENOENT || !create)) return -1;
  std::string tag = writer && *writer ? std::string(writer) + "." : std::string();
  // The temporary file lies beside the target, because rename works only within one file system.
  std::string stem = PathDir(host_path) + "/." + PathBase(host_path) + "." + tag + std::to_string(getpid()) + ".";
  std::string name;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Pid and counter keep names apart; O_EXCL catches a leftover with the same name and the next
    // number is tried.
    name = stem + std::to_string(counter.fetch_add(1)) + ".tmp";
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : mode);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  // A replaced file keeps its old permission bits; until they are set, the copy is open to its
  // owner only.
  int ok = !exists || fchmod(fd, st.st_mode & 07777) == 0 ? WriteAll(fd, text) : -1;
  int saved = errno;
  if (close(fd) != 0 && ok > 0) {
    ok = -1;
    saved = errno;
  }
  if (ok > 0 && rename(name.c_str(), host_path.c_str()) != 0) {
    ok = -1;
    saved = errno;
  }
  // On any failure the target stays as it was and the copy is removed.
  if (ok <= 0) unlink(name.c_str());
  errno = saved;
  return ok;
}

// Gives no result: it stops at the first write that fails.
void HostWriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}
