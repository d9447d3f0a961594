// Timers do not follow the wall clock. This program sees a wall clock that the
// test moves: its own clock_gettime, gettimeofday and time add an offset to
// the real-time clock and pass every other clock through.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "libcomponent/libcomponent.h"
#include "test_support.h"

namespace {

// Seconds added to the wall clock in the three functions below; atomic, because other threads may
// ask for the time while the test changes it.
std::atomic<long long> g_wall_offset_s{0};

using ClockGettime = int (*)(clockid_t, struct timespec*);
using Gettimeofday = int (*)(struct timeval*, void*);

ClockGettime RealClockGettime() {
  // RTLD_NEXT finds the definition after this program's own, the one in the C library. A plain
  // call by name would come back to the replacement below and recurse.
  static ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  return real;
}

bool IsWallClock(clockid_t id) {
  return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE || id == CLOCK_TAI;
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* ts) {
  int r = RealClockGettime()(id, ts);
  if (r == 0 && IsWallClock(id)) ts->tv_sec += g_wall_offset_s.load();
  return r;
}

extern "C" int gettimeofday(struct timeval* tv, void* tz) {
  static Gettimeofday real = reinterpret_cast<Gettimeofday>(dlsym(RTLD_NEXT, "gettimeofday"));
  int r = real(tv, tz);
  if (r == 0) tv->tv_sec += g_wall_offset_s.load();
  return r;
}

extern "C" time_t time(time_t* out) {
  struct timespec ts;
  // Goes through the replacement above, which has already added the offset, so it must not be
  // added again here.
  clock_gettime(CLOCK_REALTIME, &ts);
  if (out) *out = ts.tv_sec;
  return ts.tv_sec;
}

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_calls{0};
std::atomic<long long> g_first_ns{0};

void OnTimer(int) {
  if (g_calls++ == 0) g_first_ns = Clock::now().time_since_epoch().count();
}

TEST(TimerClock, NoEarlyExpiryWhenTheWallClockJumps) {
  struct Case {
    const char* what;
    long long jump_s;
  } cases[] = {{"a day ahead", 86400}, {"a day back", -86400}, {"ten years ahead", 10LL * 365 * 86400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls = 0;
    g_wall_offset_s = 0;
    // The moved clock is really seen by this program.
    struct timespec before;
    clock_gettime(CLOCK_REALTIME, &before);
    ASSERT_EQ(TimerInit("Clock", 1, OnTimer), 1);
    Clock::time_point start = Clock::now();
    ASSERT_EQ(StartTimer(0, 400), 1);
    // Lets the timer get going first, so that the jump falls into its wait.
    usleep(20 * 1000);
    g_wall_offset_s = c.jump_s;
    struct timespec after;
    clock_gettime(CLOCK_REALTIME, &after);
    // The difference less the jump leaves only the real time that passed, about 0. If the
    // replacement were not in use, it would be as large as the jump itself.
    EXPECT_LT(std::llabs(after.tv_sec - before.tv_sec - c.jump_s), 5);

    // A timer bound to the wall clock would, after the jump back, expire about a day late and miss
    // the ten seconds of WaitFor.
    ASSERT_TRUE(WaitFor([] { return g_calls > 0; }));
    Clock::duration waited = Clock::duration(g_first_ns.load()) - start.time_since_epoch();
    // After a jump ahead, such a timer would expire at about 20 ms. The start is taken before
    // StartTimer, so a correct wait cannot measure less than 400 ms.
    EXPECT_GE(waited, std::chrono::milliseconds(400)) << "expired early";
    ASSERT_EQ(TimerDestroy(), 1);
  }
  g_wall_offset_s = 0;
}

}  // namespace
