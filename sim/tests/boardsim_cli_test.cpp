// boardsim up, ctl, run and down as a developer runs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_command.h"
#include "sim/control.h"
#include "sim/temp_root.h"

namespace {

const std::string kBoardsim = std::string(BB_BIN_DIR) + "/boardsim";

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Gives an empty string when the file cannot be read, so comparisons fail without a separate
// check.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Runs boardsim from a tools root (the runner only runs programs of a root).
class BoardsimCli : public ::testing::Test {
 protected:
  // Two roots are in play: tools_ holds the link through which boardsim is run, and root_ is the
  // board under test. root_ is only named here, not created, so that each test decides whether up
  // finds a folder.
  void SetUp() override {
    ASSERT_TRUE(tools_.ok() && parent_.ok());
    ASSERT_EQ(mkdir(tools_.Host("/bin").c_str(), 0755), 0);
    ASSERT_EQ(symlink(kBoardsim.c_str(), tools_.Host("/bin/boardsim").c_str()), 0);
    BoardSetRootForTest(tools_.path());
    root_ = parent_.Host("/board");
  }
  void TearDown() override {
    // Stops a simulator that a failed test left running. It must come before the tools root is
    // reset, as Run finds boardsim through it.
    if (Exists(root_ + "/sim/boardsim.root")) Run({"down", "--root", root_});
    BoardSetRootForTest("");
  }
  // Exit status; stdout in *out.
  int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    // Takes the output when the caller passes no string.
    std::string local;
    BoardResult r;
    BoardCommand("boardsim").Args(args).Timeout(60000).Capture(out ? out : &local, 1 << 20, &r);
    return r.status;
  }
  void Scenario(const std::string& name, const std::string& text) { std::ofstream(parent_.Host("/" + name)) << text; }

  sim::TempRoot tools_, parent_;
  std::string root_;
};

// One board goes through its whole life here, and each step relies on the state the last one left,
// so the order matters.
TEST_F(BoardsimCli, UpCtlRunDown) {
  std::string out;
  ASSERT_EQ(Run({"up", "--root", root_, "--init", "holdtest"}, &out), 0) << out;
  EXPECT_NE(out.find("board up at " + root_), std::string::npos) << out;
  ASSERT_EQ(Run({"ctl", "--root", root_, "acc", "off"}, &out), 0) << out;
  EXPECT_EQ(out, "{\"ok\":true}\n");
  // The ignition line is active low, so 1 means off.
  EXPECT_EQ(FirstLine(root_ + "/sys/class/gpio/gpio227/value"), "1");
  ASSERT_EQ(Run({"ctl", "--root", root_, "status"}, &out), 0);
  EXPECT_EQ(out.rfind("{\"ok\":true,\"status\":{", 0), 0u) << out;
  EXPECT_EQ(Run({"ctl", "--root", root_, "bogus"}, &out), 1);
  EXPECT_NE(out.find("\"ok\":false"), std::string::npos);
  EXPECT_EQ(Run({"up", "--root", root_}, &out), 1) << "already up";
  ASSERT_EQ(Run({"ctl", "--root", root_, "wait", "event", "power off", "10"}, &out), 0) << out;
  EXPECT_NE(out.find("power hold low, ignition off"), std::string::npos) << out;

  Scenario("good.txt",
           "# the board comes back with the ignition\n"
           "acc on\n"
           "expect power on within 3\n"
           "expect gpio 227=0 within 2   # active low\n"
           "expect event \"power on\" within 2\n"
           "sleep 0.1\n"
           "supply 13.2\n"
           "expect file /sys/class/gpio/gpio227/value=0 within 1\n");
  ASSERT_EQ(Run({"run", "--root", root_, parent_.Host("/good.txt")}, &out), 0) << out;
  EXPECT_NE(out.find("passed"), std::string::npos) << out;
  // good.txt left the ignition on, so this expectation has to time out. The report must name file
  // and line and show the last events.
  Scenario("bad.txt", "expect power off within 0.3\n");
  EXPECT_EQ(Run({"run", "--root", root_, parent_.Host("/bad.txt")}, &out), 1) << out;
  EXPECT_NE(out.find("bad.txt:1: timed out"), std::string::npos) << out;
  EXPECT_NE(out.find("last events:"), std::string::npos) << out;
  EXPECT_NE(out.find("\"src\":\"cmd\""), std::string::npos) << out;
  // A command that is not understood fails the run with 1, just as a missed expectation does.
  Scenario("typo.txt", "acc sideways\n");
  EXPECT_EQ(Run({"run", "--root", root_, parent_.Host("/typo.txt")}, &out), 1) << out;

  ASSERT_EQ(Run({"down", "--root", root_}, &out), 0) << out;
  // up created this folder itself, so down removes it whole; the next test covers a folder that
  // was there before.
  EXPECT_FALSE(Exists(root_)) << "nothing left behind";
  EXPECT_EQ(Run({"ctl", "--root", root_, "status"}, &out), 1);
}

TEST_F(BoardsimCli, RefusalsAndAStaleSocket) {
  std::string out;
  // Made by the test and not by up, which is why down must leave it standing at the end.
  ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
  std::ofstream(root_ + "/mine.txt") << "keep";
  EXPECT_EQ(Run({"up", "--root", root_}, &out), 1) << "a foreign folder";
  EXPECT_EQ(Run({"down", "--root", root_}, &out), 1) << "no marker";
  EXPECT_EQ(FirstLine(root_ + "/mine.txt"), "keep");
  // A refused up must not have started to build its tree in the foreign folder.
  EXPECT_FALSE(Exists(root_ + "/sim"));
  unlink((root_ + "/mine.txt").c_str());

  // An empty folder becomes a root; a killed simulator leaves its socket.
  ASSERT_EQ(Run({"up", "--root", root_}, &out), 0) << out;
  pid_t pid = static_cast<pid_t>(std::stol(FirstLine(root_ + "/sim/boardsim.pid")));
  // SIGKILL leaves the simulator no chance to clean up, so its socket file stays behind with
  // nobody listening.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // Signal 0 only asks whether the process still exists. The loop waits up to 5 seconds (500 times
  // 10 ms) for it to go.
  for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) usleep(10000);
  EXPECT_TRUE(Exists(root_ + "/sim/ctl.sock"));
  EXPECT_FALSE(sim::ControlAlive(root_));
  ASSERT_EQ(Run({"up", "--root", root_}, &out), 0) << "the stale socket is replaced: " << out;
  EXPECT_TRUE(sim::ControlAlive(root_));
  ASSERT_EQ(Run({"down", "--root", root_}, &out), 0) << out;
  EXPECT_TRUE(Exists(root_)) << "a folder that was there before stays";
  EXPECT_EQ(rmdir(root_.c_str()), 0) << "empty";

  // Wrong usage exits with 2, apart from the 1 of a refused or failed command. The last case
  // combines --boot with --init, which exclude each other.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"up"}, {"up", "--root"}, {"ctl", "--root", root_}, {"run", "--root", root_},
        {"down"}, {"up", "--root", root_, "--boot", "--init", "x"}}) {
    EXPECT_EQ(Run(args), 2) << args[0];
  }
}

// A link inside the root to a folder outside it: down removes the link only.
TEST_F(BoardsimCli, DownNeverFollowsALinkOutOfTheRoot) {
  sim::TempRoot outside;
  std::ofstream(outside.Host("/precious.txt")) << "x";
  std::string out;
  ASSERT_EQ(Run({"up", "--root", root_}, &out), 0) << out;
  // The link can only be placed after up, which creates the mnt/mmc folder.
  ASSERT_EQ(symlink(outside.path().c_str(), (root_ + "/mnt/mmc/link").c_str()), 0);
  ASSERT_EQ(Run({"down", "--root", root_}, &out), 0) << out;
  EXPECT_FALSE(Exists(root_));
  EXPECT_EQ(FirstLine(outside.Host("/precious.txt")), "x");
}

}  // namespace
