/*
 * Answers the clock calls from two sources, a wall clock and a monotonic one. Wall readings pass
 * through WallNow and elapse readings through MonotonicMs, and both helpers look at one atomic
 * flag to choose between the real clock and readings held in memory. A call that fills a structure
 * logs and returns -1 when a pointer is missing, before it reads a clock.
 */
#include <atomic>
#include <mutex>

#include "board/board_clock.h"
#include "common/log.h"
#include "libqjutil/libqjutil.h"
#include "libqjutil/qjutil_test_clock.h"

namespace {

constexpr bb::LogModule kUtilLog{"[QJUTIL] ", "BB_DEBUG_QJUTIL"};

std::atomic<bool> g_test_on{false};
std::atomic<int64_t> g_test_wall_ms{0};
std::atomic<int64_t> g_test_mono_ms{0};

int64_t MonotonicMs() {
  if (g_test_on.load()) return g_test_mono_ms.load();
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// localtime_r need not read TZ itself.
void ReadZoneOnce() {
  static std::once_flag once;
  // Runs tzset once for the process, however many threads arrive together; later calls do not read
  // TZ again.
  std::call_once(once, [] { tzset(); });
}

// The board's wall clock, or the test clock's.
void WallNow(struct timespec* ts) {
  if (g_test_on.load()) {
    int64_t ms = g_test_wall_ms.load();
    ts->tv_sec = static_cast<time_t>(ms / 1000);
    ts->tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1500 ms
    // gives -1 s and -500000000 ns, turned here into -2 s and 500000000 ns.
    if (ts->tv_nsec < 0) {
      ts->tv_sec -= 1;
      ts->tv_nsec += 1000000000L;
    }
    return;
  }
  BoardClockNow(ts);
}

}  // namespace

void Clock_TestStart(int64_t wall_ms, int64_t mono_ms) {
  g_test_wall_ms.store(wall_ms);
  g_test_mono_ms.store(mono_ms);
  // Switched on last, so a reader that sees the flag also sees the readings stored above.
  g_test_on.store(true);
}

void Clock_TestStop() { g_test_on.store(false); }

void Clock_TestAdvanceMs(int64_t ms) {
  g_test_wall_ms.fetch_add(ms);
  g_test_mono_ms.fetch_add(ms);
}

void Clock_TestStepWallMs(int64_t ms) { g_test_wall_ms.fetch_add(ms); }

int Clock_TestIsOn() { return g_test_on.load() ? 1 : 0; }

time_t Clock_GetSystemTime() {
  struct timespec ts;
  WallNow(&ts);
  return ts.tv_sec;
}

int Clock_GetSystemTimeTM(struct tm* out) {
  if (!out) {
    kUtilLog.Print(-1, "Clock_GetSystemTimeTM: no output\n");
    return -1;
  }
  ReadZoneOnce();
  time_t now = Clock_GetSystemTime();
  if (!localtime_r(&now, out)) {
    kUtilLog.Print(-1, "Clock_GetSystemTimeTM: localtime_r failed for %lld\n", static_cast<long long>(now));
    return -1;
  }
  return 1;
}

int64_t Clock_GetSystemElapseSEC() { return MonotonicMs() / 1000; }

int64_t Clock_GetSystemElapseMSEC() { return MonotonicMs(); }

int Clock_GetTimeVal(struct timeval* out) {
  if (!out) {
    kUtilLog.Print(-1, "Clock_GetTimeVal: no output\n");
    return -1;
  }
  struct timespec ts;
  WallNow(&ts);
  out->tv_sec = ts.tv_sec;
  out->tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
  return 1;
}

int Clock_GetElapseTimeVal(const struct timeval* from, const struct timeval* to, struct timeval* out) {
  if (!from || !to || !out) {
    kUtilLog.Print(-1, "Clock_GetElapseTimeVal: missing time\n");
    return -1;
  }
  int64_t sec = static_cast<int64_t>(to->tv_sec) - static_cast<int64_t>(from->tv_sec);
  int64_t usec = static_cast<int64_t>(to->tv_usec) - static_cast<int64_t>(from->tv_usec);
  // Whole seconds are carried first, so a single borrow is enough: {1, 2500000} to {5, 0} gives 4
  // s and -2500000 us, then 2 s and -500000 us, then 1 s and 500000 us.
  sec += usec / 1000000;
  usec %= 1000000;
  if (usec < 0) {
    usec += 1000000;
    --sec;
  }
  // Written only after the inputs are read, so out may be the same object as from or to.
  out->tv_sec = static_cast<time_t>(sec);
  out->tv_usec = static_cast<suseconds_t>(usec);
  return 1;
}
