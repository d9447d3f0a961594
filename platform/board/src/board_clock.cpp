#include "board/board_clock.h"

#include <errno.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "board/board.h"
#include "board/host_file.h"
#include "board_log.h"

const char kBoardClockFile[] = "/sim/clock";

namespace {

constexpr int64_t kNsPerSec = 1000000000;

// The last offset read, by file identity, so that a clock read costs one stat
// while the offset stays put.
struct OffsetCache {
  std::mutex lock;
  std::string file;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  off_t size = -1;
  int64_t offset = 0;
  int result = 0;
};
OffsetCache g_cache;

bool ParseOffset(const std::string& text, int64_t* out) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(t.c_str(), &end, 10);
  if (errno || end == t.c_str() || *end) return false;
  *out = v;
  return true;
}

int ReadOffsetFile(const std::string& file, int64_t* offset_ns) {
  *offset_ns = 0;
  FILE* f = fopen(file.c_str(), "re");
  if (!f) {
    if (errno == ENOENT) return 0;
    kBoardLog.Print(-1, "BoardClockReadOffset: cannot read %s: %s\n", file.c_str(), strerror(errno));
    return -1;
  }
  char buf[64] = {};
  size_t n = fread(buf, 1, sizeof(buf) - 1, f);
  fclose(f);
  int64_t v;
  if (!ParseOffset(std::string(buf, n), &v)) {
    kBoardLog.Print(-1, "BoardClockReadOffset: %s holds no offset in nanoseconds\n", file.c_str());
    return -1;
  }
  *offset_ns = v;
  return 1;
}

int64_t ToNs(const struct timespec& ts) { return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec; }

struct timespec FromNs(int64_t ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / kNsPerSec);
  long rest = static_cast<long>(ns % kNsPerSec);
  if (rest < 0) {
    rest += kNsPerSec;
    ts.tv_sec -= 1;
  }
  ts.tv_nsec = rest;
  return ts;
}

}  // namespace

std::string BoardClockFileOf(const std::string& host_root) { return host_root + kBoardClockFile; }

int BoardClockReadOffsetAt(const std::string& host_root, int64_t* offset_ns) {
  std::string file = BoardClockFileOf(host_root);
  struct stat st;
  std::lock_guard<std::mutex> lock(g_cache.lock);
  if (stat(file.c_str(), &st) != 0) {
    *offset_ns = 0;
    g_cache.file.clear();
    return errno == ENOENT ? 0 : ReadOffsetFile(file, offset_ns);
  }
  if (g_cache.file == file && g_cache.dev == st.st_dev && g_cache.ino == st.st_ino && g_cache.size == st.st_size &&
      g_cache.mtime.tv_sec == st.st_mtim.tv_sec && g_cache.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    *offset_ns = g_cache.offset;
    return g_cache.result;
  }
  int r = ReadOffsetFile(file, offset_ns);
  g_cache.file = file;
  g_cache.dev = st.st_dev;
  g_cache.ino = st.st_ino;
  g_cache.size = st.st_size;
  g_cache.mtime = st.st_mtim;
  g_cache.offset = *offset_ns;
  g_cache.result = r;
  return r;
}

int BoardClockWriteOffsetAt(const std::string& host_root, int64_t offset_ns) {
  std::string file = BoardClockFileOf(host_root);
  if (HostMakeFolders(host_root + "/sim", 0755) > 0 && HostReplaceFile(file, std::to_string(offset_ns) + "\n", true, 0644) > 0) return 1;
  kBoardLog.Print(-1, "BoardClockWriteOffset: cannot write %s: %s\n", file.c_str(), strerror(errno));
  return -1;
}

int BoardClockReadOffset(int64_t* offset_ns) {
  if (!BoardHasRoot()) {
    *offset_ns = 0;
    return 0;
  }
  return BoardClockReadOffsetAt(BoardRoot(), offset_ns);
}

int BoardClockGetTime(struct timespec* ts) {
  clock_gettime(CLOCK_REALTIME, ts);
  if (!BoardHasRoot()) return 1;
  int64_t offset = 0;
  BoardClockReadOffset(&offset);
  if (offset != 0) *ts = FromNs(ToNs(*ts) + offset);
  return 1;
}

int BoardClockSetTime(const struct timespec& ts) {
  if (ts.tv_nsec < 0 || ts.tv_nsec >= kNsPerSec) {
    kBoardLog.Print(-1, "BoardClockSetTime: bad time (%ld ns)\n", static_cast<long>(ts.tv_nsec));
    errno = EINVAL;
    return -1;
  }
  if (BoardHasRoot()) {
    struct timespec host;
    clock_gettime(CLOCK_REALTIME, &host);
    return BoardClockWriteOffsetAt(BoardRoot(), ToNs(ts) - ToNs(host));
  }
  if (!BoardGuardSetClock("BoardClockSetTime")) return -1;
  if (clock_settime(CLOCK_REALTIME, &ts) == 0) return 1;
  kBoardLog.Print(-1, "BoardClockSetTime: clock_settime: %s\n", strerror(errno));
  return -1;
}
