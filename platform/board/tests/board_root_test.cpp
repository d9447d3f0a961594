#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "sim/temp_root.h"

namespace {

// BB_ROOT is checked in a child process: an invalid one ends it with status 1.
TEST(BoardRootTest, EnvironmentIsChecked) {
  sim::TempRoot dir;
  ASSERT_TRUE(dir.ok());
  std::string file = dir.Host("/plain");
  ASSERT_EQ(close(open(file.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
  struct Case {
    const char* what;
    std::string value;
    int status;           // exit status of the child
    std::string root;     // BoardRoot() when it is valid
  } cases[] = {
      {"relative", "board/root", 1, ""},
      {"missing", "/nonexistent-bb-root/x", 1, ""},
      {"a file", file, 1, ""},
      {"empty", "", 0, ""},
      {"a folder", dir.path(), 0, dir.path()},
      {"trailing slashes", dir.path() + "//", 0, dir.path()},
      {"slash alone", "/", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* message = c.status == 1 ? "BB_ROOT .* is not an existing absolute folder" : "";
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);  // the log line goes to stdout
          setenv("BB_ROOT", c.value.c_str(), 1);
          BoardInit();
          _exit(BoardRoot() == c.root && BoardHasRoot() == !c.root.empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(c.status), message);
  }
}

TEST(BoardRootTest, BoardPathPutsTheRootInFrontOfAbsolutePaths) {
  struct Case {
    std::string root, path, host;
  } cases[] = {
      {"/r", "/mnt/mmc", "/r/mnt/mmc"},
      {"/r", "/dev/ttyS4", "/r/dev/ttyS4"},
      {"/r", "relative/x", "relative/x"},
      {"/r", "", ""},
      {"", "/mnt/mmc", "/mnt/mmc"},
      {"", "x", "x"},
  };
  for (const Case& c : cases) {
    BoardSetRootForTest(c.root);
    EXPECT_EQ(BoardPath(c.path), c.host) << "root " << c.root << " path " << c.path;
  }
}

// A host path inside the root is named as the board names it; the root's
// real path counts too (a root reached through a link).
TEST(BoardRootTest, HostPathsInsideTheRootBecomeBoardPaths) {
  sim::TempRoot dir;
  ASSERT_TRUE(dir.ok());
  std::string link = dir.path() + ".link";
  ASSERT_EQ(symlink(dir.path().c_str(), link.c_str()), 0);
  struct Case {
    std::string root, host, board;
  } cases[] = {
      {dir.path(), dir.path() + "/mnt/blackbox/bin/grabview", "/mnt/blackbox/bin/grabview"},
      {dir.path(), dir.path(), "/"},
      {dir.path(), dir.path() + "x/y", dir.path() + "x/y"},
      {dir.path(), "/elsewhere/grabview", "/elsewhere/grabview"},
      {dir.path(), "./grabview", "./grabview"},
      {link, dir.path() + "/mnt/a", "/mnt/a"},
      {"", dir.path() + "/mnt/a", dir.path() + "/mnt/a"},
  };
  for (const Case& c : cases) {
    BoardSetRootForTest(c.root);
    EXPECT_EQ(BoardDirOfHost(c.host), c.board) << "root " << c.root << " host " << c.host;
  }
  BoardSetRootForTest("");
  unlink(link.c_str());
}

}  // namespace
