// The main loop, the shut-down and the final loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_testkit.h"
#include "recording_seam.h"
#include "roadctl/app.h"
#include "drivers/manager/device_drv_seam.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::FindLine;
using ctltest::Lines;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;

using Calls = std::vector<std::string>;

// The final loop's own lines ("System ..."), without those of the drivers it calls.
std::vector<std::string> LoopLines(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(text)) {
    // Searching backwards from position 0 can match just at the start of the line, so this is a
    // prefix test and "System " further inside a driver's line does not count.
    if (line.rfind("System ", 0) == 0) out.push_back(line);
  }
  return out;
}

// The board and the seam are members, so each test starts with new ones. They are built before the
// constructor's body and destroyed after the destructor's body, so the pause hook is set and
// cleared while both exist.
class LoopsTest : public ::testing::Test {
 protected:
  // The reboot's pause of the watchdog is not waited for.
  LoopsTest() { DeviceDrvSetPauseForTest([](int) {}); }
  ~LoopsTest() override { DeviceDrvSetPauseForTest(nullptr); }
  AppTestBoard board_;
  RecordingSeam seam_;
};

TEST_F(LoopsTest, MainLoopWithoutPowerOffStep) {
  // A command of 0 or below means no power-off step: the loop ends after AppInit() and gives mode
  // 1. The subtypes 3 and 7 show that a subtype alone starts nothing.
  for (POWER_OFF p : {POWER_OFF{0, 0}, POWER_OFF{-1, 3}, POWER_OFF{0, 7}}) {
    SCOPED_TRACE(p.command);
    seam_.Clear();
    seam_.powerOff = p;
    StdoutCapture out;
    EXPECT_EQ(AppMainLoop(), 1);
    EXPECT_EQ(seam_.Calls(), Calls{"AppInit()"});
  }
}

// One step handed out by the seam and the mode the main loop must return for it: 2 for command 7,
// 1 for the other commands listed.
struct LoopCase {
  POWER_OFF off;
  int mode;
};

TEST_F(LoopsTest, MainLoopOrder) {
  const LoopCase cases[] = {{{7, 2}, 2}, {{5, 0}, 1}, {{10, 0}, 1}, {{3, 0}, 1}};
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.off.command);
    // An accepted power-off leaves powerStatus at 2, and a status other than 0 refuses the next
    // one. Without this line the second case would lack the calls of AppSystemPowerOff.
    GetBlackBoxAppInfo()->powerStatus = 0;
    seam_.Clear();
    seam_.powerOff = c.off;
    StdoutCapture out;
    EXPECT_EQ(AppMainLoop(), c.mode);
    std::string text = out.Take();
    Calls calls = seam_.Calls();
    // This must be an assertion that ends the test, because the fixed indexes and size() - 2 below
    // would otherwise reach outside the vector.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "AppInit()");
    EXPECT_EQ(calls[1], "DeviceDrvWatchdogPowerOffSet()");
    // AppDestroy(0): no thread joins, no prompt wait.
    EXPECT_EQ(calls[2], "AppAdasDeInit()");
    EXPECT_EQ(calls[3], "AppRecordDeinit()");
    int end = seam_.Find("AppPowerOffPlayStopWait(1)");  // AppSystemPowerOff
    // An index above 3 puts the power-off after AppRecordDeinit() and also fails when the call was
    // not found.
    EXPECT_GT(end, 3);
    EXPECT_EQ(calls[calls.size() - 2], "DeviceDrvMicomWaitEnd()");
    EXPECT_EQ(calls[calls.size() - 1], "DeviceDrvWatchdogOff()");
    // This is the prompt wait of AppDestroy(1). The name AppPowerOffPlayStopWait does not contain
    // this text, so the call found above cannot match here.
    EXPECT_EQ(seam_.Find("AppPlayStopWait"), -1);
    EXPECT_NE(text.find("[APP] AppSystemPowerOff - power_mode : " + std::to_string(c.mode) + "\n"),
              std::string::npos);
  }
}

// The mode shows up just in the closing banner; the order of the lines and the list of calls are
// the same for 1 and 2.
TEST_F(LoopsTest, ShutDownOrder) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    seam_.Clear();
    StdoutCapture out;
    AppShutDown(mode);
    std::vector<std::string> lines = Lines(out.Take());
    int a = FindLine(lines, "roadctl DeviceDrvWatchdogOff");
    int b = FindLine(lines, "roadctl AppDestroy");
    int c = FindLine(lines, "roadctl unregister_signal");
    int d = FindLine(lines, "roadctl DeInit");
    int e = FindLine(lines, "      End Of Rivozedi Application(" + std::to_string(mode) + ")   ");
    // This anchors the chain below: with a at 0 or above, each later index must be larger still,
    // so a line with a negative index fails as well.
    ASSERT_GE(a, 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_LT(d, e);
    EXPECT_EQ(lines[e - 1], std::string(40, '-'));
    EXPECT_EQ(lines[e + 1], std::string(40, '-'));
    EXPECT_LT(d, FindLine(lines, "ROADCTL kill ROADPLAY."));
    EXPECT_LT(FindLine(lines, "ROADCTL kill ROADPLAY."), FindLine(lines, "ROADCTL kill ROADLINK."));

    // The whole list is compared, so an added, repeated or moved call fails too, not just a
    // missing one.
    const Calls expected = {
        "DeviceDrvWatchdogOff()",
        // AppDestroy(1)
        "AppPlayStopWait(0)", "AppAdasDestroyThread()", "AppAdasDeInit()", "AppRecordDeinit()",
        // unregister_signal
        "IgnoreSignal(9)", "IgnoreSignal(2)", "IgnoreSignal(15)", "IgnoreSignal(6)", "IgnoreSignal(11)",
        "IgnoreSignal(7)", "IgnoreSignal(8)", "IgnoreSignal(4)",
        // DeInit: the shared queue last
        "DeviceDrvDestroy()", "TimerDestroy()", "SystemMessageRemove()", "IPCMessageRemove()",
        "DeviceDrvRunExtWDG()", "DeviceDrvSensorOff()",
    };
    EXPECT_EQ(seam_.Calls(), expected);
  }
}

// Mode 1 with a limit of 8 passes. Passes 0 to 4 count up and try the switch-off; from pass 5 the
// printed counter stays at 5 and each pass also reboots. That gives 8 switch-off lines and 3
// reboot lines.
TEST_F(LoopsTest, FinalLoopSwitchesOffThenAlsoReboots) {
  StdoutCapture out;
  AppFinalLoop(1, 8);
  std::vector<std::string> lines = LoopLines(out.Take());
  const std::string reboot = "System reboot(Tried power off. but system alive because of DC in)";
  const std::vector<std::string> expected = {
      "System power off(0)", "System power off(1)", "System power off(2)", "System power off(3)",
      "System power off(4)", "System power off(5)", reboot, "System power off(5)", reboot,
      "System power off(5)", reboot,
  };
  EXPECT_EQ(lines, expected);
  Calls pass = {"DeviceDrvPowerOff()", "Pause(100)"};
  Calls late = {"DeviceDrvPowerOff()", "DeviceDrvSystemReboot(0)", "Pause(100)"};
  Calls all;
  // Five passes of two calls and three passes of three calls make 19 calls in all.
  for (int i = 0; i < 8; ++i)
    for (const std::string& c : i < 5 ? pass : late) all.push_back(c);
  EXPECT_EQ(seam_.Calls(), all);
}

TEST_F(LoopsTest, FinalLoopRebootMode) {
  StdoutCapture out;
  AppFinalLoop(2, 3);
  // The parentheses around the braced vector are needed: the preprocessor would take its commas as
  // separators between macro arguments.
  EXPECT_EQ(LoopLines(out.Take()), (std::vector<std::string>{"System reboot", "System reboot", "System reboot"}));
  EXPECT_EQ(seam_.Calls(), (Calls{"DeviceDrvSystemReboot(0)", "Pause(100)", "DeviceDrvSystemReboot(0)", "Pause(100)",
                                  "DeviceDrvSystemReboot(0)", "Pause(100)"}));
}

// The limit is tested before the first pass. The complete output is compared here, not just the
// "System" lines, so a driver's line would fail as well.
TEST_F(LoopsTest, FinalLoopPassLimitZeroDoesNothing) {
  StdoutCapture out;
  AppFinalLoop(1, 0);
  EXPECT_EQ(out.Take(), "");
  EXPECT_TRUE(seam_.Calls().empty());
}

}  // namespace
