// The development machine's guards: without a board root nothing under /sys,
// /dev or /proc is written, and the clock is never set. Every case would be
// harmless even if its guard failed (no such file can be made there).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_sound.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

// Checks what the board layer refuses on a development machine. SetUp clears the root, so device
// paths mean the host's own, and a refused file call fails with EPERM and a line on standard
// output. The folder in tmp_ is ordinary scratch space until a test passes its path to
// BoardSetRootForTest, after which the same calls are allowed and land inside it. The clock stays
// refused in both states. Sound depends on the root and on ALSA_CONFIG_PATH together, so the order
// of calls matters in that test.
class BoardGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    BoardSetRootForTest("");
  }
  sim::TempRoot tmp_;  // a plain host folder, no board root
};

TEST_F(BoardGuardTest, WritesToDeviceFilesAreRefusedWithoutRoot) {
  // A target build may write to its devices, so the test stops here before it tries any of the
  // writes below.
  ASSERT_FALSE(BoardIsTargetBuild());
  std::string plain = tmp_.Host("/plain");
  // The file must really exist, or the rename into /dev could fail for want of a source instead of
  // by the guard.
  ASSERT_EQ(BoardWriteText(plain, "x", O_WRONLY | O_CREAT), 1);
  // The text of a path through this link names no device folder, yet it leads to /sys/class, so
  // the guard has to look past the spelling.
  ASSERT_EQ(symlink("/sys/class", tmp_.Host("/to-sys").c_str()), 0);

  // The rows cover several spellings of a device path and several ways to change a file. O_RDONLY
  // together with O_CREAT or O_TRUNC counts as a write, because it can make or empty a file.
  struct Case {
    const char* what;
    // The wrappers fail with a negative number or a null pointer, and each lambda turns its own
    // form into true.
    std::function<bool()> refused;  // true when the call failed
  } cases[] = {
      {"write /sys/xyz", [] { return BoardWriteText("/sys/xyz", "1") < 0; }},
      {"write /proc value", [] { return BoardWriteText("/proc/sys/kernel/bb-test", "1") < 0; }},
      {"write /dev/null", [] { return BoardWriteText("/dev/null", "1") < 0; }},
      {"write through ..", [] { return BoardWriteText("/tmp/../sys/xyz", "1") < 0; }},
      {"write doubled slashes", [] { return BoardWriteText("//sys//xyz", "1") < 0; }},
      {"write through .", [] { return BoardWriteText("/./proc/bb-test", "1") < 0; }},
      {"write through a link", [this] { return BoardWriteText(tmp_.Host("/to-sys/bb-test"), "1") < 0; }},
      {"open for writing", [] { return BoardOpen("/sys/xyz", O_WRONLY) < 0; }},
      {"open read-write", [] { return BoardOpen("/dev/null", O_RDWR) < 0; }},
      {"open to create", [] { return BoardOpen("/dev/bb-no-such-dir/x", O_RDONLY | O_CREAT, 0644) < 0; }},
      {"open to truncate", [] { return BoardOpen("/proc/bb-test", O_RDONLY | O_TRUNC) < 0; }},
      {"fopen w", [] { return BoardFopen("/sys/xyz", "w") == nullptr; }},
      {"fopen a", [] { return BoardFopen("/proc/bb-test", "a") == nullptr; }},
      {"fopen r+", [] { return BoardFopen("/dev/null", "r+") == nullptr; }},
      {"unlink", [] { return BoardUnlink("/dev/bb-no-such-file") < 0; }},
      {"rename from /sys", [plain] { return BoardRename("/sys/xyz", plain + ".b") < 0; }},
      {"rename into /dev", [plain] { return BoardRename(plain, "/dev/bb-no-such-dir/x") < 0; }},
      {"mkdir -p", [] { return BoardMkdirs("/sys/bb-test/x") < 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStdout();
    errno = 0;
    EXPECT_TRUE(c.refused());
    // The exact error matters: the system itself would answer ENOENT for a path like
    // /dev/bb-no-such-dir/x, so EPERM shows that the guard spoke first.
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("refused to write"), std::string::npos);
  }
  EXPECT_EQ(access(plain.c_str(), F_OK), 0) << "a refused rename leaves the file";
}

TEST_F(BoardGuardTest, RelativePathsCountFromTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // The working folder belongs to the whole process, so it is put back before the results are
  // checked.
  ASSERT_EQ(chdir("/sys"), 0);
  errno = 0;
  int r = BoardWriteText("bb-test", "1", O_WRONLY | O_CREAT);
  // errno is saved at once because the chdir that follows may change it.
  int err = errno;
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(err, EPERM);
}

TEST_F(BoardGuardTest, ReadsAndOtherFilesAreAllowedWithoutRoot) {
  std::string line;
  EXPECT_EQ(BoardReadLine("/proc/sys/kernel/ostype", &line), 1);
  EXPECT_EQ(line, "Linux");
  // This is the same file that is refused for O_RDWR above: the access mode decides, not the path
  // alone.
  int fd = BoardOpen("/dev/null", O_RDONLY);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  EXPECT_EQ(BoardWriteText(tmp_.Host("/value"), "1", O_WRONLY | O_CREAT), 1);
  EXPECT_EQ(BoardMkdirs(tmp_.Host("/a/b")), 1);
  // The guard can be asked directly, and 1 means the write may go ahead.
  EXPECT_EQ(BoardGuardWrite("test", tmp_.Host("/a/b")), 1);
}

TEST_F(BoardGuardTest, DevicePathsAreRecognised) {
  // Whole path parts are compared, so /system does not match /sys. Dots are resolved first:
  // /a/../dev/x becomes /dev/x, and .. at the top stays at the top, which makes /../proc/x a
  // device path.
  struct Case {
    const char* path;
    bool device;
  } cases[] = {
      {"/sys", true},         {"/sys/class/gpio", true}, {"/dev/ttyS4", true},  {"/proc/mounts", true},
      {"/a/../dev/x", true},  {"/system", false},        {"/devices", false},   {"/mnt/mmc", false},
      {"sys/x", false},       {"/tmp/sys", false},       {"/processes", false}, {"/../proc/x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(BoardIsDevicePath(c.path), c.device) << c.path;
}

TEST_F(BoardGuardTest, TheClockIsNeverSetOnADevelopmentMachine) {
  // A root redirects files, but there is just one system clock, so the answer must be the same
  // with and without a root.
  for (std::string root : {std::string(""), tmp_.path()}) {
    BoardSetRootForTest(root);
    ::testing::internal::CaptureStdout();
    errno = 0;
    // A refusal is 0 here, where the file wrappers give -1.
    EXPECT_EQ(BoardGuardSetClock("test"), 0) << "root \"" << root << "\"";
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("test: refused to set the clock"), std::string::npos);
  }
}

TEST_F(BoardGuardTest, UnderARootDeviceFilesAreTheRootsOwn) {
  BoardSetRootForTest(tmp_.path());
  // The new root starts without a /sys, so the folder is made before the file.
  EXPECT_EQ(BoardMkdirs("/sys/class/gpio"), 1);
  // The number ends up in a plain file under the root, and no pin of the host is touched.
  EXPECT_EQ(BoardWriteText("/sys/class/gpio/export", "195", O_WRONLY | O_CREAT), 1);
  std::string line;
  EXPECT_EQ(BoardReadLine("/sys/class/gpio/export", &line), 1);
  EXPECT_EQ(line, "195");
}

}  // namespace

namespace {

// alsa-lib is reached only with the board's own configuration: never the
// host's sound without a root, under a root only once ALSA_CONFIG_PATH names
// the root's file.
TEST(BoardSoundGuard, OnlyTheRootsOwnConfiguration) {
  // The variable may be set in the environment the test was started from, which would change the
  // results below.
  unsetenv("ALSA_CONFIG_PATH");
  BoardSetRootForTest("");
  EXPECT_EQ(BoardSoundInit(true), 0);
  EXPECT_EQ(BoardGuardSound("test"), 0) << "no root: the host's sound is refused";

  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  BoardSetRootForTest(root.path());
  EXPECT_EQ(BoardSoundInit(false), 0) << "a root without a configuration";
  // A failed init must not leave the variable pointing at a file the root does not have.
  EXPECT_EQ(getenv("ALSA_CONFIG_PATH"), nullptr);
  EXPECT_EQ(BoardGuardSound("test"), 0);

  // This gives the root its sound configuration, and from here on BoardSoundInit can succeed.
  ASSERT_EQ(sim::InitRoot(root.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
  setenv("ALSA_CONFIG_PATH", "/usr/share/alsa/alsa.conf", 1);
  EXPECT_EQ(BoardSoundInit(false), 0) << "a variable that is set stays";
  EXPECT_EQ(BoardGuardSound("test"), 0) << "the host's configuration is refused";
  // The argument true replaces a variable that is already set, while false keeps it.
  EXPECT_EQ(BoardSoundInit(true), 1);
  EXPECT_EQ(std::string(getenv("ALSA_CONFIG_PATH")), root.Host(kBoardAlsaConfig));
  EXPECT_EQ(BoardGuardSound("test"), 1);
  // With the variable unset, false is enough to fill it in.
  unsetenv("ALSA_CONFIG_PATH");
  EXPECT_EQ(BoardSoundInit(false), 1);
  // Root and variable are both process-wide, so they are cleared for whatever runs next.
  BoardSetRootForTest("");
  unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace
