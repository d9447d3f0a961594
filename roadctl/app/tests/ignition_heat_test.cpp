// The ignition, supply and heat handlers: drive to park and back, the
// refused parking, the orderly power-offs on low voltage, park time-out and
// heat, and the quick power-off when the supply goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app_record.h"
#include "roadctl/app_timers.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

// Message ids expected on the recorder's queue. Tests mostly compare them as whole ordered lists,
// so an extra, missing or swapped message fails as well.
constexpr int32_t kPreviewOn = 4036;
constexpr int32_t kPreviewOff = 4035;
constexpr int32_t kOffReason = 4043;
constexpr int32_t kStop = 4002;
constexpr int32_t kPowerOffStop = 4005;
constexpr int32_t kMotionEvent = 4027;
constexpr int32_t kTimelapseEnd = 4016;

class IgnitionHeatTest : public HandlerTest {
 protected:
  // The handlers leave the reason number in the shared record info and send kOffReason beside it;
  // the message list alone would not show which reason was given.
  int OffReason() { return h_.Record().offReason; }
  // Holds until the answers are cleared: the double's TurnOn does not change what IsTurnOff
  // returns.
  void DisplayOff() { h_.Calls().Answer("CLcd::IsTurnOff", 1); }
};

// ---- 237: ignition off ----

enum class AccOut { kFactory, kParked, kRefused, kParkRecording, kParkStopped };

// One row holds the settings and state before the ignition goes off, and the outcome. kFactory and
// kParked leave the mode alone and only watch the ignition again, kRefused leads to a power-off,
// and the two kPark outcomes accept parking, with or without a recording to stop first.
struct AccOutCase {
  // A label for the reader of the table; the test names use the row index instead.
  const char* what;
  // The hardware switch, scripted as the result of CBattery::GetParkHWKeyStatus; 0 refuses parking
  // whatever the settings say.
  int parkSwitch;
  int parkOff;
  int autoPark;
  // Not a setting of its own. The test builds it from two: 2 saves memory assignment 3, 1 saves
  // park type 1, and 0 leaves both at 0.
  int parkMode;
  int recording;
  int factory;
  // The recordMode before the message: 0 drive, 1 park.
  int parked;
  AccOut outcome;
};

class AccOutTest : public IgnitionHeatTest, public ::testing::WithParamInterface<AccOutCase> {};

// Runs one ignition-off message per row and checks from the most special outcome to the most
// general: factory and parked return early, then come the steps shared by all drive-mode rows,
// then refusal, then the two accepted forms. A new outcome has to be placed with those shared
// checks in mind.
TEST_P(AccOutTest, DecidesParkingOrPowerOff) {
  const AccOutCase& c = GetParam();
  SaveSettingValue(SYSENV_ID_PARK_OFF, c.parkOff);
  SaveSettingValue(SYSENV_ID_AUTO_PARK, c.autoPark);
  // Park mode 2 (no parking recording) is the memory split without parking.
  SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, c.parkMode == 2 ? 3 : 0);
  SaveSettingValue(SYSENV_ID_PARK_TYPE, c.parkMode == 1 ? 1 : 0);
  h_.Info().recordMode = c.parked;
  h_.Info().recordStatus = c.recording;
  // Set to 1, like accInStart below, so that the later checks for 0 show that the handler cleared
  // it and not that it was 0 all along.
  h_.Info().hotPowerOff = 1;
  h_.State().options.factoryMode = c.factory;
  h_.State().accInStart = 1;
  h_.Calls().Answer("CBattery::GetParkHWKeyStatus", c.parkSwitch);
  h_.Calls().Answer("CGsensor::GetSetupHelpDriveAngle", 12);
  h_.Post(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  // Refused: switched off at once while stopped, a power-off stop while recording.
  const bool ends = c.outcome == AccOut::kRefused && c.recording == 0;
  // RunOne gives 2 when the message ended the run, so the other rows also check that the loop goes
  // on.
  ASSERT_EQ(h_.RunOne(), ends ? 2 : 1);
  EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_OUT(recordMode:" + std::to_string(c.parked) + ")\n"));
  // Reading takes the messages off the queue, so the list is kept once and used by all the
  // branches below.
  const std::vector<int32_t> sent = RecorderIds();
  switch (c.outcome) {
    case AccOut::kFactory:
      EXPECT_TRUE(Logged("APP_MSG_ID_UI_BATTERY_ACC_OUT - Factory Mode\n"));
      EXPECT_TRUE(Called("CBattery::Enable()"));
      EXPECT_TRUE(sent.empty());
      return;
    case AccOut::kParked:
      EXPECT_TRUE(Called("CBattery::Enable()"));
      EXPECT_TRUE(Logged("[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_OUT. tried to change drive to park. but now "
                         "park mode. What?\n"));
      EXPECT_TRUE(sent.empty());
      return;
    default:
      break;
  }
  // Drive mode: the common steps.
  EXPECT_TRUE(Called("AppWIFIOnOff(0, 0, 0)"));
  EXPECT_EQ(h_.Info().hotPowerOff, 0);
  EXPECT_EQ(h_.Info().setupHelperLastAngle, 12);
  EXPECT_TRUE(Logged("[SetupHelper] Get lastAngle=12\n"));
  EXPECT_EQ(h_.State().accInStart, 0);
  if (c.outcome == AccOut::kRefused) {
    // Reason 3 is sent in both refused cases. Only a running recording needs the power-off stop
    // after it; when stopped, the run ends at once with command 4.
    EXPECT_EQ(OffReason(), 3);
    const std::vector<int32_t> expected =
        c.recording ? std::vector<int32_t>{kOffReason, kPowerOffStop} : std::vector<int32_t>{kOffReason};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(Called("AppSystemQuickPowerOff(1, " + std::to_string(c.recording) + ", 18)"));
    EXPECT_FALSE(Called("AppStartParkTimeout("));
    EXPECT_EQ(h_.Info().parkChangePending, 0);
    if (ends) {
      EXPECT_EQ(h_.result().command, 4);
    }
    return;
  }
  // Parking is accepted from here on. The flag is 1 whether or not a recording has to end first.
  EXPECT_EQ(h_.Info().parkChangePending, 1);
  ExpectOrder({"CBattery::SetLowVoltageEventGenerate(1)", "CTemp::SetEventGenerate(1)", "CGps::Power(0, 3, 0)",
               "AppStartParkTimeout(1)"});
  if (c.outcome == AccOut::kParkRecording) {
    // With the display on, the preview is asked for once and TurnOn is not called; the next test
    // covers a display that is off.
    EXPECT_EQ(sent, (std::vector<int32_t>{kPreviewOn, kOffReason, kStop}));
    EXPECT_EQ(OffReason(), 8);
    ExpectOrder({"AppStartParkTimeout(1)", "StartTimer(23, 60000)", "AppPlayWav(5, 0)", "AppPlayStopWait(0)",
                 "CLog::BootLogPush(0, 3, 0)", "StartTimer(9, 60000)"});
    // Park events are paused when the change begins, and timer 23, started with 60000 ms, is the
    // one ignition-on kills when it lifts the pause.
    EXPECT_EQ(h_.State().parkEventPause, 1);
    EXPECT_TRUE(Logged("++++++++++++++++++++++++\n[APP]  Park Event Disable(1) \n"));
    EXPECT_EQ(h_.State().StopRequestType, APP_STOP_PARK_RESTART);
    // Still drive mode: the recording has to stop first, and the pending APP_STOP_PARK_RESTART
    // carries the change on. In the stopped branch below there is nothing to wait for, so the mode
    // is 1 right away.
    EXPECT_EQ(h_.Info().recordMode, 0);
    EXPECT_FALSE(Called("CLcd::TurnOn()"));
  } else {
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(h_.Info().recordMode, 1);
    EXPECT_TRUE(Called("CBattery::Enable()"));
    EXPECT_FALSE(Called("AppPlayWav("));
  }
}

// Read the rows against "recording", the plain accepted case 1, 0, 1, 0, 1, 0, 0. The others
// change one value of it, apart from "auto-park off, stopped", which changes two and shows the
// immediate switch-off.
INSTANTIATE_TEST_SUITE_P(
    Table, AccOutTest,
    ::testing::Values(AccOutCase{"factory mode", 1, 0, 1, 0, 1, 1, 0, AccOut::kFactory},
                      AccOutCase{"already parked", 1, 0, 1, 0, 1, 0, 1, AccOut::kParked},
                      AccOutCase{"park switch off", 0, 0, 1, 0, 1, 0, 0, AccOut::kRefused},
                      AccOutCase{"park-off on", 1, 1, 1, 0, 1, 0, 0, AccOut::kRefused},
                      AccOutCase{"auto-park off, stopped: off at once", 1, 0, 0, 0, 0, 0, 0, AccOut::kRefused},
                      AccOutCase{"auto-park off, recording: power-off stop", 1, 0, 0, 0, 1, 0, 0, AccOut::kRefused},
                      AccOutCase{"park mode 2 refuses", 1, 0, 1, 2, 1, 0, 0, AccOut::kRefused},
                      AccOutCase{"park mode 1 accepts", 1, 0, 1, 1, 1, 0, 0, AccOut::kParkRecording},
                      AccOutCase{"recording", 1, 0, 1, 0, 1, 0, 0, AccOut::kParkRecording},
                      AccOutCase{"stopped", 1, 0, 1, 0, 0, 0, 0, AccOut::kParkStopped}),
    [](const ::testing::TestParamInfo<AccOutCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(IgnitionHeatTest, AccOutWithTheDisplayOffAsksForThePreviewTwiceAndSwitchesItOn) {
  Recording(0);
  DisplayOff();
  Handle(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  // The double's display stays off, so the stop asks for the preview too.
  const std::vector<int32_t> sent = RecorderIds();
  // Needed before the next line, which builds a range from the first three elements.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + 3), (std::vector<int32_t>{kPreviewOn, kPreviewOn, kOffReason}));
  EXPECT_EQ(sent.back(), kStop);
  EXPECT_LT(At("CLcd::TurnOn()"), At("StartTimer(23, 60000)"));
}

// A stop that was already under way for drive mode must now end in parking, so its type changes
// from APP_STOP_DRIVE_STOP to APP_STOP_PARK_RESTART. With play or setting on, the type stays, yet
// the mode still becomes 1 in all three rows.
TEST_F(IgnitionHeatTest, AccOutWhileStoppedRetypesAPendingStopUnlessPlayOrSettingIsOn) {
  struct Case {
    int play, setting;
    int32_t pendingAfter;
  } cases[] = {{0, 0, APP_STOP_PARK_RESTART}, {1, 0, APP_STOP_DRIVE_STOP}, {0, 1, APP_STOP_DRIVE_STOP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.play) + "/" + std::to_string(c.setting));
    // Set again in each round, because the message of the round before left the mode at 1 and
    // would be taken as already parked.
    h_.Info().recordMode = 0;
    h_.Info().recordStatus = 0;
    h_.Info().play = c.play;
    h_.Info().setting = c.setting;
    h_.State().StopRequestType = APP_STOP_DRIVE_STOP;
    Clear();
    Handle(APP_MSG_ID_UI_BATTERY_ACC_OUT);
    EXPECT_EQ(h_.State().StopRequestType, c.pendingAfter);
    EXPECT_EQ(h_.Info().recordMode, 1);
    // Compares two truth values, so the line must appear when play or setting is on and must be
    // absent when both are 0.
    EXPECT_EQ(Logged("ACC OUT. Don't care. Already Stop!!!(play:" + std::to_string(c.play) +
                     ", setting:" + std::to_string(c.setting) + ")\n"),
              c.play || c.setting);
  }
}

TEST_F(IgnitionHeatTest, ProtectionOptionsKeepLowVoltageAndHeatEventsOff) {
  // Each option turns the argument of its call from 1 into 0. The test asks for the 0 call and
  // also for the absence of the 1 call, so a handler that first enabled the events and then
  // disabled them would fail.
  h_.State().options.lowVoltageOff = 1;
  h_.State().options.highTempOff = 1;
  Recording(0);
  Handle(APP_MSG_ID_UI_BATTERY_ACC_OUT);
  EXPECT_TRUE(Called("CBattery::SetLowVoltageEventGenerate(0)"));
  EXPECT_TRUE(Called("CTemp::SetEventGenerate(0)"));
  EXPECT_FALSE(Called("CBattery::SetLowVoltageEventGenerate(1)"));
  EXPECT_FALSE(Called("CTemp::SetEventGenerate(1)"));
  EXPECT_TRUE(Logged("***** Low Voltage Protected:1 *****\n"));
  EXPECT_TRUE(Logged("***** High Temp Protected:1 *****\n"));
}

// ---- 236: ignition on ----

TEST_F(IgnitionHeatTest, AccInWhileParkedRecordingStopsForTheDrive) {
  Recording(1);
  // These values are the leftovers of parking that ignition-on has to undo. They start non-zero so
  // that the checks for 0 below mean something.
  h_.Info().parkChangePending = 1;
  h_.Info().hotPowerOff = 1;
  h_.Info().setupHelperCount = 1;
  h_.State().gpsFixAnnounced = 1;
  h_.State().gpsTimeSynced = 1;
  h_.State().parkEventPause = 1;
  // Gives the handler a running timer to kill. Clear then drops this setup call from the log,
  // leaving only the handler's own calls.
  StartTimer(APP_TIMER_ID_PARK_EVENT_ENABLE, kAppTimerParkEventMs);
  Clear();
  Handle(APP_MSG_ID_UI_BATTERY_ACC_IN);
  EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_BATTERY_ACC_IN(recordMode:1)\n"));
  ExpectOrder({"AppWIFIOnOff(0, 0, 0)", "CBattery::SetLowVoltageEventGenerate(0)", "CTemp::SetEventGenerate(0)",
               "CGps::Power(1, 2, 0)", "KillTimer(2)", "AppStartParkTimeout(0)", "CSDcard::WriteProtectCheck(0)",
               "KillTimer(23)", "CLog::BootLogPush(0, 4, 0)", "StartTimer(9, 60000)"});
  EXPECT_EQ(h_.Info().parkChangePending, 0);
  EXPECT_EQ(h_.Info().hotPowerOff, 0);
  // The drive is only announced here: both pending flags are set while recordMode stays 1 until
  // the recorder has stopped and started again.
  EXPECT_EQ(h_.Info().driveStartPending, 1);
  EXPECT_EQ(h_.Info().driveStartPending2, 1);
  EXPECT_EQ(h_.State().gpsFixAnnounced, 0);
  EXPECT_EQ(h_.State().gpsTimeSynced, 0);
  EXPECT_EQ(h_.State().accInStart, 1);
  // The count goes from 1 to 2 in memory and the saved counter follows. The next test shows that 2
  // is not raised further.
  EXPECT_EQ(h_.Info().setupHelperCount, 2);
  EXPECT_EQ(GetSetuphelperCounter(), 2);
  EXPECT_EQ(RecorderIds(), (std::vector<int32_t>{kPreviewOn, kOffReason, kStop}));
  // Reason 7 is park to drive; the opposite change in the table above gives 8.
  EXPECT_EQ(OffReason(), 7);
  EXPECT_EQ(h_.State().parkEventPause, 0);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_PARK_EVENT_ENABLE), 0u);
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_PARK_TO_DRIVE);
  EXPECT_EQ(h_.Info().recordMode, 1);  // the start report changes it
}

TEST_F(IgnitionHeatTest, AccInCountsTheSetupHelperOnlyBelowTwo) {
  Recording(1);
  // The value in memory and the saved counter both start at 2, so the result does not depend on
  // which one the handler reads.
  h_.Info().setupHelperCount = 2;
  SetSetuphelperCounter(2);
  Handle(APP_MSG_ID_UI_BATTERY_ACC_IN);
  EXPECT_EQ(h_.Info().setupHelperCount, 2);
}

// With no recording to end, the mode becomes 0 at once and the recorder gets no message. A pending
// APP_STOP_PARK_STOP is turned into APP_STOP_PARK_TO_DRIVE, no stop is made up where none was
// pending, and play leaves the pending type as it was.
TEST_F(IgnitionHeatTest, AccInWhileParkedAndStoppedSwitchesToDrive) {
  struct Case {
    int play;
    int32_t pending, after;
  } cases[] = {{0, APP_STOP_PARK_STOP, APP_STOP_PARK_TO_DRIVE}, {0, APP_STOP_NONE, APP_STOP_NONE},
               {1, APP_STOP_PARK_STOP, APP_STOP_PARK_STOP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.play) + " " + std::to_string(c.pending));
    h_.Info().recordMode = 1;
    h_.Info().recordStatus = 0;
    h_.Info().play = c.play;
    h_.State().StopRequestType = c.pending;
    h_.State().parkEventPause = 1;
    Clear();
    Handle(APP_MSG_ID_UI_BATTERY_ACC_IN);
    EXPECT_EQ(h_.Info().recordMode, 0);
    EXPECT_TRUE(Called("CBattery::Enable()"));
    EXPECT_EQ(h_.State().StopRequestType, c.after);
    EXPECT_EQ(h_.State().parkEventPause, 0);
    EXPECT_EQ(Logged("ACC IN. Don't care. Already Stop!!!(play:1, setting:0)\n"), c.play == 1);
    EXPECT_TRUE(RecorderIds().empty());
  }
}

TEST_F(IgnitionHeatTest, AccInMismatchAndFactoryModeLogAndWatchTheIgnitionAgain) {
  Recording(0);
  Handle(APP_MSG_ID_UI_BATTERY_ACC_IN);
  EXPECT_TRUE(Logged("[ERROR] >>>>>>>>>>> APP_MSG_ID_UI_BATTERY_ACC_IN. tried to change park to drive. but now drive "
                     "mode. What?\n"));
  // Without it the ignition off and the supply would go unseen.
  EXPECT_TRUE(Called("CBattery::Enable()"));
  EXPECT_FALSE(Called("AppWIFIOnOff("));
  EXPECT_TRUE(RecorderIds().empty());

  // Mode 1 would normally make this a valid change to drive, so here factory mode alone is what
  // holds the handler back; the mode is still 1 at the end.
  h_.Info().recordMode = 1;
  h_.State().options.factoryMode = 1;
  Clear();
  Handle(APP_MSG_ID_UI_BATTERY_ACC_IN);
  EXPECT_TRUE(Logged("APP_MSG_ID_UI_BATTERY_ACC_IN - Factory Mode\n"));
  EXPECT_TRUE(Called("CBattery::Enable()"));
  EXPECT_FALSE(Called("AppWIFIOnOff("));
  EXPECT_EQ(h_.Info().recordMode, 1);
}

// On a write-protected card the target mode is set at once, even while recording, where a normal
// change would wait for the restart. What differs is the follow-up: a recording gets a stop of
// type APP_STOP_WRITE_PROTECT and the error is not posted yet, while a stopped recorder gets the
// error post immediately.
TEST_F(IgnitionHeatTest, WriteProtectedCardEndsEitherChangeInItsTargetMode) {
  struct Case {
    int32_t id;
    int from, to, recording;
  } cases[] = {{APP_MSG_ID_UI_BATTERY_ACC_OUT, 0, 1, 1},
               {APP_MSG_ID_UI_BATTERY_ACC_OUT, 0, 1, 0},
               {APP_MSG_ID_UI_BATTERY_ACC_IN, 1, 0, 1},
               {APP_MSG_ID_UI_BATTERY_ACC_IN, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " recording " + std::to_string(c.recording));
    h_.Info().recordMode = c.from;
    h_.Info().recordStatus = c.recording;
    // A recording row leaves APP_STOP_WRITE_PROTECT pending, so the type is reset before the next
    // row.
    h_.State().StopRequestType = APP_STOP_NONE;
    // Started anew for each row, since the handler is expected to have killed it in the row
    // before.
    StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, kAppTimerErrorAnnounceMs);
    Clear();
    h_.Calls().ClearAnswers();
    h_.Calls().Answer("CSDcard::WriteProtectCheck", 1);
    Handle(c.id);
    EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_ERROR_ANNOUNCE), 0u);
    EXPECT_EQ(h_.Info().recordMode, c.to);
    EXPECT_TRUE(Called("CBattery::Enable()"));
    EXPECT_FALSE(Called("AppPlayWav(5, 0)"));
    EXPECT_FALSE(Called("CLog::BootLogPush("));
    if (c.recording) {
      EXPECT_EQ(h_.State().StopRequestType, APP_STOP_WRITE_PROTECT);
      EXPECT_TRUE(Posts().empty());
    } else {
      EXPECT_EQ(Posts(), (std::vector<Posted>{{APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 0, 0, false}}));
    }
  }
}

// ---- 230: heat ----

struct HeatCase {
  int recording;
  // 1 and 3 stand for events the power-off has to wait for, 2 for a motion event already running,
  // and 0 for none.
  int eventStatus;
  // 1 selects the timelapse route, 0 the motion route.
  int parkType;
};

class HeatTest : public IgnitionHeatTest, public ::testing::WithParamInterface<HeatCase> {};

// When stopped, one message ends the run with command 10. While recording, the run goes on and the
// next stage depends on the row: wait for an impact event, end the timelapse, or record a last
// motion event.
TEST_P(HeatTest, StartsTheThreeStagePowerOff) {
  const HeatCase& c = GetParam();
  h_.Info().recordMode = 0;
  h_.Info().recordStatus = c.recording;
  h_.Info().eventStatus = c.eventStatus;
  SaveSettingValue(SYSENV_ID_PARK_TYPE, c.parkType);
  h_.Post(APP_MSG_ID_UI_TEMP_POWER_OFF);
  ASSERT_EQ(h_.RunOne(), c.recording ? 1 : 2);
  EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_TEMP_POWER_OFF\n"));
  // Find with the bare prefix gives the first display call of any kind, so equal positions mean
  // nothing touched the display before TurnOn.
  EXPECT_EQ(At("CLcd::TurnOn()"), h_.Calls().Find("CLcd::"));  // the display goes on first
  const std::vector<int32_t> sent = RecorderIds();
  if (!c.recording) {
    ExpectOrder({"AppPlaySettingOut(1)", "AppPlayWav(20, 0)"});
    EXPECT_EQ(h_.result().command, 10);
    EXPECT_EQ(h_.result().subtype, 0);
    EXPECT_EQ(h_.Info().hotPowerOff, 0);
    return;
  }
  // The flag outlives this message: it is how the handler of a later event end knows that a
  // power-off is still due. When stopped, nothing is left to wait for and it stays 0.
  EXPECT_EQ(h_.Info().hotPowerOff, 1);
  // The running event is left alone: no message, no reason and no change of status until it ends.
  if (c.eventStatus == 1 || c.eventStatus == 3) {
    EXPECT_TRUE(Logged(">>>>> wait for finishing gsensor(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(h_.Info().eventStatus, c.eventStatus);
    return;
  }
  EXPECT_EQ(OffReason(), 5);
  EXPECT_TRUE(Called("CLcd::TurnOff()"));
  if (c.parkType == 1) {
    EXPECT_TRUE(Logged(">>>>> wait for finishing timelapse(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"));
    EXPECT_EQ(sent, (std::vector<int32_t>{kOffReason, kTimelapseEnd}));
    EXPECT_TRUE(h_.Prompts().empty());
    return;
  }
  EXPECT_EQ(h_.Prompts(), std::vector<int>{20});
  // Status 2 holds for both remaining rows: it was 2 already, or the handler set it when it
  // requested the new motion event. Only the second case sends kMotionEvent.
  EXPECT_EQ(h_.Info().eventStatus, 2);
  if (c.eventStatus == 2) {
    EXPECT_TRUE(Logged(">>>>> wait for finishing motion(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"));
    EXPECT_EQ(sent, std::vector<int32_t>{kOffReason});
  } else {
    EXPECT_TRUE(Logged(">>>>> start motion(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"));
    EXPECT_EQ(sent, (std::vector<int32_t>{kOffReason, kMotionEvent}));
  }
}

// One stopped row plus four statuses times two park types gives nine. The stopped row appears once
// because the test returns before it looks at either value.
std::vector<HeatCase> HeatCases() {
  std::vector<HeatCase> out{{0, 0, 0}};
  for (int status = 0; status <= 3; ++status)
    for (int type = 0; type <= 1; ++type) out.push_back({1, status, type});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Table, HeatTest, ::testing::ValuesIn(HeatCases()),
                         [](const ::testing::TestParamInfo<HeatCase>& info) {
                           // Builds names such as "recording_event2_type0"; they have to be
                           // unique, so a new field in HeatCase that tells rows apart must go into
                           // the name too.
                           const HeatCase& c = info.param;
                           return std::string(c.recording ? "recording" : "stopped") + "_event" +
                                  std::to_string(c.eventStatus) + "_type" + std::to_string(c.parkType);
                         });

TEST_F(IgnitionHeatTest, HeatWhileAStopIsPendingWaitsForIt) {
  h_.State().StopRequestType = APP_STOP_HIGH_TEMP;
  Handle(APP_MSG_ID_UI_TEMP_POWER_OFF);
  EXPECT_TRUE(Logged(">>>>> wait for stopping(APP_MSG_ID_UI_TEMP_POWER_OFF) <<<<<\n"));
}

TEST_F(IgnitionHeatTest, HeatPathEndsWithTheHighTempStop) {
  // 230 during an impact event, its end starts the last motion event, whose
  // end stops with type 14.
  Recording(1);
  // Status 1 makes the first message only note the power-off, and park type 0 then picks the
  // motion route, so three messages are needed to reach the stop.
  h_.Info().eventStatus = 1;
  SaveSettingValue(SYSENV_ID_PARK_TYPE, 0);
  Handle(APP_MSG_ID_UI_TEMP_POWER_OFF);
  EXPECT_TRUE(RecorderIds().empty());
  Handle(APP_MSG_ID_UI_GSENSOR_END);
  EXPECT_TRUE(Logged(">>>>> gsensor end. start motion(APP_MSG_ID_UI_TEMP_POWER_OFF:230) <<<<<\n"));
  EXPECT_EQ(RecorderIds(), (std::vector<int32_t>{kOffReason, kMotionEvent}));
  Handle(APP_MSG_ID_UI_MOTION_END);
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_HIGH_TEMP);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{kStop});
}

// ---- 234, 235: low voltage and park time-out ----

struct BatteryOffCase {
  int32_t id;
  int recording;
  int32_t pending;  // StopRequestType before
  // Read only in the recording rows, as is stopType; the stopped rows put 0 in both.
  int reason;
  int32_t stopType;
  int command;  // the result while stopped, 0 for the wait line
  const char* waitLine;
};

class BatteryOffTest : public IgnitionHeatTest, public ::testing::WithParamInterface<BatteryOffCase> {};

TEST_P(BatteryOffTest, RecordsALastMotionEventThenStopsOrSwitchesOff) {
  const BatteryOffCase& c = GetParam();
  Recording(1);
  // Has to come after Recording(1), which marks a recording as running; the other way round, the
  // stopped rows would be run as recording ones.
  h_.Info().recordStatus = c.recording;
  h_.State().StopRequestType = c.pending;
  h_.Post(c.id);
  // Command 0 in a stopped row means another stop must finish first, so the message counts as
  // handled and the run goes on.
  const bool ends = !c.recording && c.command != 0;
  ASSERT_EQ(h_.RunOne(), ends ? 2 : 1);
  if (c.recording) {
    EXPECT_EQ(OffReason(), c.reason);
    // Unlike heat, these power-offs do not wait for the motion event to end: the stop follows it
    // within the same message.
    EXPECT_EQ(RecorderIds(), (std::vector<int32_t>{kOffReason, kMotionEvent, kStop}));
    ExpectOrder({"CLcd::TurnOff()", "AppPlayWav(21, 0)", "AppPlayStopWait(0)", "StartTimer(9, 60000)"});
    EXPECT_EQ(h_.State().StopRequestType, c.stopType);
    return;
  }
  // Settings are left and prompt 21 is played even in the rows that then only wait.
  ExpectOrder({"AppPlaySettingOut(1)", "AppPlayWav(21, 0)"});
  if (ends) {
    EXPECT_EQ(h_.result().command, c.command);
    EXPECT_EQ(h_.result().subtype, 0);
  } else {
    EXPECT_TRUE(Logged(c.waitLine));
  }
}

// The stopped rows show which pending stops hold the power-off back: with APP_STOP_NONE or
// APP_STOP_PARK_STOP the run ends with command 8 or 9, while APP_STOP_PARK_TIMEOUT and
// APP_STOP_KEY_OFF make the handler log the wait line instead.
INSTANTIATE_TEST_SUITE_P(
    Table, BatteryOffTest,
    ::testing::Values(
        BatteryOffCase{APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, 1, APP_STOP_NONE, 4, APP_STOP_LOW_VOLTAGE, 0, ""},
        BatteryOffCase{APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 1, APP_STOP_NONE, 6, APP_STOP_PARK_TIMEOUT, 0, ""},
        BatteryOffCase{APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, 0, APP_STOP_NONE, 0, 0, 8, ""},
        BatteryOffCase{APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 0, APP_STOP_PARK_STOP, 0, 0, 9, ""},
        BatteryOffCase{APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE, 0, APP_STOP_PARK_TIMEOUT, 0, 0, 0,
                       ">>>>> wait for stopping(APP_MSG_ID_UI_BATTERY_LOW_VOLTAGE) <<<<<\n"},
        BatteryOffCase{APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 0, APP_STOP_KEY_OFF, 0, 0, 0,
                       ">>>>> wait for stopping(APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT) <<<<<\n"}),
    [](const ::testing::TestParamInfo<BatteryOffCase>& info) { return "case" + std::to_string(info.index); });

// ---- 238, 224-227, 231-233, 239 ----

TEST_F(IgnitionHeatTest, SupplyOutGoesThroughTheQuickPowerOff) {
  Recording(0);
  Handle(APP_MSG_ID_UI_BATTERY_DC_OUT);
  EXPECT_EQ(OffReason(), 1);
  // The middle argument follows the recording state, 1 here and 0 in the next test. The last one
  // is 19, where a refused parking passes 18.
  EXPECT_TRUE(Called("AppSystemQuickPowerOff(1, 1, 19)"));
  EXPECT_EQ(RecorderIds(), (std::vector<int32_t>{kOffReason, kPowerOffStop}));
}

TEST_F(IgnitionHeatTest, SupplyOutEndsTheRunWhenTheQuickPowerOffSwitchedOff) {
  h_.Post(APP_MSG_ID_UI_BATTERY_DC_OUT);
  ASSERT_EQ(h_.RunOne(), 2);
  EXPECT_TRUE(Called("AppSystemQuickPowerOff(1, 0, 19)"));
  EXPECT_EQ(h_.result().command, 4);
}

// The clear message switches the display on only in drive mode, while the off message works in
// both modes and also tells the recorder to end the preview.
TEST_F(IgnitionHeatTest, DisplayPostsOfTheTemperatureDriver) {
  struct Case {
    int32_t id;
    int mode;
    const char* call;  // null: no display call
    std::vector<int32_t> sent;
  } cases[] = {{APP_MSG_ID_UI_TEMP_CLEAR, 0, "CLcd::TurnOn()", {}},
               {APP_MSG_ID_UI_TEMP_CLEAR, 1, nullptr, {}},
               {APP_MSG_ID_UI_TEMP_LCD_OFF, 0, "CLcd::TurnOff()", {kPreviewOff}},
               {APP_MSG_ID_UI_TEMP_LCD_OFF, 1, "CLcd::TurnOff()", {kPreviewOff}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " mode " + std::to_string(c.mode));
    h_.Info().recordMode = c.mode;
    Clear();
    Handle(c.id);
    EXPECT_TRUE(Logged(std::string("app Ui msg : ") + AppMsgIdName(c.id) + "(lcdOn:0)\n"));
    // The prefix "CLcd::Turn" matches TurnOn and TurnOff but not the query IsTurnOff, so a handler
    // may still ask for the display state.
    if (c.call)
      EXPECT_TRUE(Called(c.call));
    else
      EXPECT_FALSE(Called("CLcd::Turn"));
    EXPECT_EQ(RecorderIds(), c.sent);
  }
}

TEST_F(IgnitionHeatTest, LogOnlyPostsDoNothingElse) {
  struct Case {
    int32_t id;
    int32_t p1;
    const char* line;
  } cases[] = {
      {APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP, 2, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP(noti-type:2)\n"},
      {APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI, 1, "app Ui msg : APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI(noti-type:1)\n"},
      {APP_MSG_ID_UI_TEMP_POWER_ON, 0, "app Ui msg : APP_MSG_ID_UI_TEMP_POWER_ON\n"},
      {APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE, 0, "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_ENABLE(autoLcdOff:0)\n"},
      {APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE, 0,
       "app Ui msg : APP_MSG_ID_UI_TEMP_AUTO_LCD_OFF_DISABLE(autoLcdOff:0)\n"},
      {APP_MSG_ID_UI_BATTERY_DC_IN, 0, "app Ui msg : APP_MSG_ID_UI_BATTERY_DC_IN\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Recording(0);
    Clear();
    Handle(c.id, c.p1);
    EXPECT_TRUE(Logged(c.line));
    // Fails on any logged call at all, whichever double it came from. The streamed part is
    // evaluated only after a failure, so front() does not run on an empty list.
    EXPECT_TRUE(h_.Calls().All().empty()) << h_.Calls().All().front();
    EXPECT_TRUE(RecorderIds().empty());
  }
}

}  // namespace
