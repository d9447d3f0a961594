/*
 * Keeps a board clock under a board root as an offset in nanoseconds from the host's real-time
 * clock, so that setting it leaves the host's clock alone. BoardSetClock stores the offset in the
 * root's sim/clock, and BoardClockNow reads it again on each call, so a change made by another
 * process takes effect at the next reading. A target build sets the system clock itself and uses
 * no offset.
 */
#include "board/board_clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/host_file.h"
#include "common/decimal.h"
#include "board_log.h"

namespace {

constexpr int64_t kNsPerSec = 1000000000LL;

// A signed decimal with optional surrounding blanks and line end.
bool ParseOffset(const std::string& text, int64_t* out) {
  // Trims the end only, so "250\n" is parsed as "250"; text of nothing but blanks is no number.
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return false;
  return bb::ParseDecimal(text.substr(0, end + 1), out);
}

// Shared by all threads: exchange lets just one of them log the bad file, once per process.
std::atomic<bool> g_bad_offset_logged{false};

int64_t HostRealtimeNs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

// The offset in a root's file; false when the file holds no number.
bool ReadOffset(const std::string& root, int64_t* offset) {
  *offset = 0;
  std::string text;
  // Any read failure counts as no offset, not only a missing file.
  if (HostReadWhole(root + "/sim/clock", &text) < 0) return true;  // no file: no offset
  if (ParseOffset(text, offset)) return true;
  *offset = 0;
  return false;
}

}  // namespace

// Gives a host path, unlike the board paths used elsewhere, or "" without a root.
std::string BoardClockFile() {
  if (!BoardHasRoot()) return "";
  return BoardRoot() + "/sim/clock";
}

int64_t BoardClockOffsetNs() {
  if (BoardIsTargetBuild() || !BoardHasRoot()) return 0;
  int64_t offset = 0;
  if (!ReadOffset(BoardRoot(), &offset) && !g_bad_offset_logged.exchange(true))
    kBoardLog.Print(-1, "BoardClockOffsetNs: %s does not hold an offset in nanoseconds; using none\n",
                    BoardClockFile().c_str());
  return offset;
}

// Takes the root from the caller and logs nothing; a bad file and a missing one both give 0.
int64_t BoardClockReadOffset(const std::string& root) {
  int64_t offset = 0;
  ReadOffset(root, &offset);
  return offset;
}

int BoardClockNow(struct timespec* ts) {
  if (!ts) {
    kBoardLog.Print(-1, "BoardClockNow: no output\n");
    errno = EINVAL;
    return -1;
  }
  int64_t now = HostRealtimeNs() + BoardClockOffsetNs();
  int64_t sec = now / kNsPerSec;
  int64_t nsec = now % kNsPerSec;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ns
  // becomes sec -1, nsec 999999999.
  if (nsec < 0) {
    nsec += kNsPerSec;
    --sec;
  }
  ts->tv_sec = static_cast<time_t>(sec);
  ts->tv_nsec = static_cast<long>(nsec);
  return 1;
}

int BoardClockWriteOffset(const std::string& root, int64_t offset_ns) {
  std::string folder = root + "/sim";
  // The folder must exist first, because the replacement starts as a temporary file inside it; the
  // rename keeps readers from seeing half a number.
  if (HostMakeFolders(folder, 0755) <= 0 ||
      HostReplaceFile(folder + "/clock", std::to_string(offset_ns) + "\n", true, 0644) <= 0) {
    int saved = errno;
    kBoardLog.Print(-1, "BoardClockWriteOffset: cannot write %s/clock: %s\n", folder.c_str(), strerror(saved));
    errno = saved;
    return -1;
  }
  return 1;
}

int BoardSetClock(const char* caller, const struct timeval* tv) {
  if (!caller) caller = "BoardSetClock";
  // An invalid time is refused with 0, whereas a failed attempt to set the clock gives -1.
  if (!tv || tv->tv_usec < 0 || tv->tv_usec > 999999) {
    kBoardLog.Print(-1, "%s: refused to set the clock to an invalid time\n", caller);
    errno = EINVAL;
    return 0;
  }
  if (BoardIsTargetBuild()) {
    if (settimeofday(tv, nullptr) == 0) return 1;
    int saved = errno;
    kBoardLog.Print(-1, "%s: settimeofday: %s\n", caller, strerror(saved));
    errno = saved;
    return -1;
  }
  if (!BoardHasRoot()) return BoardGuardSetClock(caller);
  int64_t want = static_cast<int64_t>(tv->tv_sec) * kNsPerSec + static_cast<int64_t>(tv->tv_usec) * 1000;
  // With the host at 1000 s and 1600 s wanted, the offset is 600000000000; the board clock then
  // runs on at the host's pace.
  int64_t offset = want - HostRealtimeNs();
  if (BoardClockWriteOffset(BoardRoot(), offset) <= 0) return -1;
  kBoardLog.Print(1, "%s: board clock set to %lld.%06ld (offset %lld ns)\n", caller,
                  static_cast<long long>(tv->tv_sec), static_cast<long>(tv->tv_usec),
                  static_cast<long long>(offset));
  return 1;
}
