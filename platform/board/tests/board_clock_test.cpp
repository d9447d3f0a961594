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

TEST(BoardClockTest, OffsetFileIsReadOnEveryCall) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  BoardSetRootForTest(root.path());
  ASSERT_EQ(mkdir(root.Host("/sim").c_str(), 0755), 0);
  EXPECT_EQ(BoardClockFile(), root.path() + "/sim/clock");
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
    unlink(BoardClockFile().c_str());
    if (c.text) std::ofstream(BoardClockFile()) << c.text;
    EXPECT_EQ(BoardClockOffsetNs(), c.offset);
  }
  ASSERT_EQ(BoardClockWriteOffset(root.path(), -77), 1);
  EXPECT_EQ(BoardClockOffsetNs(), -77);
  BoardSetRootForTest("");
  EXPECT_EQ(BoardClockOffsetNs(), 0) << "no root, no offset";
  EXPECT_EQ(BoardClockFile(), "");
}

TEST(BoardClockTest, BoardInitSetsTheZoneOfABoardRoot) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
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
