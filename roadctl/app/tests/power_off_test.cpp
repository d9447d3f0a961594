// The power-off step as tables over command and subtype.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_testkit.h"
#include "recording_seam.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;

using Calls = std::vector<std::string>;

class PowerOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the log driver present each known command writes its boot-log row; a test that wants no
    // row switches it off itself.
    seam_.logDriver = true;
    GetBlackBoxAppInfo()->powerStatus = 0;
  }
  // Runs one power-off from a fresh status and gives its calls.
  Calls Run(POWER_OFF p, int* result, bool display_on = true) {
    // An accepted power-off leaves the status at 2, which refuses the next one. Resetting it here
    // lets a test run many cases in one loop.
    GetBlackBoxAppInfo()->powerStatus = 0;
    seam_.displayOn = display_on;
    // Cleared last, so the returned list begins with the power-off's own first call.
    seam_.Clear();
    *result = AppSystemPowerOff(p);
    return seam_.Calls();
  }

  AppTestBoard board_;
  RecordingSeam seam_;
};

// The calls shared by every accepted power-off, after its own ones.
Calls WithEnd(Calls own) {
  // The list is taken by value, so the caller's table stays unchanged. The ending holds while card
  // 1 is not ready; with a ready card three saving calls come between these two.
  own.push_back("AppPowerOffPlayStopWait(1)");
  own.push_back("DisplayOff()");
  return own;
}

// The boot-log row is kept as the complete call text, and the prompt as the number that becomes
// the first argument of AppPlayWav.
struct ResetCase {
  int subtype;
  std::string bootLog;
  int prompt;
};

TEST_F(PowerOffTest, ResetSubtypes) {
  AppPrivateState& state = AppGetPrivateState();
  // The two codes differ so that the last value of a row shows which one was used: 0xF000 is 61440
  // and appears for subtype 5, 0x2005 is 8197 and appears for 7, 8 and 10.
  state.startErrorCode = 0xF000;
  state.encoderErrorCode = 0x2005;
  // The row number cannot be computed from the subtype: 7 gives 21 but 8 gives 20. Subtypes
  // without a row of their own, here 0, -1 and 99, share row 15 with subtype 12.
  const ResetCase cases[] = {
      {1, "BootLogPush(1, 13, -1)", 26},    {2, "BootLogPush(1, 14, -1)", 27},
      {3, "BootLogPush(1, 16, -1)", 2},     {4, "BootLogPush(1, 17, -1)", 2},
      {5, "BootLogPush(1, 18, 61440)", 2},  {6, "BootLogPush(1, 19, -1)", 2},
      {7, "BootLogPush(1, 21, 8197)", 2},   {8, "BootLogPush(1, 20, 8197)", 2},
      {9, "BootLogPush(1, 22, -1)", 2},     {10, "BootLogPush(1, 24, 8197)", 2},
      {11, "BootLogPush(1, 25, -1)", 2},    {12, "BootLogPush(1, 15, -1)", 2},
      {0, "BootLogPush(1, 15, -1)", 2},     {-1, "BootLogPush(1, 15, -1)", 2},
      {99, "BootLogPush(1, 15, -1)", 2},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE("subtype " + std::to_string(c.subtype));
    int result = 0;
    StdoutCapture out;
    Calls calls = Run({7, c.subtype}, &result);
    std::string text = out.Take();
    // Command 7 gives 2, the reboot mode of the main loop; the commands that switch off give 1.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(calls, WithEnd({"LedStatusMode(4)", c.bootLog, "AppPlayWav(" + std::to_string(c.prompt) + ", 0)"}));
    EXPECT_EQ(GetBlackBoxAppInfo()->powerStatus, 2);
    EXPECT_NE(text.find("[APP] AppSystemPowerOff - command:7, subtype:" + std::to_string(c.subtype) + "\n"),
              std::string::npos);
  }
}

// The calls listed are the command's own ones; WithEnd adds the common ending when they are
// compared.
struct OffCase {
  int command;
  Calls calls;
};

TEST_F(PowerOffTest, SwitchOffCommands) {
  // Commands 4 to 6 play prompt 49 and later prompt 1, commands 8 to 10 just prompt 49. Their rows
  // run from 7 to 12 without a gap because command 7, the reset, is tested apart.
  const OffCase cases[] = {
      {4, {"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 7, -1)", "AppPlayWav(1, 0)"}},
      {5, {"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 8, -1)", "AppPlayWav(1, 0)"}},
      {6, {"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 9, -1)", "AppPlayWav(1, 0)"}},
      {8, {"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 10, -1)"}},
      {9, {"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 11, -1)"}},
      {10, {"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 12, -1)"}},
      // Unknown commands: switch-off without prompt or boot-log row.
      {0, {"LedStatusMode(4)"}},
      {1, {"LedStatusMode(4)"}},
      {3, {"LedStatusMode(4)"}},
      {11, {"LedStatusMode(4)"}},
      {-5, {"LedStatusMode(4)"}},
  };
  for (const OffCase& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.command));
    int result = 0;
    StdoutCapture out;
    Calls calls = Run({c.command, 0}, &result);
    std::string text = out.Take();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, WithEnd(c.calls));
    // The status becomes 2 although the result is 1, so powerStatus does not tell a switch-off
    // from a reset.
    EXPECT_EQ(GetBlackBoxAppInfo()->powerStatus, 2);
    // An unknown command has the LED call alone, a known one at least three calls, so the length
    // of the list tells them apart.
    bool known = c.calls.size() > 1;
    // The error line must be present for an unknown command and absent for a known one; the
    // comparison covers both.
    EXPECT_EQ(text.find("AppSystemPowerOff - command error : " + std::to_string(c.command) + "\n") !=
                  std::string::npos,
              !known);
  }
}

// Without the log driver just the boot-log row drops out; prompts, LED and ending keep their
// order.
TEST_F(PowerOffTest, WithoutLogDriverNoBootLogRow) {
  seam_.logDriver = false;
  int result = 0;
  StdoutCapture out;
  EXPECT_EQ(Run({7, 1}, &result), WithEnd({"LedStatusMode(4)", "AppPlayWav(26, 0)"}));
  EXPECT_EQ(Run({5, 0}, &result), WithEnd({"AppPlayWav(49, 0)", "LedStatusMode(4)", "AppPlayWav(1, 0)"}));
}

TEST_F(PowerOffTest, SecondPowerOffIsRefused) {
  // A status other than 0 refuses the power-off, the negative one too. The result is then 1 even
  // for command 7, which otherwise gives 2.
  for (int status : {1, 2, -1}) {
    SCOPED_TRACE(status);
    GetBlackBoxAppInfo()->powerStatus = status;
    seam_.Clear();
    StdoutCapture out;
    // Called directly and not through Run, which would set the status back to 0 and so accept the
    // power-off.
    EXPECT_EQ(AppSystemPowerOff({7, 1}), 1);
    std::string text = out.Take();
    EXPECT_TRUE(seam_.Calls().empty());
    EXPECT_EQ(GetBlackBoxAppInfo()->powerStatus, status);
    EXPECT_NE(text.find("[APP] AppSystemPowerOff - power status error : " + std::to_string(status) + "\n"),
              std::string::npos);
  }
}

// The card's files are closed and saved only while card 1 is ready.
TEST_F(PowerOffTest, CardReadySavesTheCardFiles) {
  // Bit 0 stands for card 1. Run does not touch these bits, so the value holds until it is changed
  // below. The three saves must come after the wait for the prompts and before the display goes
  // off.
  GetBlackBoxAppInfo()->sdStatusBits = 0x01;
  int result = 0;
  StdoutCapture out;
  EXPECT_EQ(Run({9, 0}, &result),
            (Calls{"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 11, -1)", "AppPowerOffPlayStopWait(1)",
                   "AppLogOptionClose(1, 1)", "AppParkEventSave()", "AppSaveSetupHelperLastAngle()",
                   "DisplayOff()"}));
  GetBlackBoxAppInfo()->sdStatusBits = 0x02;  // card 2 only
  EXPECT_EQ(Run({9, 0}, &result), WithEnd({"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 11, -1)"}));
}

// The state before a power-off and the display calls that must come ahead of it.
struct DisplayCase {
  int quickPowerOff;
  bool displayOn;
  int acc;
  Calls first;  // before the power-off's own calls
};

TEST_F(PowerOffTest, DisplayBeforeThePowerOff) {
  // With quickPowerOff set the display goes off at once, whether it was on or not, and the ACC is
  // not asked. Without it a dark display is lit just when the ACC reads 1, and a lit one needs
  // neither call.
  const DisplayCase cases[] = {
      {1, true, 1, {"DisplayOff()"}},
      {1, false, 1, {"DisplayOff()"}},
      {0, false, 1, {"DeviceDrvAccStatus()", "DisplayOn()"}},
      {0, false, 0, {"DeviceDrvAccStatus()"}},
      {0, true, 1, {}},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.quickPowerOff) + " " + std::to_string(c.displayOn) + " " + std::to_string(c.acc));
    AppGetPrivateState().quickPowerOff = c.quickPowerOff;
    seam_.accStatus = c.acc;
    int result = 0;
    StdoutCapture out;
    Calls calls = Run({8, 0}, &result, c.displayOn);
    Calls expected = c.first;
    for (const std::string& call : WithEnd({"AppPlayWav(49, 0)", "LedStatusMode(4)", "BootLogPush(1, 10, -1)"}))
      expected.push_back(call);
    EXPECT_EQ(calls, expected);
  }
}

// The signal's number is the last value of row 23, here 15. Without the log driver the same
// function makes no recorded call at all.
TEST_F(PowerOffTest, SignalPowerOffWritesItsBootLogRow) {
  seam_.Clear();
  AppSignalPowerOff(15);
  EXPECT_EQ(seam_.Calls(), Calls{"BootLogPush(1, 23, 15)"});
  seam_.logDriver = false;
  seam_.Clear();
  AppSignalPowerOff(11);
  EXPECT_TRUE(seam_.Calls().empty());
}

}  // namespace
