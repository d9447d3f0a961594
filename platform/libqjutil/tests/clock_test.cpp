// The clock calls: the board clock under a root, the monotonic elapse calls,
// the time-value difference, and no host clock change without a root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "board/board.h"
#include "board/board_clock.h"
#include "libqjutil/libqjutil.h"
#include "test_support.h"

namespace {

constexpr time_t k2030 = 1893456000;  // 2030-01-01 00:00:00 UTC

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would mean no board root, and the tests that set the clock need one.
    ASSERT_FALSE(root_.path().empty());
    // Has to be in place before the first local-time reading, because Clock_GetSystemTimeTM runs
    // tzset only once in a process.
    setenv("TZ", "UTC0", 1);  // as a board program runs
  }
  UseTempRoot root_;
};

TEST_F(ClockTest, SettingTheBoardClockMovesOnlyTheBoard) {
  time_t host_before = time(nullptr);
  struct timeval tv = {k2030, 250000};
  ASSERT_EQ(BoardSetClock("test", &tv), 1);

  time_t board = Clock_GetSystemTime();
  EXPECT_GE(board, k2030);
  // The board clock keeps running after it is set, so the checks accept a window of 30 seconds
  // instead of one exact value.
  EXPECT_LT(board, k2030 + 30);
  struct timeval now;
  ASSERT_EQ(Clock_GetTimeVal(&now), 1);
  EXPECT_GE(now.tv_sec, k2030);
  EXPECT_LT(now.tv_sec, k2030 + 30);
  struct tm tm;
  ASSERT_EQ(Clock_GetSystemTimeTM(&tm), 1);
  // tm_year counts from 1900 and tm_mon from 0, so 130 and 0 are January 2030. Hour 0 relies on
  // the UTC0 zone set in SetUp.
  EXPECT_EQ(tm.tm_year, 130);
  EXPECT_EQ(tm.tm_mon, 0);
  EXPECT_EQ(tm.tm_mday, 1);
  EXPECT_EQ(tm.tm_hour, 0);

  time_t host_after = time(nullptr);
  EXPECT_GE(host_after, host_before);
  EXPECT_LT(host_after - host_before, 30) << "the host clock did not move";

  // Another process of the board reads the same clock.
  pid_t child = ForkRun([] {
    // The child hands its verdict back as a status, 0 for a reading inside the window, and the
    // parent checks it.
    time_t t = Clock_GetSystemTime();
    return t >= k2030 && t < k2030 + 30 ? 0 : 1;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

TEST_F(ClockTest, EveryReadAppliesTheOffsetTheSimulatorWrites) {
  struct Case {
    int64_t offset_s;
  } cases[] = {{-86400}, {0}, {3600}, {-3 * 365 * 86400LL}};
  for (const Case& c : cases) {
    // The offset is written in nanoseconds: 3600 s becomes 3600000000000. Each pass replaces the
    // offset of the pass before, so a reading that kept an old one would fail.
    ASSERT_EQ(BoardClockWriteOffset(root_.path(), c.offset_s * 1000000000LL), 1);
    time_t host = time(nullptr);
    time_t board = Clock_GetSystemTime();
    // Host and board are read one after the other and both drop the fraction of a second, so the
    // difference may be off by a second or so; 2 s either way allows for that.
    EXPECT_GE(board - host, c.offset_s - 2) << c.offset_s;
    EXPECT_LE(board - host, c.offset_s + 2) << c.offset_s;
  }
}

TEST_F(ClockTest, ElapseCallsFollowTheMonotonicClock) {
  int64_t ms0 = Clock_GetSystemElapseMSEC();
  int64_t s0 = Clock_GetSystemElapseSEC();
  struct timeval back = {946684800, 0};  // 2000: ten years and more back
  ASSERT_EQ(BoardSetClock("test", &back), 1);
  // Taken after the wall clock went back to 2000: an elapse call that followed the wall clock
  // would fall below ms0 here.
  int64_t last = Clock_GetSystemElapseMSEC();
  EXPECT_GE(last, ms0);
  for (int i = 0; i < 1000; ++i) {
    int64_t now = Clock_GetSystemElapseMSEC();
    ASSERT_GE(now, last);
    last = now;
  }
  int64_t s1 = Clock_GetSystemElapseSEC();
  EXPECT_GE(s1, s0);
  // The seconds were read first, so the later millisecond reading cannot give a smaller value. The
  // comparison with CLOCK_MONOTONIC below depends on the same order.
  EXPECT_LE(s1, Clock_GetSystemElapseMSEC() / 1000);
  struct timespec mono;
  clock_gettime(CLOCK_MONOTONIC, &mono);
  EXPECT_LE(s1, mono.tv_sec);
  EXPECT_GE(s1 + 2, mono.tv_sec);
}

TEST(ClockElapseTest, DifferenceIsNormalised) {
  struct Case {
    const char* what;
    struct timeval from, to, diff;
  } cases[] = {
      {"plain", {10, 100000}, {12, 300000}, {2, 200000}},
      {"borrow", {10, 900000}, {12, 100000}, {1, 200000}},
      {"equal", {5, 5}, {5, 5}, {0, 0}},
      {"negative", {12, 0}, {10, 500000}, {-2, 500000}},
      {"negative under a second", {10, 500000}, {10, 0}, {-1, 500000}},
      {"inputs not normalised", {1, 2500000}, {5, 0}, {1, 500000}},
      {"negative microseconds in", {3, -200000}, {3, 0}, {0, 200000}},
      {"large", {0, 0}, {2000000000, 999999}, {2000000000, 999999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value that no case expects, so an output left unwritten cannot pass as a result.
    struct timeval out = {-7, -7};
    ASSERT_EQ(Clock_GetElapseTimeVal(&c.from, &c.to, &out), 1);
    EXPECT_EQ(out.tv_sec, c.diff.tv_sec);
    EXPECT_EQ(out.tv_usec, c.diff.tv_usec);
  }
  struct timeval t = {0, 0};
  EXPECT_EQ(Clock_GetElapseTimeVal(nullptr, &t, &t), -1);
  EXPECT_EQ(Clock_GetElapseTimeVal(&t, &t, nullptr), -1);
  EXPECT_EQ(Clock_GetTimeVal(nullptr), -1);
  EXPECT_EQ(Clock_GetSystemTimeTM(nullptr), -1);
}

// A development machine without a board root never sets its clock (the
// refusal comes before any system call, so the case is harmless either way).
TEST(ClockHostTest, NoHostClockChangeWithoutARoot) {
  BoardSetRootForTest("");
  time_t before = time(nullptr);
  struct timeval tv = {k2030, 0};
  CaptureStdout out;
  // Cleared first, so that the EPERM checked below must come from this call and not from an
  // earlier one.
  errno = 0;
  EXPECT_EQ(BoardSetClock("test", &tv), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(CountLines(out.Take(), "test: refused to set the clock"), 1);
  EXPECT_LT(time(nullptr) - before, 30);
  // A clock that had taken the 2030 value would be far beyond this bound.
  EXPECT_LT(Clock_GetSystemTime() - before, 30);
  EXPECT_EQ(BoardClockOffsetNs(), 0);
}

TEST_F(ClockTest, InvalidTimesAreRefused) {
  // The nearest values on either side of the valid microsecond range 0..999999.
  struct timeval bad[] = {{k2030, -1}, {k2030, 1000000}};
  for (const struct timeval& tv : bad) {
    errno = 0;
    EXPECT_EQ(BoardSetClock("test", &tv), 0);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(BoardSetClock("test", nullptr), 0);
  EXPECT_EQ(BoardClockOffsetNs(), 0) << "nothing was written";
}

}  // namespace
