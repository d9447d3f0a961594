// The program directory taken from the program's own path.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "sim/temp_root.h"
#include "test_support.h"

namespace {

// Each test works from its own temporary folder, so the expected directories can be spelled out
// from cwd_ and the tests do not depend on where the binary is started.
class GuiProgramDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    old_cwd_ = buf;
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    // Read back from the process, since a link in the temporary path would make it differ from
    // folder_.path().
    cwd_ = std::filesystem::current_path().string();
    GuiDebugInit();
  }
  // Runs before folder_ is destroyed. old_cwd_ is absolute, so the way back works even from a
  // folder that was removed.
  void TearDown() override { EXPECT_EQ(chdir(old_cwd_.c_str()), 0); }

  sim::TempRoot folder_;  // the working folder
  std::string old_cwd_;
  std::string cwd_;
};

TEST_F(GuiProgramDirTest, FromTheProgramPath) {
  struct Case {
    std::string path;
    std::string dir;
    std::string line;  // the log line's "(working folder, cut path)"
  } cases[] = {
      {"/mnt/blackbox/bin/roadui", "/mnt/blackbox/bin", "(" + cwd_ + ", /mnt/blackbox/bin)"},
      {"roadui", "/mnt/blackbox/bin/", "(, roadui)"},
      {"./roadui", cwd_, "(" + cwd_ + ", .)"},
      {"./bin/roadui", cwd_ + "/bin", "(" + cwd_ + ", ./bin)"},
      {"bin/roadui", "bin", "(" + cwd_ + ", bin)"},
      {"../b/roadui", cwd_ + "/../b", "(" + cwd_ + ", ../b)"},
      {".hidden/roadui", cwd_ + "/.hidden", "(" + cwd_ + ", .hidden)"},
      {"/roadui", "", "(" + cwd_ + ", )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CaptureStdout out;
    EXPECT_EQ(SetCurrPath(c.path.c_str()), 1);
    EXPECT_EQ(std::string(GetCurrPath()), c.dir);
    EXPECT_EQ(out.Take(), "[GUI] Gui Curr Path:" + c.dir + c.line + "\n");
  }
}

// The caller's text is not cut: argv[0] is what the process checks see.
TEST_F(GuiProgramDirTest, TheCallersTextStays) {
  // A writable array, so that a cut made in place would show.
  char path[] = "/mnt/blackbox/bin/roadui";
  CaptureStdout out;
  ASSERT_EQ(SetCurrPath(path), 1);
  EXPECT_STREQ(path, "/mnt/blackbox/bin/roadui");
}

// A long directory is kept whole; one no path can hold is refused.
TEST_F(GuiProgramDirTest, LongDirectoriesAreKeptTooLongOnesRefused) {
  // 1 + 300 + 1 + 300 = 602 bytes.
  std::string long_dir = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  CaptureStdout out;
  ASSERT_EQ(SetCurrPath((long_dir + "/roadui").c_str()), 1);
  EXPECT_EQ(std::string(GetCurrPath()), long_dir);
  std::string too_long = "/" + std::string(PATH_MAX, 'x');
  EXPECT_EQ(SetCurrPath((too_long + "/roadui").c_str()), -1);
  // The refusal also clears long_dir, which the call before had stored.
  EXPECT_EQ(std::string(GetCurrPath()), "");
  EXPECT_NE(out.Take().find("the program directory is longer than 4095 bytes; refused"), std::string::npos);
}

TEST_F(GuiProgramDirTest, AnUnknownWorkingFolderRefusesADotPath) {
  std::string gone = folder_.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // The process stays in the removed folder, where getcwd fails.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  CaptureStdout out;
  EXPECT_EQ(SetCurrPath("./roadui"), -1);
  EXPECT_EQ(std::string(GetCurrPath()), "");
  EXPECT_EQ(SetCurrPath("bin/roadui"), 1) << "a path without a dot needs no working folder";
  EXPECT_EQ(std::string(GetCurrPath()), "bin");
  EXPECT_NE(out.Take().find("SetCurrPath: ./roadui: the working folder is unknown"), std::string::npos);
}

}  // namespace
