#include <mutex>

#include "board/board_clock.h"
#include "common/log.h"
#include "libqjutil/libqjutil.h"

namespace {

constexpr bb::LogModule kUtilLog{"[QJUTIL] ", "BB_DEBUG_QJUTIL"};

int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// localtime_r need not read TZ itself.
void ReadZoneOnce() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

}  // namespace

time_t Clock_GetSystemTime() {
  struct timespec ts;
  BoardClockNow(&ts);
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
  BoardClockNow(&ts);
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
  sec += usec / 1000000;
  usec %= 1000000;
  if (usec < 0) {
    usec += 1000000;
    --sec;
  }
  out->tv_sec = static_cast<time_t>(sec);
  out->tv_usec = static_cast<suseconds_t>(usec);
  return 1;
}
