// The board's wall clock: host clock plus the offset in <root>/sim/clock.
#include <gtest/gtest.h>
#include <time.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/board_clock.h"
#include "board/board_file.h"
#include "sim/temp_root.h"

namespace {

constexpr time_t k2030 = 1893456000;  // 2030-01-01 00:00:00 UTC

std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BoardClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }
  sim::TempRoot root_;
};

TEST_F(BoardClockTest, SettingUnderARootMovesOnlyTheBoardClock) {
  struct timespec host_before;
  clock_gettime(CLOCK_REALTIME, &host_before);
  ASSERT_LT(host_before.tv_sec, k2030 - 86400) << "the test assumes a host clock before 2030";
  struct timespec want{k2030, 0};
  ASSERT_EQ(BoardClockSetTime(want), 1);
  struct timespec board, host;
  ASSERT_EQ(BoardClockGetTime(&board), 1);
  clock_gettime(CLOCK_REALTIME, &host);
  EXPECT_GE(board.tv_sec, k2030);
  EXPECT_LT(board.tv_sec, k2030 + 60);
  EXPECT_LT(host.tv_sec, host_before.tv_sec + 60) << "the host clock stays";
  int64_t offset = 0;
  ASSERT_EQ(BoardClockReadOffset(&offset), 1);
  EXPECT_NEAR(static_cast<double>(offset) / 1e9, static_cast<double>(k2030 - host_before.tv_sec), 60);
  std::string file = Text(root_.Host("/sim/clock"));
  EXPECT_EQ(file, std::to_string(offset) + "\n");
}

TEST_F(BoardClockTest, OffsetFile) {
  struct Case {
    const char* text;  // null: no file
    int result;
    int64_t offset;
  } cases[] = {
      {nullptr, 0, 0},       {"0\n", 1, 0},           {"-1500000000\n", 1, -1500000000},
      {"42", 1, 42},         {"", -1, 0},             {"soon\n", -1, 0},
      {"12 34\n", -1, 0},    {"99999999999999999999\n", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    std::string path = root_.Host("/sim/clock");
    unlink(path.c_str());
    if (c.text) {
      ASSERT_EQ(BoardMkdirs("/sim"), 1);
      std::ofstream(path) << c.text;
    }
    int64_t offset = 7;
    EXPECT_EQ(BoardClockReadOffset(&offset), c.result);
    EXPECT_EQ(offset, c.offset);
  }
  ASSERT_EQ(BoardClockWriteOffsetAt(root_.path(), -250), 1);
  int64_t offset = 0;
  EXPECT_EQ(BoardClockReadOffsetAt(root_.path(), &offset), 1);
  EXPECT_EQ(offset, -250);
  struct timespec board, host;
  clock_gettime(CLOCK_REALTIME, &host);
  ASSERT_EQ(BoardClockGetTime(&board), 1);
  EXPECT_GE(board.tv_nsec, 0);
  EXPECT_LT(board.tv_nsec, 1000000000);
}

TEST(BoardClockHostTest, WithoutARootTheClockIsTheHostsAndCannotBeSet) {
  BoardSetRootForTest("");
  int64_t offset = 5;
  EXPECT_EQ(BoardClockReadOffset(&offset), 0);
  EXPECT_EQ(offset, 0);
  struct timespec want{k2030, 0};
  errno = 0;
  EXPECT_EQ(BoardClockSetTime(want), -1);
  EXPECT_EQ(errno, EPERM);
  struct timespec bad{k2030, 1000000000};
  EXPECT_EQ(BoardClockSetTime(bad), -1);
}

}  // namespace
