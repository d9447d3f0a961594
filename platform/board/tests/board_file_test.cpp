// File wrappers under a board root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "board/board.h"
#include "board/host_file.h"
#include "board/board_file.h"
#include "sim/temp_root.h"

namespace {

// Exercises the file wrappers inside a temporary root and checks their effect on the host files
// behind it. HostText and Inode go straight to the host path, while Put and Entries lean on
// BoardMkdirs and BoardOpendir, so a fault in those two shows up across many tests. A changed
// inode number is the sign that a file was replaced rather than written in place. The root has to
// be set before any wrapper is called, and it is cleared again after each test.
class BoardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }

  std::string HostText(const std::string& board_path) { return HostFileText(root_.Host(board_path)); }
  // The folder is the path up to its last slash, so /proc/long needs /proc. The stream is a
  // temporary that closes at the end of its statement, which puts the text in the file before the
  // caller goes on.
  void Put(const std::string& board_path, const std::string& text) {
    ASSERT_EQ(BoardMkdirs(board_path.substr(0, board_path.rfind('/'))), 1);
    std::ofstream(root_.Host(board_path)) << text;
  }
  // 0 stands for a file that cannot be examined, so a file that vanished also compares as
  // different from its earlier number.
  ino_t Inode(const std::string& board_path) {
    struct stat st;
    return stat(root_.Host(board_path).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // -1 keeps a folder that cannot be opened apart from an empty one, which gives 0.
  int Entries(const std::string& board_path) {
    DIR* d = BoardOpendir(board_path);
    if (!d) return -1;
    int n = 0;
    // The entries . and .. are skipped, but a hidden name such as .tmp counts, so a leftover
    // temporary file is noticed.
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) ++n;
    closedir(d);
    return n;
  }

  sim::TempRoot root_;
};

TEST_F(BoardFileTest, WrappersWorkInsideTheRoot) {
  // The process id makes a name the host is unlikely to have, which gives the access check below
  // its meaning.
  std::string unique = "/bbtest-" + std::to_string(getpid());
  std::string dir = unique + "/a/b";
  ASSERT_EQ(BoardMkdirs(dir), 1);
  EXPECT_EQ(BoardMkdirs(dir), 1) << "an existing folder is fine";
  EXPECT_NE(access(unique.c_str(), F_OK), 0) << "the host's own folder stays untouched";

  int fd = BoardOpen(dir + "/f", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "hello", 5), 5);
  // The flag was not passed to BoardOpen. The wrapper adds it, so a program started later does not
  // inherit the descriptor.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  EXPECT_EQ(HostText(dir + "/f"), "hello");

  struct stat st;
  ASSERT_EQ(BoardStat(dir + "/f", &st), 1);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(BoardAccess(dir + "/f", R_OK), 1);

  FILE* f = BoardFopen(dir + "/f", "r");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  // The buffer is larger than the file, so a count of 5 also shows that nothing follows the text.
  EXPECT_EQ(fread(buf, 1, sizeof(buf), f), 5u);
  fclose(f);
  EXPECT_EQ(Entries(dir), 1);

  ASSERT_EQ(BoardRename(dir + "/f", dir + "/g"), 1);
  EXPECT_EQ(BoardAccess(dir + "/f", F_OK), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(BoardUnlink(dir + "/g"), 1);
  EXPECT_EQ(Entries(dir), 0);

  EXPECT_EQ(BoardStat(dir + "/missing", &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(BoardOpendir(dir + "/missing"), nullptr);
  EXPECT_EQ(BoardFopen(dir + "/missing", "r"), nullptr);
  Put(unique + "/file", "x");
  EXPECT_EQ(BoardMkdirs(unique + "/file/sub"), -1) << "a file in the way";
}

TEST_F(BoardFileTest, ReadLineTellsEmptyFromUnreadable) {
  // A lone newline is a line with no text and gives 1, while a file of no bytes gives 0. The
  // newline is dropped but a carriage return stays, and a last line without a newline still
  // counts.
  struct Case {
    const char* content;  // null: no file
    int result;
    std::string line;
  } cases[] = {
      {"1\n", 1, "1"},      {"in", 1, "in"},         {"\n", 1, ""},          {"", 0, ""},
      {"a\nb\n", 1, "a"},   {"40\r\n", 1, "40\r"},   {nullptr, -1, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A path of its own for each row means the null row meets a file that no earlier row created.
    std::string path = "/sys/devices/x/value" + std::to_string(i++);
    if (c.content) Put(path, c.content);
    // The old text must be gone even when the result is 0 or -1, so a caller never mistakes it for
    // a fresh value.
    std::string line = "stale";
    EXPECT_EQ(BoardReadLine(path, &line), c.result) << path;
    EXPECT_EQ(line, c.line) << path;
  }
  std::string line;
  EXPECT_EQ(BoardReadLine("/sys/devices/x", &line), -1) << "a folder cannot be read";
  Put("/proc/long", std::string(10000, 'z') + "\n");
  // The third argument caps the line: 10000 characters are cut to the first 100, and the call
  // still reports success.
  EXPECT_EQ(BoardReadLine("/proc/long", &line, 100), 1);
  EXPECT_EQ(line, std::string(100, 'z'));
}

TEST_F(BoardFileTest, HostReadWholeGivesEveryByteOrFails) {
  std::string big;
  // A period of 251 does not divide the usual block sizes. Losing 4096 bytes, for example, would
  // shift the pattern by 80 and break the comparison.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>(i % 251);  // NULs too, past one read
  Put("/tmp/big.bin", big);
  std::string text = "stale";
  EXPECT_EQ(HostReadWhole(root_.Host("/tmp/big.bin"), &text), 1);
  EXPECT_EQ(text, big);
  Put("/tmp/empty", "");
  // An empty file is a success here, unlike in BoardReadLine, where it gives 0.
  EXPECT_EQ(HostReadWhole(root_.Host("/tmp/empty"), &text), 1);
  EXPECT_EQ(text, "");

  text = "stale";
  errno = 0;
  EXPECT_EQ(HostReadWhole(root_.Host("/tmp/missing"), &text), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(text, "");
  text = "stale";
  // Linux lets a folder be opened for reading and refuses the read itself, so a successful open
  // proves nothing yet.
  EXPECT_EQ(HostReadWhole(root_.Host("/tmp"), &text), -1) << "a folder";
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(text, "");
  // HostFileText turns a failure into empty text, so its callers cannot tell a missing file from
  // an empty one.
  EXPECT_EQ(HostFileText(root_.Host("/tmp/missing")), "");
  EXPECT_EQ(HostFileText(root_.Host("/tmp/big.bin")), big);
}

// Under a root, a /sys or /proc value is replaced whole (new file, then
// rename); other files are written in place.
TEST_F(BoardFileTest, WriteTextReplacesDeviceValuesWhole) {
  Put("/sys/class/gpio/gpio1/value", "0\n");
  // A new file would commonly get 0644, so 0664 shows whether the replacement takes over the old
  // mode.
  ASSERT_EQ(chmod(root_.Host("/sys/class/gpio/gpio1/value").c_str(), 0664), 0);
  ino_t before = Inode("/sys/class/gpio/gpio1/value");
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/gpio1/value", "1"), 1);
  EXPECT_EQ(HostText("/sys/class/gpio/gpio1/value"), "1");
  // The old file still exists while its replacement is created, so the two cannot share an inode
  // number.
  EXPECT_NE(Inode("/sys/class/gpio/gpio1/value"), before);
  struct stat st;
  ASSERT_EQ(stat(root_.Host("/sys/class/gpio/gpio1/value").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u) << "the value keeps its mode";
  EXPECT_EQ(Entries("/sys/class/gpio/gpio1"), 1) << "no temporary file is left";

  errno = 0;
  EXPECT_EQ(BoardWriteText("/sys/class/gpio/gpio2/value", "1"), -1) << "a missing attribute";
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(BoardMkdirs("/sys/class/gpio/gpio2"), 1);
  // The folder exists now, but without O_CREAT the value is still not made, and the failed attempt
  // must leave nothing behind.
  EXPECT_EQ(BoardWriteText("/sys/class/gpio/gpio2/value", "1"), -1);
  EXPECT_EQ(Entries("/sys/class/gpio/gpio2"), 0);
  EXPECT_EQ(BoardWriteText("/sys/class/gpio/gpio2/value", "1\n", O_WRONLY | O_CREAT | O_TRUNC), 1);
  EXPECT_EQ(HostText("/sys/class/gpio/gpio2/value"), "1\n");
  EXPECT_EQ(BoardWriteText("/sys/class/gpio", "1"), -1) << "a folder is no value";
  EXPECT_EQ(BoardWriteText("/proc/sys/x", "5", O_WRONLY | O_CREAT), -1) << "no folder for it";

  Put("/mnt/userdata/log.txt", "a\n");
  before = Inode("/mnt/userdata/log.txt");
  ASSERT_EQ(BoardWriteText("/mnt/userdata/log.txt", "b\n", O_WRONLY | O_APPEND), 1);
  EXPECT_EQ(HostText("/mnt/userdata/log.txt"), "a\nb\n");
  EXPECT_EQ(Inode("/mnt/userdata/log.txt"), before) << "an ordinary file is written in place";
}

}  // namespace

namespace {

// The kept-open handle: under a root a device file is replaced whole on each
// write (a new inode), an ordinary file is written in place.
TEST_F(BoardFileTest, KeptOpenValueFile) {
  // replaced says whether a write is expected to give the path a new inode.
  struct Case {
    const char* path;
    bool replaced;
  } cases[] = {{"/sys/devices/platform/led_dimming/mode", true}, {"/mnt/userdata/level.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Put(c.path, "0\n");
    BoardValueFile f;
    ASSERT_EQ(f.Open(c.path, O_RDWR), 1);
    EXPECT_TRUE(f.IsOpen());
    // The lengths go up and down on purpose. In the file written in place, 7 after 10 may leave
    // 70, which is why that branch compares just the start of the line.
    for (const char* value : {"5", "10", "7"}) {
      ino_t before = Inode(c.path);
      // Write returns the number of bytes, not 1 as BoardWriteText does.
      ASSERT_EQ(f.Write(value), static_cast<int>(strlen(value)));
      EXPECT_EQ(Inode(c.path) != before, c.replaced);
      std::string line;
      // After a replacement the handle has to follow the path to the new file. A descriptor still
      // on the old inode would give the previous value.
      ASSERT_EQ(f.ReadLine(&line), 1);
      if (c.replaced) {
        EXPECT_EQ(line, value);
        EXPECT_EQ(HostText(c.path), value);
      } else {
        EXPECT_EQ(line.substr(0, strlen(value)), value) << "written at offset 0";
      }
    }
    EXPECT_EQ(Entries(std::string(c.path).substr(0, std::string(c.path).rfind('/'))), 1) << "no temporary left";
    EXPECT_EQ(f.Close(), 1);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.Write("1"), -1) << "closed";
    EXPECT_EQ(f.Close(), -1);
  }
}

TEST_F(BoardFileTest, KeptOpenValueFileFailures) {
  BoardValueFile f;
  EXPECT_EQ(f.Open("/sys/devices/platform/led_dimming/missing", O_RDWR), -1);
  EXPECT_FALSE(f.IsOpen());
  Put("/sys/devices/platform/led_dimming/speed", "0\n");
  ASSERT_EQ(f.Open("/sys/devices/platform/led_dimming/speed", O_RDONLY), 1);
  EXPECT_EQ(f.Write("700"), -1) << "opened for reading";
  // No Close comes in between: Open on an open handle takes the new access mode.
  ASSERT_EQ(f.Open("/sys/devices/platform/led_dimming/speed", O_WRONLY), 1) << "reopened";
  std::string line;
  EXPECT_EQ(f.ReadLine(&line), -1) << "opened for writing";
  // The root is looked up at the time of the call, so clearing it here makes the next Open aim at
  // the host.
  BoardSetRootForTest("");
  BoardValueFile host;
  errno = 0;
  EXPECT_EQ(host.Open("/sys/devices/platform/led_dimming/mode", O_RDWR), -1) << "the host's /sys without a root";
  EXPECT_EQ(errno, EPERM);
}

}  // namespace
