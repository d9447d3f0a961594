// roadrec's reports to the controller: the start prompts and driver
// switching, the stop's follow-up, the mode changes and finished files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handler_fixture.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadctl/app_record.h"
#include "roadctl/app_timers.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

class RecorderReportsTest : public HandlerTest {
 protected:
  bool Called(const std::string& call) { return h_.Calls().Find(call) >= 0; }

  // Status words and pending starts that a report is to clear.
  void StaleStatus(int recordStatus) {
    // Fills the words with non-zero values, so that the zeros in ExpectStatus prove a write.
    // Callers pass the record status opposite to the one they expect afterwards.
    ROADCTL_INFO& info = h_.Info();
    info.recordStatus = recordStatus;
    info.eventStatus = 2;
    info.snapshotStatus = 1;
    info.adasAlarm = 3;
    info.driveStartPending = 1;
    info.driveStartPending2 = 1;
  }
  // The two pending flags have a parameter of their own because a park-to-drive stop leaves them
  // at 1, while the other status words are 0 after each report checked here.
  void ExpectStatus(int recordStatus, int pending) {
    EXPECT_EQ(h_.Info().recordStatus, recordStatus);
    EXPECT_EQ(h_.Info().eventStatus, 0);
    EXPECT_EQ(h_.Info().snapshotStatus, 0);
    EXPECT_EQ(h_.Info().adasAlarm, 0);
    EXPECT_EQ(h_.Info().driveStartPending, pending);
    EXPECT_EQ(h_.Info().driveStartPending2, pending);
  }
  // Position of the first such call, -1 when there is none. As -1 is less than any real position,
  // a comparison with < proves an order only once the left side is known to exist.
  int At(const std::string& call) { return h_.Calls().Find(call); }

  // A file report as the dispatcher posts it: the name as payload.
  void HandleFile(int32_t id, const std::string& name) {
    // The size includes the terminating zero, so the handler receives a complete C string.
    // FileNameIsBoundedAndReportsWithoutNameWork posts a name without one on purpose.
    h_.PostData(id, name.c_str(), name.size() + 1);
    ASSERT_EQ(h_.RunOne(), 1) << id;
  }
};

struct StartCase {
  const char* what;
  int32_t id;
  int mode;
  int mute;
  int firstDone;  // a start already came in this run
  int accIn;
  int rearOut;
  int rearsConnected;
  int registered;  // set-up helper
  int helperCount;
  int helperLastAngle;
  int notice;  // the stored park session's G-sensor count (announced when above 0)
  int gpsState;
  std::vector<int> prompts;
};

TEST_F(RecorderReportsTest, StartPromptsFollowTheStart) {
  // Prompts are expected in the order given. The mute drops 4 and 56 but not 64, so a muted first
  // start still gives {64}; a connected rear camera removes 64. Prompt 96 needs a first start and
  // an unregistered helper, with few counts or a known angle: count 5 with angle 30 gives it,
  // count 5 with angle 0 does not.
  const StartCase cases[] = {
      {"first drive start", 361, 0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, {4, 56, 64}},
      {"a later start", 361, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, {4, 56}},
      {"after a rear loss", 363, 0, 0, 1, 0, 1, 0, 1, 0, -1, 0, 0, {4}},
      {"ACC in, no notice", 363, 0, 0, 1, 1, 0, 0, 1, 0, -1, 0, 0, {4, 67}},
      {"ACC in, notice posted", 363, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, {4}},
      {"muted first start", 361, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, {64}},
      {"first start with a rear camera", 361, 0, 0, 0, 0, 0, 1, 1, 0, -1, 0, 0, {4, 56}},
      {"helper not registered, few counts", 361, 0, 0, 0, 0, 0, 1, 0, 1, -1, 0, 0, {4, 56, 96}},
      {"helper not registered, angle known", 361, 0, 0, 0, 0, 0, 1, 0, 5, 30, 0, 0, {4, 56, 96}},
      {"helper not registered, no angle", 361, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, {4, 56}},
      {"helper on a later start", 361, 0, 0, 1, 0, 0, 1, 0, 1, -1, 0, 0, {4, 56}},
      {"park 361", 361, 1, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, {5}},
      {"park 361 muted", 361, 1, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, {}},
      {"park 364", 364, 1, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, {}},
      {"a fix not yet announced", 361, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 2, {4, 56, 22}},
      {"a fix in park", 364, 1, 0, 1, 0, 0, 1, 1, 0, -1, 0, 2, {22}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    h_.Info().recordMode = c.mode;
    h_.Record().returnMute = static_cast<uint8_t>(c.mute);
    h_.State().firstStartDone = c.firstDone;
    h_.State().accInStart = c.accIn;
    h_.State().rearOutRestart = c.rearOut;
    // Reset for each row, because the flag would otherwise hold back prompt 22. With gpsState 2
    // the start announces the fix and sets the flag, in drive and in park alike.
    h_.State().gpsFixAnnounced = 0;
    h_.Info().gpsState = c.gpsState;
    h_.Info().setupHelperCount = c.helperCount;
    h_.Info().setupHelperLastAngle = c.helperLastAngle;
    SetSetuphelperValue(c.registered);
    Clear();
    // Answers last until they are removed, so those of the row before go first and the number of
    // rear cameras is then set anew.
    h_.Calls().ClearAnswers();
    h_.Calls().Answer("DeviceDrvRearsConnect", c.rearsConnected);
    h_.Info().parkEventGsensor = c.notice;
    Handle(c.id);
    EXPECT_EQ(h_.Prompts(), c.prompts);
    EXPECT_EQ(Called("AppParkEventNotiWithoutGUI()"), c.mode == 0);
    EXPECT_EQ(h_.State().gpsFixAnnounced, c.gpsState == 2 ? 1 : 0);
    EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_ENCODING_STARTED(returnMute:" + std::to_string(c.mute) +
                       ")\n"));
  }
}

TEST_F(RecorderReportsTest, StartWhilePlayingStartDriveRemovesQueuedPrompts) {
  h_.State().firstStartDone = 1;
  // The player reports that prompt 4 is sounding. The start then removes the queued prompts 6 and
  // 4 and does not queue 4 again, so 56 is all that is added.
  h_.Calls().Answer("CAudio::GetPlayID", 4);
  Handle(APP_MSG_ID_UI_ENCODING_STARTED_2);
  EXPECT_EQ(h_.Calls().Of("AppDeleteAllWav("), (std::vector<std::string>{"AppDeleteAllWav(6)", "AppDeleteAllWav(4)"}));
  EXPECT_EQ(h_.Prompts(), std::vector<int>{56});
}

TEST_F(RecorderReportsTest, WifiPowerOnOptionSwitchesWifiOnAtDriveStart) {
  h_.State().options.wifiPowerOn = 1;
  Handle(APP_MSG_ID_UI_ENCODING_STARTED);
  EXPECT_TRUE(Called("AppWIFIOnOff(1, 1, 0)"));
  // The second half repeats the start in park with the option still on, which shows that the
  // option acts on drive starts alone.
  h_.Info().recordMode = 1;
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_STARTED);
  EXPECT_FALSE(Called("AppWIFIOnOff("));
}

TEST_F(RecorderReportsTest, EveryStartSwitchesDriversAndClearsItsState) {
  // User data needs both the enable flag and a rate above 0. The second row has a rate but no flag
  // and the third a flag but rate 0, so both must end in Disable; the other two must end in
  // Enable.
  struct Case {
    int32_t id;
    int mode;
    int userDataEnable;
    int rate;
  } cases[] = {{361, 0, 1, 20}, {363, 0, 0, 20}, {364, 1, 1, 0}, {361, 1, 1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " mode " + std::to_string(c.mode));
    h_.Info().recordMode = c.mode;
    h_.Record().returnMute = 3;
    h_.Record().userDataEnable = static_cast<uint8_t>(c.userDataEnable);
    h_.Record().userDataRate = c.rate;
    h_.Info().driveStartPending = 1;
    h_.Info().driveStartPending2 = 1;
    h_.Info().menuOn = 1;
    h_.State().firstStartDone = 0;
    h_.State().accInStart = 1;
    h_.State().rearOutRestart = 1;
    // The timer runs while the controller waits for the recorder. The report has to remove it, or
    // the timeout would still fire after a start that succeeded.
    StartTimer(APP_TIMER_ID_START_TIMEOUT, kAppTimerStartTimeoutMs);
    Clear();
    Handle(c.id);
    EXPECT_EQ(h_.Record().returnMute, 0);
    EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_START_TIMEOUT), 0u);
    EXPECT_TRUE(Called("CBattery::MonitorEnable()"));
    EXPECT_TRUE(Called(c.mode ? "DeviceDrvStartWithRecord(1, 0)" : "DeviceDrvStartWithRecord(0, 1)"));
    const bool userData = c.userDataEnable && c.rate > 0;
    EXPECT_EQ(Called("CUserData::Enable()"), userData);
    EXPECT_EQ(Called("CUserData::Disable()"), !userData);
    if (userData) {
      // The text stops after the rate, so the test fixes the first argument and leaves the rest of
      // the call open.
      EXPECT_TRUE(Called("CUserData::SetInfo(" + std::to_string(c.rate) + ", "));
      EXPECT_TRUE(Called("CUserData::SetCallBack(set)"));
    }
    EXPECT_TRUE(Called("AppAdasRefresh()"));
    EXPECT_EQ(Called("AppAdasCmdRefresh()"), c.mode == 0);
    EXPECT_EQ(h_.Info().driveStartPending, 0);
    EXPECT_EQ(h_.Info().driveStartPending2, 0);
    EXPECT_EQ(h_.Info().menuOn, 0);
    EXPECT_TRUE(Called("history_restart()"));
    EXPECT_EQ(h_.State().firstStartDone, 1);
    EXPECT_EQ(h_.State().accInStart, 0);
    EXPECT_EQ(h_.State().rearOutRestart, 0);
  }
}

// The stop's steps, in order, before its follow-up (a run that ends takes a
// harness of its own: one case each).
struct StopCase {
  // The stop type and the auto-park setting go in. ends says whether the follow-up finishes the
  // run; result is compared only in that case, and posts lists what must be queued afterwards.
  int type;
  int autoPark;
  bool ends;
  POWER_OFF result;
  std::vector<Posted> posts;
};

class StoppedTest : public RecorderReportsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedTest, RunsTheFollowUpAfterItsSteps) {
  const StopCase& c = GetParam();
  h_.State().StopRequestType = c.type;
  SaveSettingValue(SYSENV_ID_AUTO_PARK, c.autoPark);
  StaleStatus(1);
  Clear();
  h_.Post(APP_MSG_ID_UI_ENCODING_STOPPED);
  // RunOne gives 1 when the loop goes on and 2 when the handler ended the run. The test posts and
  // runs the message itself because it needs this value.
  ASSERT_EQ(h_.RunOne(), c.ends ? 2 : 1);
  if (c.ends) {
    EXPECT_EQ(h_.result().command, c.result.command);
    EXPECT_EQ(h_.result().subtype, c.result.subtype);
  }
  EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_ENCODING_STOPPED(" + std::to_string(c.type) + ")\n"));
  // Cleared by the stop; the park-to-drive follow-up sets them again.
  ExpectStatus(0, c.type == APP_STOP_PARK_TO_DRIVE ? 1 : 0);
  const int cam = At("CGps::SetSpeedCamEnable(0)");
  const int cyclops = At("CGps::SetCyclopsEnable(0)");
  const int userData = At("CUserData::Disable()");
  const int logs = At("AppLogOptionClose(0, 0)");
  const int suspend = At("history_suspend()");
  const int done = At("KillTimer(9)");
  // Anchors the chain below. Once the first call is known to exist, each later position must be
  // larger, so a step that is missing, with its -1, fails its comparison too.
  ASSERT_GE(cam, 0);
  EXPECT_LT(cam, cyclops);
  EXPECT_LT(cyclops, userData);
  EXPECT_LT(userData, logs);
  EXPECT_LT(logs, suspend);
  EXPECT_LT(suspend, done);
  EXPECT_TRUE(Logged("AppRecordStopDone. stop type:" + std::to_string(c.type) + "\n"));
  const std::string off = "AppSystemQuickPowerOff(0, 0, " + std::to_string(c.type) + ")";
  EXPECT_EQ(Called(off), c.ends);
  if (c.ends) {
    // Power-off comes behind the last of the steps, so the logs are closed and the history is
    // suspended before the system goes down.
    EXPECT_GT(At(off), At("KillTimer(9)"));
  }
  // The type is used up by its follow-up. If it stayed, the next stop report would run the same
  // follow-up again.
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);
  EXPECT_EQ(Posts(), c.posts);
}

// A reset and an ACC-out stop without auto park end the run, with commands 7 and 6. Park-to-drive
// goes on and posts request 263 with start type 1, and a stop without a type has no follow-up.
INSTANTIATE_TEST_SUITE_P(Types, StoppedTest,
                         ::testing::Values(StopCase{APP_STOP_RESET, 1, true, {7, 0}, {}},
                                           StopCase{APP_STOP_ACC_OUT, 0, true, {6, 0}, {}},
                                           StopCase{APP_STOP_PARK_TO_DRIVE, 1, false, {0, 0}, {{263, 1, 0, false}}},
                                           StopCase{APP_STOP_NONE, 1, false, {0, 0}, {}}),
                         [](const ::testing::TestParamInfo<StopCase>& i) {
                           // APP_STOP_NONE is -1, and a minus sign is not allowed in a gtest name.
                           // Adding 1 turns it into type0.
                           return "type" + std::to_string(i.param.type + 1) + "_park" + std::to_string(i.param.autoPark);
                         });

TEST_F(RecorderReportsTest, ModeChangesSetStateAndDrivers) {
  struct Case {
    // 366 and 368 lead to drive, 367 and 369 to park. The first of each pair also does the
    // park-session work and the boot-log entry; the second switches the drivers without them,
    // which the lists of calls not made pin down.
    int32_t id;
    int mode;
    const char* drivers;
    std::vector<int> prompts;
    std::vector<std::string> calls;    // made, in this order
    std::vector<std::string> without;  // not made
  } cases[] = {
      {366, 0, "DeviceDrvStartWithRecord(0, 1)", {4},
       {"AppParkEventUpdate()", "AppGetParkDuration()", "CBattery::MonitorEnable()", "CLog::BootLogPush(0, 4, -1)",
        "AppParkEventNotiWithoutGUI()", "AppAdasRefresh()", "AppAdasCmdRefresh()"},
       {"CLed::SetParkChnage()"}},
      {367, 1, "DeviceDrvStartWithRecord(1, 0)", {},
       {"AppParkEventLoad(1)", "CBattery::MonitorEnable()", "CLed::SetParkChnage()", "CLog::BootLogPush(0, 3, -1)"},
       {"AppAdasRefresh()"}},
      {368, 0, "DeviceDrvStartWithRecord(0, 1)", {},
       {"CBattery::MonitorEnable()", "AppAdasRefresh()", "AppAdasCmdRefresh()"},
       {"CLog::BootLogPush(", "AppParkEventLoad("}},
      {369, 1, "DeviceDrvStartWithRecord(1, 0)", {}, {"CBattery::MonitorEnable()"},
       {"AppParkEventLoad(", "CLed::SetParkChnage()", "CLog::BootLogPush("}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Starts from the opposite mode, so the check below proves that the report itself sets the
    // mode.
    h_.Info().recordMode = 1 - c.mode;
    StaleStatus(0);
    h_.State().gpsFixAnnounced = 0;
    Clear();
    h_.Info().parkStartTime = BB_TM{2000, 1, 1, 0, 0, 0, {}};  // a long park
    h_.Calls().Answer("CLog::BootLogReady", 1);
    Handle(c.id);
    EXPECT_EQ(h_.Info().recordMode, c.mode);
    ExpectStatus(1, 0);
    EXPECT_TRUE(Called(c.drivers));
    EXPECT_EQ(h_.Prompts(), c.prompts);
    int last = -1;
    // Each search begins behind the last hit, so the listed calls must come in this order, though
    // others may stand between them.
    for (const std::string& call : c.calls) {
      int at = h_.Calls().Find(call, last + 1);
      EXPECT_GT(at, last) << call;
      last = at;
    }
    for (const std::string& call : c.without) EXPECT_FALSE(Called(call)) << call;
    EXPECT_EQ(h_.State().gpsFixAnnounced, 0);  // a long park
  }
}

TEST_F(RecorderReportsTest, ShortParkSkipsTheNextFixPrompt) {
  Clock_TestStart(int64_t{1714564800} * 1000, 100000);  // 2024/05/01 12:00:00 UTC
  // From 11:50:01 to 12:00:00 is one second less than ten minutes. After so short a park the flag
  // is set without a prompt, so the next fix stays silent; the park since 2000 in the test above
  // leaves it at 0.
  h_.Info().parkStartTime = BB_TM{2024, 5, 1, 11, 50, 1, {}};  // 599 s before
  Handle(APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE);
  // Stopped before the check, so that the fixed time does not reach later cases even when the
  // check fails.
  Clock_TestStop();
  EXPECT_EQ(h_.State().gpsFixAnnounced, 1);
}

TEST_F(RecorderReportsTest, LiveViewSetsUpAndEndsUserData) {
  h_.Record().userDataEnable = 1;
  h_.Record().userDataRate = 20;
  h_.Info().driveStartPending = 1;
  Handle(APP_MSG_ID_UI_ENCODING_LIVE_STARTED);
  EXPECT_TRUE(Called("CUserData::Enable()"));
  EXPECT_EQ(h_.Info().driveStartPending, 0);

  h_.State().StopRequestType = APP_STOP_LIVE_OFF;
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_LIVE_STOPPED);
  EXPECT_TRUE(Called("CUserData::Disable()"));
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);

  // The end of the live view runs the same kind of follow-up as the end of a recording: a pending
  // reset ends the run with command 7, whereas the live-off type above was merely cleared.
  h_.State().StopRequestType = APP_STOP_RESET;
  Clear();
  h_.Post(APP_MSG_ID_UI_ENCODING_LIVE_STOPPED);
  ASSERT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.result().command, 7);
}

TEST_F(RecorderReportsTest, FinishedFilesAreFollowedUp) {
  struct Case {
    int32_t id;
    // The follow-up request expected for each report. Some file types have none and some check the
    // voltage; 392 does the latter alone, and 396 does neither.
    std::vector<Posted> posts;
    bool voltage;
  } cases[] = {
      {373, {{285, 0, 0, false}}, false}, {378, {{292, 0, 0, false}}, true}, {380, {{282, 0, 0, false}}, false},
      {381, {}, true},                    {392, {}, true},                   {396, {}, false},
  };
  const std::string name = "/mnt/mmc/Event/20260101-10h00m00s_FO_E.avi";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Recording(0);
    Clear();
    // Counted before the payload is allocated and compared after it is handled, so a payload that
    // was not freed would show up as one block more.
    long blocks = h_.LiveBlocks();
    HandleFile(c.id, name);
    EXPECT_EQ(h_.LiveBlocks(), blocks);  // the payload is freed
    EXPECT_TRUE(Logged(std::string("[APP] app Ui msg : ") + AppMsgIdName(c.id) + "(" + name + ")\n"));
    EXPECT_EQ(Posts(), c.posts);
    EXPECT_EQ(Called("AppSysVoltageControl()"), c.voltage);
    EXPECT_TRUE(RecorderIds().empty());
  }
}

TEST_F(RecorderReportsTest, TimeLapseFileStopsForHeatWhenHot) {
  Recording(1);
  h_.Info().hotPowerOff = 1;
  // The stop has a command to send, and with a running peer it can do so without starting the
  // recorder first.
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  HandleFile(APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED, "/mnt/mmc/Parking/a.avi");
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_HIGH_TEMP);
  // The stop for heat is requested before the voltage check, so by the time that check runs the
  // stop type is already set.
  EXPECT_LT(At("AppRecordStop"), At("AppSysVoltageControl()"));
}

TEST_F(RecorderReportsTest, ManualFileIsQueuedForTransfer) {
  struct Case {
    int recording, network, server;
    // Sending needs recording, network and server together, and the last three rows each take one
    // of them away. The file is queued and 279 is posted in all four, so a file that cannot be
    // sent now stays in the queue.
    bool sent;
  } cases[] = {{1, 1, 1, true}, {0, 1, 1, false}, {1, 0, 1, false}, {1, 1, 0, false}};
  const std::string name = "/mnt/mmc/Camcorder/20260101-10h00m00s_FO_C.avi";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.recording) + std::to_string(c.network) + std::to_string(c.server));
    h_.Info().recordStatus = c.recording;
    h_.Info().network = static_cast<uint8_t>(c.network);
    h_.Info().server = static_cast<uint8_t>(c.server);
    Clear();
    HandleFile(APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED, name);
    EXPECT_EQ(h_.Calls().Of("AppWifiTransferQueuePush("),
              std::vector<std::string>{"AppWifiTransferQueuePush(" + name + ", 0, 8)"});
    EXPECT_EQ(Posts(), (std::vector<Posted>{{279, 0, 0, false}}));
    EXPECT_EQ(Called("AppWifiTransferQueueSend()"), c.sent);
  }
}

// A name the 128-byte path cannot hold whole is not queued: a cut path would
// name another file.
TEST_F(RecorderReportsTest, ManualFileNameTooLongForTransferIsNotQueued) {
  Recording(0);
  h_.Info().network = 1;
  h_.Info().server = 1;
  // Lengths on both sides of the limit: 127 characters and the terminator fill the 128 bytes
  // exactly, and 128 characters no longer fit. The third is far beyond the limit.
  for (size_t length : {127u, 128u, 900u}) {
    SCOPED_TRACE(length);
    // The folder part is 19 characters long, so the rest is filled up to the wanted length; the
    // ASSERT below catches a folder that was changed without this number.
    std::string name = "/mnt/mmc/Camcorder/" + std::string(length - 19, 'x');
    ASSERT_EQ(name.size(), length);
    Clear();
    HandleFile(APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED, name);
    const bool fits = length <= 127;
    EXPECT_EQ(Called("AppWifiTransferQueuePush("), fits);
    EXPECT_EQ(Called("AppWifiTransferQueueSend()"), fits);
    EXPECT_EQ(Logged("[ERROR] Manual file name is too long for the transfer queue"), !fits);
    // The post does not depend on the length: a name that is left out of the queue still gets its
    // normal follow-up request.
    EXPECT_EQ(Posts(), (std::vector<Posted>{{279, 0, 0, false}}));
  }
}

TEST_F(RecorderReportsTest, FileNameIsBoundedAndReportsWithoutNameWork) {
  std::string big(1000, 'n');  // no terminator within 800 bytes
  // The exact size is passed, without room for a terminator, so the handler must find the end by
  // its own bound. Of the 1000 characters 800 are logged, and no run of 801 may appear.
  h_.PostData(APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED, big.data(), big.size());
  ASSERT_EQ(h_.RunOne(), 1);
  EXPECT_TRUE(Logged("(" + std::string(800, 'n') + ")\n"));
  EXPECT_FALSE(Logged(std::string(801, 'n')));
  Clear();
  // Without a payload the name is empty and the brackets in the log stay empty, but the follow-up
  // request is posted all the same.
  Handle(APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED);  // no payload
  EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED()\n"));
  EXPECT_EQ(Posts(), (std::vector<Posted>{{282, 0, 0, false}}));
}

TEST_F(RecorderReportsTest, MotionRequestPostsTheMotionStart) {
  h_.SetLogLevel(4);
  Handle(APP_MSG_ID_UI_ENCODING_MOTION_REQUEST);
  // The report only turns into request 289; any work for the motion start belongs to the handling
  // of that message.
  EXPECT_EQ(Posts(), (std::vector<Posted>{{289, 0, 0, false}}));
  EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_ENCODING_MOTION_REQUEST\n"));
}

TEST_F(RecorderReportsTest, LogOnlyReports) {
  for (int32_t id : {365, 372, 374, 377, 379, 382, 386, 387, 389}) {
    SCOPED_TRACE(id);
    Recording(0);
    Clear();
    Handle(id);
    EXPECT_TRUE(Logged(std::string("[APP] app Ui msg : ") + AppMsgIdName(id) + "\n"));
    EXPECT_TRUE(Posts().empty());
    // With recording on beforehand, an empty call list and an unchanged status show that these
    // reports touch neither the drivers nor the state.
    EXPECT_TRUE(h_.Calls().All().empty());
    EXPECT_EQ(h_.Info().recordStatus, 1);
  }
  Clear();
  // The loop takes the expected name from AppMsgIdName, so it would not notice a wrong entry
  // there. This line spells one name out.
  Handle(387);
  EXPECT_TRUE(Logged("[APP] app Ui msg : APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT\n"));
}

TEST_F(RecorderReportsTest, CardNeedsFormat) {
  Recording(0);
  // All three timers run before the report, so that their absence afterwards is the work of the
  // handler. The report for the second card, 387, is in the log-only list above and stops nothing.
  for (int t : {9, 10, 11}) StartTimer(t, 60000);
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT);
  EXPECT_EQ(h_.Info().recordStatus, 0);
  EXPECT_TRUE(Called("history_terminate()"));
  EXPECT_TRUE(h_.Timers().empty() || (h_.Timers().count(9) + h_.Timers().count(10) + h_.Timers().count(11)) == 0);
  EXPECT_EQ(Posts(), (std::vector<Posted>{{217, 0, 0, false}}));
}

TEST_F(RecorderReportsTest, SilentRestartAfterAnError) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    h_.Info().recordMode = mode;
    h_.Record().returnMute = 0;
    h_.Record().userDataEnable = 1;
    h_.Record().userDataRate = 20;
    // Any non-zero mute will do: the report must put it back to 0, as a normal start report does,
    // or the next start would be silent too.
    h_.Record().returnMute = 5;
    StartTimer(APP_TIMER_ID_START_TIMEOUT, 60000);
    Clear();
    Handle(APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED);
    EXPECT_EQ(h_.Record().returnMute, 0);
    EXPECT_TRUE(Logged("[ERROR] Recording was restarted. There is no notification. Be silent!!!\n"));
    EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_START_TIMEOUT), 0u);
    // The restart repeats the driver, user-data and ADAS steps of a normal start, since the
    // recorder has begun anew. What it leaves out are the prompts.
    EXPECT_TRUE(Called(mode ? "DeviceDrvStartWithRecord(1, 0)" : "DeviceDrvStartWithRecord(0, 1)"));
    EXPECT_TRUE(Called("CUserData::Enable()"));
    EXPECT_TRUE(Called("AppAdasRefresh()"));
    EXPECT_EQ(Called("AppAdasCmdRefresh()"), mode == 0);
    EXPECT_TRUE(h_.Prompts().empty());
  }
}

TEST_F(RecorderReportsTest, IspSetSendsTheWait) {
  for (int boot : {1, 0}) {
    SCOPED_TRACE(boot);
    // The flag picks the wait and is used up by it: with 1 the recorder is told 2000 and the flag
    // drops to 0, and with 0 it is told 1000.
    h_.Info().bootFlag = boot;
    Clear();
    Handle(APP_MSG_ID_UI_ENCODING_ISP_SET, 2);
    const int wait = boot ? 2000 : 1000;
    EXPECT_EQ(h_.Info().bootFlag, 0);
    EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_ENCODING_ISP_SET mode:2, wait time:" + std::to_string(wait)));
    std::vector<IPC_MESSAGE> sent = h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 4052);
    // The size is checked before the copy, so that the four bytes read next are known to belong to
    // the message. memcpy takes the number out of the byte buffer without relying on its
    // alignment.
    ASSERT_EQ(sent[0].size, 4);
    int32_t value;
    memcpy(&value, sent[0].data, 4);
    EXPECT_EQ(value, wait);
  }
}

}  // namespace
