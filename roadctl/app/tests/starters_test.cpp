// The five starters: the argument vectors the programs get, seen by the
// simulator's stand-ins, and the roadlink rules.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "board/board.h"
#include "recording_seam.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;

class StartersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"roadrec", "roadlink", "roadplay", "roadui"}) board_.InstallStandin(name);
    StdoutCapture quiet;
    // The path is given with the board's root in front, while the expected arguments begin at
    // /mnt/blackbox/bin, so the root has to be taken off on the way.
    ASSERT_EQ(SetCurrPath((board_.root() + "/mnt/blackbox/bin/roadctl").c_str()), 1);
  }
  AppTestBoard board_;
  RecordingSeam seam_;
};

// A starter, the program name the board should list, and the full argument vector with the program
// path as its first entry.
struct StarterCase {
  const char* name;
  std::function<int()> call;
  const char* program;
  std::vector<std::string> argv;
};

TEST_F(StartersTest, ArgumentVectors) {
  const StarterCase cases[] = {
      {"AppCallRecord", AppCallRecord, "roadrec", {"/mnt/blackbox/bin/roadrec"}},
      {"AppCallFactoryRecord", AppCallFactoryRecord, "roadrec", {"/mnt/blackbox/bin/roadrec", "-r2", "-c2", "-f1"}},
      {"AppCallConnect", AppCallConnect, "roadlink", {"/mnt/blackbox/bin/roadlink"}},
      {"AppCallPlayer", AppCallPlayer, "roadplay", {"/mnt/blackbox/bin/roadplay"}},
      {"AppCallGui", AppCallGui, "roadui", {"/mnt/blackbox/bin/roadui", "-nTZ84", "-sPOWERON"}},
  };
  // Calls pile up on the one board: after the third starter exactly three must be listed, and the
  // last is the one just made.
  size_t count = 0;
  for (const StarterCase& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutCapture out;
    ASSERT_EQ(c.call(), 1);
    std::string text = out.Take();
    ++count;
    // The started program runs as a process of its own, so its record may come after the starter
    // has returned.
    ASSERT_TRUE(board_.WaitForCalls("", count));
    std::vector<sim::Call> calls = board_.Calls();
    ASSERT_EQ(calls.size(), count);
    EXPECT_EQ(calls.back().name, c.program);
    EXPECT_EQ(calls.back().argv, c.argv);
    std::string line;
    // Joins the vector with single spaces, as in "/mnt/blackbox/bin/roadui -nTZ84 -sPOWERON".
    for (const std::string& a : c.argv) line += (line.empty() ? "" : " ") + a;
    EXPECT_NE(text.find("[APP] " + line + "\n"), std::string::npos) << text;
  }
}

// A missing program is a failure of its starter, logged.
TEST_F(StartersTest, MissingProgramFails) {
  ASSERT_EQ(unlink(board_.Host("/mnt/blackbox/bin/roadrec").c_str()), 0);
  StdoutCapture out;
  EXPECT_EQ(AppCallRecord(), 0);
  EXPECT_NE(out.Take().find("[APP] AppCallRecord: /mnt/blackbox/bin/roadrec could not be started\n"),
            std::string::npos);
}

// Programs outside the board root are never run from it.
TEST_F(StartersTest, DirectoryOutsideTheRootIsRefusedByTheRunner) {
  StdoutCapture out;
  // Setting the path succeeds; the refusal comes with the start, which returns 0 and leaves no
  // call on the board.
  ASSERT_EQ(SetCurrPath("/usr/bin/roadctl"), 1);
  EXPECT_EQ(AppCallPlayer(), 0);
  EXPECT_TRUE(board_.Calls().empty());
}

TEST_F(StartersTest, ConnectStartsOnlyOneRoadlinkOfThisRoot) {
  pid_t link = board_.StartPeer("roadlink");
  StdoutCapture out;
  // A roadlink that already runs counts as success, so the result is 1 although no start was
  // requested.
  EXPECT_EQ(AppCallConnect(), 1);
  EXPECT_TRUE(seam_.CallsOf("StartProgram").empty());
  EXPECT_NE(out.Take().find("roadlink runs already (pid " + std::to_string(link) + ")"), std::string::npos);
  kill(link, SIGKILL);
  // A death by signal is reported as 128 plus its number, 137 for SIGKILL. The wait matters: a
  // roadlink still alive would keep the next connect from starting one.
  ASSERT_EQ(board_.WaitExit(link), 128 + SIGKILL);
  {
    // A roadlink of another board does not count.
    AppTestBoard other;
    other.InstallStandin("roadlink");
    ASSERT_GT(other.StartPeer("roadlink"), 0);
    // Makes the first board's root the current one while the other board's roadlink is still
    // running.
    BoardSetRootForTest(board_.root());
    StdoutCapture again;
    EXPECT_EQ(AppCallConnect(), 1);
    EXPECT_TRUE(board_.WaitForCalls("roadlink", 1));
    EXPECT_TRUE(other.Calls("roadlink").empty());
  }
}

// The two flags say which drivers exist, calls is the exact sequence at the seam, and nullLine
// tells whether the log must report the missing Wi-Fi driver.
struct WifiCase {
  bool wifi;
  bool led;
  std::vector<std::string> calls;
  bool nullLine;
};

TEST_F(StartersTest, ConnectSwitchesTheWifiModuleOffFirst) {
  // Start requests are recorded but not carried out, so a roadlink from one case can't stop the
  // start in the next.
  seam_.forwardStart = false;
  const WifiCase cases[] = {
      {true, true, {"WifiPowerOff()", "WifiLedOff()", "StartProgram(/mnt/blackbox/bin/roadlink)"}, false},
      {true, false, {"WifiPowerOff()", "StartProgram(/mnt/blackbox/bin/roadlink)"}, false},
      {false, true, {"StartProgram(/mnt/blackbox/bin/roadlink)"}, true},
  };
  for (const WifiCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.wifi) + std::to_string(c.led));
    seam_.Clear();
    seam_.wifiDriver = c.wifi;
    seam_.ledDriver = c.led;
    ROADCTL_INFO* info = GetBlackBoxAppInfo();
    // Both flags begin at 1 in each case: with a Wi-Fi driver they must drop to 0, without one
    // they must stay.
    info->wifiModule = 1;
    info->wifiOn = 1;
    StdoutCapture out;
    EXPECT_EQ(AppCallConnect(), 1);
    std::string text = out.Take();
    EXPECT_EQ(seam_.Calls(), c.calls);
    EXPECT_EQ(info->wifiModule, c.wifi ? 0 : 1);
    EXPECT_EQ(info->wifiOn, c.wifi ? 0 : 1);
    EXPECT_EQ(text.find("[APP] wifiDrv is NULL, call DeviceDrvInit() first!\n") != std::string::npos, c.nullLine);
  }
}

TEST_F(StartersTest, KillProgramOfANonRunningNameDoesNothing) {
  StdoutCapture out;
  EXPECT_EQ(AppKillProgram("roadplay"), 0);
  EXPECT_EQ(KillApp("roadplay", AppIsRunning("roadplay")), 0);
}

}  // namespace
