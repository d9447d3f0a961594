// The board clock's offset file, as the simulator and the board layer share it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "board/board.h"
#include "board/board_clock.h"
#include "sim/temp_root.h"

namespace {

// All cases share one root and only the file changes between calls, so an offset remembered from
// an earlier case would fail the next.
TEST(BoardClockTest, OffsetFileIsReadOnEveryCall) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  BoardSetRootForTest(root.path());
  ASSERT_EQ(mkdir(root.Host("/sim").c_str(), 0755), 0);
  EXPECT_EQ(BoardClockFile(), root.path() + "/sim/clock");
  // The text must be one number, apart from blanks around it: "12 ns" and "1e9" give 0, not 12 or
  // 1. A value too big for 64 bits gives 0 as well and is not clamped.
  struct Case {
    const char* what;
    const char* text;  // null: no file
    int64_t offset;
  } cases[] = {
      {"no file", nullptr, 0},
      {"a number", "123456789\n", 123456789},
      {"negative, blanks", "  -5000 \n", -5000},
      {"no line end", "42", 42},
      {"empty", "", 0},
      {"not a number", "soon\n", 0},
      {"number and text", "12 ns\n", 0},
      {"exponent", "1e9\n", 0},
      {"beyond 64 bits", "99999999999999999999\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the case that wants no file would find the one left by an earlier run of the
    // loop.
    unlink(BoardClockFile().c_str());
    if (c.text) std::ofstream(BoardClockFile()) << c.text;
    EXPECT_EQ(BoardClockOffsetNs(), c.offset);
  }
  // Written through the root's host path and read through the board layer, so both sides must
  // agree on place and format.
  ASSERT_EQ(BoardClockWriteOffset(root.path(), -77), 1);
  EXPECT_EQ(BoardClockOffsetNs(), -77);
  BoardSetRootForTest("");
  EXPECT_EQ(BoardClockOffsetNs(), 0) << "no root, no offset";
  EXPECT_EQ(BoardClockFile(), "");
}

TEST(BoardClockTest, BoardInitSetsTheZoneOfABoardRoot) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  // BoardInit should fill in UTC0 only if there is a root and no zone is set yet.
  struct Case {
    const char* what;
    std::string bb_root;
    const char* tz;      // TZ before, null: unset
    const char* expect;  // TZ after, null: unset
  } cases[] = {
      {"board root", root.path(), nullptr, "UTC0"},
      {"board root, zone chosen", root.path(), "JST-9", "JST-9"},
      {"no root", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The block runs in a child process, so its changes to BB_ROOT and TZ and the effects of
    // BoardInit never reach the other tests. Exit code 3 marks a wrong zone.
    EXPECT_EXIT(
        {
          setenv("BB_ROOT", c.bb_root.c_str(), 1);
          if (c.tz) setenv("TZ", c.tz, 1); else unsetenv("TZ");
          BoardInit();
          const char* tz = getenv("TZ");
          bool ok = c.expect ? tz && std::string(tz) == c.expect : tz == nullptr;
          _exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace

namespace {

// Setting 2030-01-01 under a root moves the board clock there; the host
// clock stays where it was.
TEST(BoardClockTest, SettingUnderARootMovesOnlyTheBoardClock) {
  // Midnight UTC at the start of 2030, in seconds since 1970.
  constexpr time_t k2030 = 1893456000;
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  BoardSetRootForTest(root.path());
  struct timespec host_before;
  clock_gettime(CLOCK_REALTIME, &host_before);
  // With a host clock already near 2030, the later checks could not tell which of the two clocks
  // had moved.
  ASSERT_LT(host_before.tv_sec, k2030 - 86400) << "the test assumes a host clock before 2030";
  struct timeval want{k2030, 0};
  ASSERT_EQ(BoardSetClock("test", &want), 1);
  struct timespec board, host;
  ASSERT_EQ(BoardClockNow(&board), 1);
  clock_gettime(CLOCK_REALTIME, &host);
  EXPECT_GE(board.tv_sec, k2030);
  EXPECT_LT(board.tv_sec, k2030 + 60);
  EXPECT_LT(host.tv_sec, host_before.tv_sec + 60) << "the host clock stays";
  // The offset is the distance from host time to board time in nanoseconds; 60 seconds of slack
  // allow for a slow run.
  EXPECT_NEAR(static_cast<double>(BoardClockOffsetNs()) / 1e9, static_cast<double>(k2030 - host_before.tv_sec), 60);
  BoardSetRootForTest("");
}

}  // namespace
