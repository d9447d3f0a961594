// Card space, pre-allocated files and path resolution under a board root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_card.h"
#include "board/board_file.h"
#include "sim/temp_root.h"

namespace {

// Gives each test a fresh root with a card folder and the /sim folder for the simulator's control
// files. The root setting outlives a test, so TearDown clears it.
class BoardCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
    ASSERT_EQ(BoardMkdirs("/mnt/mmc"), 1);
    ASSERT_EQ(BoardMkdirs("/sim"), 1);
  }
  void TearDown() override { BoardSetRootForTest(""); }

  void Put(const std::string& board_path, const std::string& text) {
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next board call.
    std::ofstream(root_.Host(board_path)) << text;
  }

  sim::TempRoot root_;
};

TEST(BoardParseSizeTest, Forms) {
  // Suffixes count in powers of 1024. The last case is 2^34 times 2^30, that is 2^64, one more
  // than 64 bits can hold, so it must be refused and not wrap to 0.
  struct Case {
    const char* text;
    int ok;
    uint64_t bytes;
  } cases[] = {
      {"268435456", 1, 268435456ull}, {"256M", 1, 256ull << 20}, {"8G", 1, 8ull << 30},
      {"4096k", 1, 4096ull << 10},    {" 12 ", 1, 12},           {"0", 1, 0},
      {"", 0, 0},                     {"M", 0, 0},               {"12X", 0, 0},
      {"-5", 0, 0},                   {"1.5G", 0, 0},            {"99999999999999999999", 0, 0},
      {"17179869184G", 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at 7 makes the "0" case prove that a zero is really stored.
    uint64_t bytes = 7;
    EXPECT_EQ(BoardParseSize(c.text, &bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST_F(BoardCardTest, SpaceIsTheSimulatedCardsNotTheHostDisks) {
  // The size file is named after the card folder's last part, with or without a closing slash.
  EXPECT_EQ(BoardCardSizeFile("/mnt/mmc"), "/sim/mmc.size");
  EXPECT_EQ(BoardCardSizeFile("/mnt/mmc1/"), "/sim/mmc1.size");

  BoardSpace space;
  ASSERT_EQ(BoardCardSpace("/mnt/mmc", &space), 1);
  EXPECT_EQ(space.total_bytes, kBoardDefaultCardBytes) << "no size file: the default card";
  EXPECT_EQ(space.free_bytes, kBoardDefaultCardBytes);

  Put("/sim/mmc.size", "256M\n");
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
  ASSERT_EQ(BoardPreallocFile("/mnt/mmc/Normal/a", 4 << 20), 1);
  Put("/mnt/mmc/b", std::string(1000, 'x'));
  ASSERT_EQ(symlink("/etc/passwd", root_.Host("/mnt/mmc/link").c_str()), 0);
  ASSERT_EQ(BoardCardSpace("/mnt/mmc", &space), 1);
  EXPECT_EQ(space.total_bytes, 256ull << 20);
  // 268435456 - 4194304 - 1000 leaves 264240152 bytes. The 4 MB file counts by its length although
  // it takes hardly any blocks.
  EXPECT_EQ(space.free_bytes, (256ull << 20) - (4 << 20) - 1000) << "a sparse file counts whole, a link not";

  uint64_t total = 0;
  ASSERT_EQ(BoardCardSize("/mnt/mmc", &total), 1);
  EXPECT_EQ(total, 256ull << 20);
  EXPECT_EQ(BoardCardSize("/mnt/mmc1", &total), -1);

  Put("/sim/mmc.size", "lots\n");
  EXPECT_EQ(BoardCardSpace("/mnt/mmc", &space), -1);
  EXPECT_EQ(errno, EINVAL);
  // An empty size file is an error, whereas a missing one above gave the default card.
  Put("/sim/mmc.size", "");
  EXPECT_EQ(BoardCardSpace("/mnt/mmc", &space), -1);
  EXPECT_EQ(BoardCardSpace("/mnt/mmc1", &space), -1) << "no card folder";
  EXPECT_EQ(errno, ENOENT);
  // A failed call must not leave the earlier 256 MB in the result.
  EXPECT_EQ(space.total_bytes, 0u);
  EXPECT_EQ(BoardCardSpace("/mnt/mmc/b", &space), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(BoardCardTest, PreallocatedFileIsNewAndReadsAsZeros) {
  const std::string path = "/mnt/mmc/slot";
  ASSERT_EQ(BoardPreallocFile(path, 3 << 20), 1);
  struct stat st;
  ASSERT_EQ(BoardStat(path, &st), 1);
  EXPECT_EQ(st.st_size, 3 << 20);
  // st_blocks counts units of 512 bytes whatever the file system's block size, so 3 MB of length
  // may take less than 64 KB here.
  EXPECT_LT(st.st_blocks * 512, 64 * 1024) << "sparse under a board root";

  errno = 0;
  EXPECT_EQ(BoardPreallocFile(path, 1024), -1) << "never an existing file";
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(BoardPreallocFile("/mnt/none/x", 10), -1);

  // This control file switches to real allocation, which the block count below must show.
  Put(kBoardCardFallocateFile, "1\n");
  ASSERT_EQ(BoardPreallocFile("/mnt/mmc/real", 1 << 20), 1);
  ASSERT_EQ(BoardStat("/mnt/mmc/real", &st), 1);
  EXPECT_EQ(st.st_size, 1 << 20);
  EXPECT_GE(st.st_blocks * 512, 1 << 20) << "allocated when the simulator asks";
  std::ifstream in(root_.Host("/mnt/mmc/real"), std::ios::binary);
  // The buffer starts full of 'x', so each zero counted must have come from the file.
  std::vector<char> data(1 << 20, 'x');
  in.read(data.data(), std::streamsize(data.size()));
  EXPECT_EQ(in.gcount(), 1 << 20);
  EXPECT_EQ(std::count(data.begin(), data.end(), 0), 1 << 20);

  // Length 0 is valid and still creates the file.
  ASSERT_EQ(BoardPreallocFile("/mnt/mmc/empty", 0), 1);
  ASSERT_EQ(BoardStat("/mnt/mmc/empty", &st), 1);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(BoardCardTest, RealPathStaysOnTheBoard) {
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
  Put("/mnt/mmc/Normal/f", "x");
  // A relative link within the card resolves normally; the absolute one to /etc leaves the board
  // root, and going through it must fail with EXDEV.
  ASSERT_EQ(symlink("Normal", root_.Host("/mnt/mmc/alias").c_str()), 0);
  ASSERT_EQ(symlink("/etc", root_.Host("/mnt/mmc/out").c_str()), 0);
  struct Case {
    const char* path;
    int result;
    const char* resolved;
    int error;
  } cases[] = {
      {"/mnt/mmc/Normal/f", 1, "/mnt/mmc/Normal/f", 0},
      {"/mnt/mmc/Normal/../Normal/./f", 1, "/mnt/mmc/Normal/f", 0},
      {"/mnt/mmc/alias/f", 1, "/mnt/mmc/Normal/f", 0},
      {"/mnt/mmc/out/passwd", -1, "", EXDEV},
      {"/mnt/mmc/Normal/missing", -1, "", ENOENT},
      {"/", 1, "/", 0},
  };
  for (const Case& c : cases) {
    // The old text shows whether a failed call empties the result, as the cases expect.
    std::string resolved = "stale";
    errno = 0;
    EXPECT_EQ(BoardRealPath(c.path, &resolved), c.result) << c.path;
    EXPECT_EQ(resolved, c.resolved) << c.path;
    if (c.error) {
      EXPECT_EQ(errno, c.error) << c.path;
    }
  }
  struct stat st;
  // Unlike the path lookup above, this looks at the link itself, so a link that leads off the
  // board is still found.
  ASSERT_EQ(BoardLstat("/mnt/mmc/out", &st), 1);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(BoardLstat("/mnt/mmc/none", &st), -1);
}

}  // namespace
