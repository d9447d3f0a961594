// The program directory taken from argv[0].
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app_testkit.h"
#include "recording_seam.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;

// Checks how the directory part of argv[0] becomes the path that GetCurrPath returns and
// AppCallRecord puts before a program name. The result depends on the argument, the process's
// working folder and the board root, whose prefix is removed. SetUp therefore moves the whole
// process to a folder outside that root, and TearDown moves it back before the members are
// destroyed.
class ProgramDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    old_cwd_ = buf;
    std::filesystem::create_directories(outside_.path() + "/w");
    ASSERT_EQ(chdir((outside_.path() + "/w").c_str()), 0);
    // Read back instead of built from outside_.path(): the kernel returns the resolved path, which
    // differs when a symbolic link is involved.
    cwd_ = std::filesystem::current_path().string();
  }
  void TearDown() override { EXPECT_EQ(chdir(old_cwd_.c_str()), 0); }

  AppTestBoard board_;
  sim::TempRoot outside_;  // a working folder outside the board root
  std::string old_cwd_;
  std::string cwd_;
};

struct DirCase {
  std::string argv0;
  std::string dir;
};

// A bare name gives a fixed directory. A relative path is joined to cwd_, losing a leading ./ but
// keeping .. as text. The root prefix is cut only at a component boundary, so root + "x" stays
// whole.
TEST_F(ProgramDirTest, FromTheProgramPath) {
  const DirCase cases[] = {
      {"roadctl", "/mnt/blackbox/bin/"},
      {"./roadctl", cwd_},
      {"/a/b/roadctl", "/a/b"},
      {"../b/roadctl", cwd_ + "/../b"},
      {"./sub/roadctl", cwd_ + "/sub"},
      {"bin/roadctl", cwd_ + "/bin"},
      {".hidden/roadctl", cwd_ + "/.hidden"},
      {"/roadctl", ""},
      // Inside the board root: the board path.
      {board_.root() + "/mnt/blackbox/bin/roadctl", "/mnt/blackbox/bin"},
      {board_.root() + "/roadctl", "/"},
      {board_.root() + "x/roadctl", board_.root() + "x"},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.argv0);
    StdoutCapture out;
    EXPECT_EQ(SetCurrPath(c.argv0.c_str()), 1);
    std::string text = out.Take();
    EXPECT_EQ(GetCurrPath(), c.dir);
    EXPECT_EQ(text, "[APP] App Curr Path:" + c.dir + "(" + c.argv0 + ", " + cwd_ + ")\n");
  }
}

TEST_F(ProgramDirTest, WorkingFolderInsideTheRoot) {
  ASSERT_EQ(chdir(board_.Host("/mnt/blackbox/bin").c_str()), 0);
  StdoutCapture out;
  ASSERT_EQ(SetCurrPath("./roadctl"), 1);
  EXPECT_EQ(GetCurrPath(), "/mnt/blackbox/bin");
  // The root is cut from the joined text without resolving the .. in it.
  ASSERT_EQ(SetCurrPath("../bin/roadctl"), 1);
  EXPECT_EQ(GetCurrPath(), "/mnt/blackbox/bin/../bin");
}

// Long board roots are no reason to cut anything; a directory that no path
// can hold is refused, and the starters refuse to run without one.
TEST_F(ProgramDirTest, LongPathsAreKeptTooLongOnesRefused) {
  RecordingSeam seam;
  seam.forwardStart = false;
  // 602 characters, and both names exceed Linux's usual 255-byte limit, so the path is handled as
  // text, not looked up.
  std::string long_dir = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  StdoutCapture out;
  // Results wait in locals until Take has run, because gtest prints failures to stdout.
  int set = SetCurrPath((long_dir + "/roadctl").c_str());
  std::string dir = GetCurrPath();
  int started = AppCallRecord();
  std::string too_long = "/" + std::string(PATH_MAX, 'x');
  int refused = SetCurrPath((too_long + "/roadctl").c_str());
  // The refusal also clears the directory accepted before.
  std::string none = GetCurrPath();
  int record = AppCallRecord();
  int gui = AppCallGui();
  std::string text = out.Take();

  EXPECT_EQ(set, 1);
  EXPECT_EQ(dir, long_dir);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(none, "");
  EXPECT_EQ(record, 0);
  EXPECT_EQ(gui, 0);
  // A single entry: the two starters called after the refusal did not reach StartProgram.
  EXPECT_EQ(seam.CallsOf("StartProgram"), std::vector<std::string>{"StartProgram(" + long_dir + "/roadrec)"});
  EXPECT_NE(text.find("SetCurrPath: the program directory of"), std::string::npos);
  EXPECT_NE(text.find("is longer than"), std::string::npos);
  EXPECT_NE(text.find("AppCallRecord: no program directory; roadrec not started"), std::string::npos);
}

}  // namespace
