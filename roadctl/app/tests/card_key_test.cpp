// Card and key handlers on the state-machine harness: card-ready start-up,
// the card status report, the problem announcements and their timer, format,
// folder empty, exFAT / firmware image, and the key table.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app_harness.h"
#include "common/ipc_ids.h"
#include "drivers/key/key.h"
#include "drivers/sdcard/sdcard.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_record.h"
#include "roadctl/app_send.h"

namespace {

using ctltest::AppHarness;
using ctltest::Posted;
using Ints = std::vector<int>;

// Each test gets a started harness with default settings in normal mode. The start modes are set
// through a free function and outlive the harness, so TearDown puts them back; otherwise a test in
// upgrade or player mode would change the tests after it.
class CardKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Modes and settings come before Start so that the start-up already sees them. Clear then
    // drops what the start-up itself logged, called and sent.
    AppSetStartModes(0, 0);
    MakeDefaultSetting();
    h_.Start();
    Clear();
  }
  void TearDown() override { AppSetStartModes(0, 0); }

  // Empties what the checks read: the recorded calls, the log, both message queues and the posts.
  // Info, State and the timers are not reset, so loops that reuse h_ set the fields they depend on
  // again for each row.
  void Clear() {
    h_.Calls().Clear();
    h_.ClearLog();
    h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    h_.TakeIpc(IPC_MSG_TYPE_ROADPLAY);
    h_.TakePosts();
  }
  // One message, handled alone.
  int Handle(int32_t id, int32_t p1 = 0) {
    // Posts one message and runs one. In the checks below 1 means that the run goes on and 2 that
    // it has ended with a command in result(). What the handler posts in turn stays in the queue
    // for Queued().
    h_.Post(id, p1);
    return h_.RunOne();
  }
  int Expire8() {
    h_.Expire(APP_TIMER_ID_ERROR_ANNOUNCE);
    return h_.RunOne();
  }
  // Takes the messages out of the queue, so a second call shows only what was sent since the
  // first.
  std::vector<int32_t> RecorderIds() { return h_.TakeRecorderIds(static_cast<int32_t>(sizeof(ROADREC_INFO))); }
  // A bare function name is enough to match a call recorded with its arguments: "AppParkEventLoad"
  // also finds "AppParkEventLoad(0)". For an exact check, give the arguments as well.
  bool Called(const std::string& call) { return h_.Calls().Find(call) >= 0; }
  bool Logged(const std::string& text) { return h_.Log().find(text) != std::string::npos; }
  size_t LogAt(const std::string& text) { return h_.Log().find(text); }

  AppHarness h_;
};

// ---- 205 card status ----

TEST_F(CardKeyTest, StatusReadyStoresSizesAndPostsCardReady) {
  // The first pair is status and size of the first card, the second pair that of the second card:
  // here one ready card of size 30000 and a second slot with status -1 and size 0.
  SDCARD_MASSAGE sd{1, 30000, -1, 0};
  h_.PostData(APP_MSG_ID_UI_SD_STATUS, &sd, sizeof(sd));
  // Started only so that the handler has something to stop: the period of 0 checked below shows
  // that a ready card ends the announcements.
  StartTimer(APP_TIMER_ID_ERROR_ANNOUNCE, 5000);
  ASSERT_EQ(h_.RunOne(), 1);
  EXPECT_TRUE(Called("CSDcard::SetStrength()"));
  EXPECT_EQ(h_.Info().sd1Size, 30000);
  EXPECT_EQ(h_.Info().sd2Size, 0);
  EXPECT_EQ(h_.Info().sdStatusBits, 1);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_ERROR_ANNOUNCE), 0);
  // The status handler starts nothing itself; it posts the card-ready message, whose handling is
  // tested from CardReadyWhileRecordingOnlyStops on.
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_SYSTEM_SD_INSERT, 0, 0, false}}));
  EXPECT_TRUE(h_.Prompts().empty());
}

TEST_F(CardKeyTest, StatusProblemsPostTheirAnnouncement) {
  // Statuses 2, 6 and -1 have no message of their own here and share the general error, so the
  // table covers that fallback from inside the range and from below it.
  struct Row {
    int32_t status;
    int32_t post;
  } rows[] = {{0, APP_MSG_ID_UI_SD_EMPTY},
              {3, APP_MSG_ID_UI_SD_MOUNT_ERROR},
              {4, APP_MSG_ID_UI_SD_NOT_SUPPORT},
              {5, APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK},
              {7, APP_MSG_ID_UI_SD_EXFAT},
              {8, APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR},
              {2, APP_MSG_ID_UI_SD_ERROR},
              {6, APP_MSG_ID_UI_SD_ERROR},
              {-1, APP_MSG_ID_UI_SD_ERROR}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    Clear();
    SDCARD_MASSAGE sd{r.status, 8000, -1, 0};
    h_.PostData(APP_MSG_ID_UI_SD_STATUS, &sd, sizeof(sd));
    ASSERT_EQ(h_.RunOne(), 1);
    EXPECT_EQ(h_.Info().sdStatusBits, 0);
    // The braces make a list with one prompt, id 0. Parentheses would make an empty list and turn
    // the check into "no prompt".
    EXPECT_EQ(h_.Prompts(), Ints{0});
    EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{r.post, 0, 0, false}}));
    EXPECT_TRUE(Logged("SD0 error. status:" + std::to_string(r.status)));
  }
}

TEST_F(CardKeyTest, StatusWithoutAWholeRecordChangesNothing) {
  // A marker the handler must leave alone. The record below holds size 1, so a handler that read
  // it in spite of its short length would show up as 1 in place of 77.
  h_.Info().sd1Size = 77;
  // Size 0 sends the message with no data at all, size 8 sends only the front part of the record.
  // Both have to be refused as a whole, before any field is stored.
  for (size_t size : {size_t{0}, size_t{8}}) {
    SCOPED_TRACE(size);
    Clear();
    SDCARD_MASSAGE sd{0, 1, 0, 0};
    if (size == 0)
      h_.Post(APP_MSG_ID_UI_SD_STATUS);
    else
      h_.PostData(APP_MSG_ID_UI_SD_STATUS, &sd, size);
    ASSERT_EQ(h_.RunOne(), 1);
    EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_SD_STATUS - data is invalid.")) << h_.Log();
    EXPECT_EQ(h_.Info().sd1Size, 77);
    EXPECT_TRUE(h_.Queued().empty());
    EXPECT_FALSE(Called("CSDcard::SetStrength()"));
  }
}

// ---- 200 card ready ----

TEST_F(CardKeyTest, CardReadyWhileRecordingOnlyStops) {
  // While recording, card ready is answered with a stop request of type reset, and the stop
  // time-out timer guards the wait for it. No start-up service may run before that.
  h_.Info().recordStatus = 1;
  h_.Info().sdStatus = 1;
  ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_STOP});
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_RESET);
  EXPECT_GT(h_.TimerPeriod(APP_TIMER_ID_STOP_TIMEOUT), 0);
  EXPECT_FALSE(Called("AppNewSettingApply"));
  EXPECT_FALSE(Called("AppCyclopsDBFileCheck"));
}

TEST_F(CardKeyTest, CardReadyAfterAMissingCardResets) {
  for (int32_t first : {APP_MSG_ID_SYSTEM_SD_REMOVE, APP_MSG_ID_UI_SD_EMPTY}) {
    SCOPED_TRACE(first);
    AppHarness& h = h_;
    h.Info().recordStatus = 0;
    ASSERT_EQ(Handle(first), first == APP_MSG_ID_SYSTEM_SD_REMOVE ? 2 : 1);
    if (h.ended()) break;  // 201 without a pending stop resets on its own
    h.Info().eventStatus = 2;
    h.Info().parkChangePending = 1;
    Clear();
    ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 2);
    EXPECT_EQ(h.result().command, 7);
    EXPECT_EQ(h.result().subtype, 0);
    EXPECT_EQ(h.Info().eventStatus, 0);
    EXPECT_EQ(h.Info().parkChangePending, 0);
    EXPECT_FALSE(Called("AppNewSettingApply"));
    EXPECT_FALSE(Called("AppCyclopsDBFileCheck"));
  }
}

TEST_F(CardKeyTest, CardReadyInDriveStartsRecording) {
  // The file holds hexadecimal text: "1f" has to arrive in cpuInfo as 0x1f, which is 31.
  h_.board().WriteFile("/tmp/cpu_info.txt", "1f\n");
  h_.SetLogLevel(3);
  ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
  EXPECT_EQ(h_.Info().sdStatus, 1);
  EXPECT_EQ(h_.Info().recordStatus, 1);
  EXPECT_EQ(h_.Info().driveStartPending, 1);
  EXPECT_EQ(h_.Info().driveStartPending2, 1);
  EXPECT_EQ(h_.Info().bootFlag, 1);
  EXPECT_EQ(h_.Info().cpuInfo, 0x1f);
  EXPECT_EQ(h_.State().parkEventPause, 0);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_PARK_EVENT_ENABLE), 0);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_START});
  EXPECT_EQ(h_.Prompts(), Ints{0});
  // The start-up services in their order.
  int at = 0;
  // Each search begins just behind the last hit, so the calls must come in this order, though
  // others may lie between them. A missing call leaves the position where it was, so one gap does
  // not make the rest of the list fail.
  for (const char* call : {"AppCyclopsDBFileCheck()", "AppAdasDebugCheck()", "AppNewSettingApply(1)",
                           "AppStartOptionCheck()", "AppInfoUpdate()", "AppPowerOnTime()", "AppParkEventLoad(0)",
                           "AppStartParkTimeout(0)", "DeviceDrvTempWaitInit()"}) {
    int next = h_.Calls().Find(call, at);
    EXPECT_GE(next, 0) << call;
    if (next >= 0) at = next + 1;
  }
  // roadlink is started after the settings are applied.
  ASSERT_NE(LogAt("[DRIVE RECORD]"), std::string::npos);
  // Both texts must be present before their places are compared. find gives npos for a missing
  // text, the largest size_t, which would count as "later" in the first comparison and let it
  // pass.
  ASSERT_NE(LogAt("AppCallConnect"), std::string::npos) << h_.Log();
  EXPECT_LT(LogAt("[DRIVE RECORD]"), LogAt("AppCallConnect"));
  EXPECT_LT(LogAt("AppCallConnect"), LogAt("stub AppStartOptionCheck()"));
}

TEST_F(CardKeyTest, CardReadyColdBootMarksTheBootFlag) {
  // An answer of 0 is taken as a cold boot: bootFlag becomes -1, where the drive test above gets
  // 1. Recording has to start all the same.
  h_.Calls().Answer("DeviceDrvTempWaitInit", 0);
  ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
  EXPECT_EQ(h_.Info().bootFlag, -1);
  EXPECT_TRUE(Logged(" COLD BOOT :0 "));
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_START});
}

TEST_F(CardKeyTest, CardReadyInParkDependsOnTheParkSettings) {
  struct Row {
    int autoPark;
    int memoryAssign;  // selects the park mode
    bool records;
  } rows[] = {{1, 0, true}, {0, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.autoPark);
    AppHarness& h = h_;
    // The first row leaves the unit recording with a ready card. Without this reset the second row
    // would take the "already recording" path and only ask for a stop.
    h.Info().recordStatus = 0;
    h.Info().sdStatus = -1;
    // Set before Clear and still needed after it: Clear drops the recorded calls but not the
    // prepared answers.
    h.Calls().Answer("CBattery::GetACC", 0);  // the settings choose park
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_AUTO_PARK, r.autoPark), 1);
    Clear();
    // Parking refused: the quick power-off switches the unit off.
    ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), r.records ? 1 : 2);
    if (r.records) {
      EXPECT_EQ(h.Info().recordStatus, 1);
      EXPECT_EQ(h.Info().driveStartPending, 0);
      EXPECT_EQ(h.Info().driveStartPending2, 0);
      // Park recording begins with park events paused for 60000 ms, whereas the drive start leaves
      // the pause at 0 and the timer off. The kParkEventEnd row of the timer table is what sets
      // the pause back to 0.
      EXPECT_EQ(h.State().parkEventPause, 1);
      EXPECT_EQ(h.TimerPeriod(APP_TIMER_ID_PARK_EVENT_ENABLE), 60000);
      EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_START});
      EXPECT_FALSE(Called("AppSystemQuickPowerOff"));
    } else {
      EXPECT_EQ(h.Info().recordStatus, 0);
      EXPECT_TRUE(Called("AppSystemQuickPowerOff(1, 0, 18)"));
      EXPECT_TRUE(RecorderIds().empty());
    }
  }
}

TEST_F(CardKeyTest, CardReadyRefusedParkEndsWithThePowerOff) {
  h_.Calls().Answer("CBattery::GetACC", 0);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_AUTO_PARK, 0), 1);
  ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 2);
  // The commands tell the endings apart: 4 here for the power-off, 7 in the tests where the unit
  // resets.
  EXPECT_EQ(h_.result().command, 4);
}

TEST_F(CardKeyTest, CardReadyPlayerAndFactoryModes) {
  // The last three columns say who is started: the recorder, the player or the factory mode.
  // Player mode 2 starts none of them, and only the factory row skips the loading of the park
  // events.
  struct Row {
    const char* name;
    int playerMode;
    bool factory;
    std::vector<int32_t> recorder;
    std::vector<int32_t> player;
    bool factoryCall;
  } rows[] = {
      {"normal", 0, false, {IPC_MSG_ID_ROADREC_ENCODING_START}, {}, false},
      {"player", 1, false, {}, {IPC_MSG_ID_ROADPLAY_DECODER_START}, false},
      {"image", 2, false, {}, {}, false},
      {"factory", 0, true, {}, {}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Set again for each row, as the first row leaves the unit recording and the card ready.
    h_.Info().recordStatus = 0;
    h_.Info().sdStatus = -1;
    h_.State().options.factoryMode = r.factory;
    AppSetStartModes(r.playerMode, 0);
    Clear();
    ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
    EXPECT_EQ(RecorderIds(), r.recorder);
    std::vector<int32_t> player;
    for (const IPC_MESSAGE& m : h_.TakeIpc(IPC_MSG_TYPE_ROADPLAY)) player.push_back(m.id);
    EXPECT_EQ(player, r.player);
    EXPECT_EQ(Called("AppEnterFactoryMode()"), r.factoryCall);
    EXPECT_EQ(Called("AppParkEventLoad"), !r.factory);
  }
}

TEST_F(CardKeyTest, CardReadyInUpgradeMode) {
  AppSetStartModes(0, 1);
  // The answer is the kind of image found. It has to come back as the parameter of the upgrade
  // message: 3 in, 3 out.
  h_.Calls().Answer("FWUpgradeFileCheck", 3);
  ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
  EXPECT_EQ(h_.Prompts(), Ints{258});
  EXPECT_TRUE(Logged("<<< Firmware-Upgrade:3 >>>"));
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_FIRMWARE_UPGRADE, 3, 0, false}}));
  EXPECT_FALSE(Called("AppNewSettingApply"));
  EXPECT_TRUE(RecorderIds().empty());

  // The upgrade message is still queued. Handle runs a single message, so without this it would
  // run that one in place of the new card-ready message.
  h_.TakePosts();
  h_.Calls().Answer("FWUpgradeFileCheck", 0);
  // No image on the card while in upgrade mode: the run ends with a reset, not with a normal
  // start.
  ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 2);
  EXPECT_EQ(h_.result().command, 7);
  EXPECT_TRUE(Logged("App is upgrade mode. but upgrade file is not exist."));
}

TEST_F(CardKeyTest, CardReadyWithAnotherModelsSettings) {
  // The order matters: the marker file written for true stays on the card, so false has to be
  // tested first.
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    h_.Info().recordStatus = 0;
    h_.Info().sdStatus = -1;
    if (ignore) h_.board().WriteFile("/mnt/mmc/.CONFIG/no_format.txt", "");
    Clear();
    // The answer 2 stands for settings of another model. Without the marker file the start-up
    // stops there and asks for a format; with it the same answer is logged and recording starts.
    h_.Calls().Answer("AppNewSettingApply", 2);
    ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
    if (!ignore) {
      EXPECT_TRUE(Logged(" Detect diffrent model config. Need format.(2) "));
      EXPECT_TRUE(Logged("Error code:2. Free size:"));
      EXPECT_EQ(h_.Prompts(), Ints{0});
      EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_SD_WAIT_FORMAT, 0, 0, false}}));
      EXPECT_TRUE(RecorderIds().empty());
      EXPECT_FALSE(Called("AppStartOptionCheck"));
    } else {
      EXPECT_TRUE(Logged(" Detect diffrent model config. Need format. But ignore. "));
      EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_START});
    }
  }
}

TEST_F(CardKeyTest, SetupHelperCounterCountsToTwo) {
  // The counter goes up by one per start and stops at 2: 0 gives 1, 1 gives 2, 2 stays. A stored 5
  // is above the limit and is left as it is, not pulled down to 2. Both the copy in Info and the
  // stored value are checked.
  struct Row {
    int stored, after;
  } rows[] = {{0, 1}, {1, 2}, {2, 2}, {5, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    h_.Info().recordStatus = 0;
    h_.Info().sdStatus = -1;
    ASSERT_EQ(SetSetuphelperCounter(r.stored), 1);
    Clear();
    ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
    EXPECT_EQ(h_.Info().setupHelperCount, r.after);
    EXPECT_EQ(GetSetuphelperCounter(), r.after);
  }
}

TEST_F(CardKeyTest, PendingWifiBootEventWaitsForTheBootLog) {
  // Events 29 and 27 are pushed once the boot log is ready and then cleared to -1. While it is not
  // ready, 29 is kept for a later start. Event 12 is cleared without being pushed, and -1 means
  // nothing is pending.
  struct Row {
    int pending;
    int ready;
    bool pushed;
    int after;
  } rows[] = {{29, 0, false, 29}, {29, 1, true, -1}, {27, 1, true, -1}, {-1, 1, false, -1}, {12, 1, false, -1}};
  for (const Row& r : rows) {
    // Packs both columns into one number for the failure message: event 29 with a ready log shows
    // as 291.
    SCOPED_TRACE(r.pending * 10 + r.ready);
    h_.Info().recordStatus = 0;
    h_.Info().sdStatus = -1;
    h_.State().pendingBootLogEvent = r.pending;
    Clear();
    h_.Calls().Answer("CLog::BootLogReady", r.ready);
    ASSERT_EQ(Handle(APP_MSG_ID_SYSTEM_SD_INSERT), 1);
    EXPECT_EQ(Called("CLog::BootLogPush(0, " + std::to_string(r.pending) + ", 0)"), r.pushed);
    EXPECT_EQ(h_.State().pendingBootLogEvent, r.after);
  }
}

// ---- 201 / 215 ----

TEST_F(CardKeyTest, CardRemovedOrReinserted) {
  for (int32_t id : {APP_MSG_ID_SYSTEM_SD_REMOVE, APP_MSG_ID_UI_SD_RE_INSERT}) {
    SCOPED_TRACE(id);
    {
      // A harness of its own for each half, in its own scope, so that the stop left pending by the
      // first half cannot reach the second.
      AppHarness h;
      h.Start();
      h.Info().recordStatus = 1;
      h.Post(id, 0);
      ASSERT_EQ(h.RunOne(), 1);
      EXPECT_EQ(h.Info().sdStatus, 0);
      EXPECT_EQ(h.State().StopRequestType, APP_STOP_RESET);
      // Another stop is pending: wait for it.
      h.Post(id, 0);
      // The second message finds the stop of the first still pending. It must only log the wait:
      // the run goes on, and the reset is left until the stop is done.
      ASSERT_EQ(h.RunOne(), 1);
      EXPECT_NE(h.Log().find(id == APP_MSG_ID_SYSTEM_SD_REMOVE
                                 ? ">>>>> wait for stopping(APP_MSG_ID_UI_SD_REMOVE) <<<<<"
                                 : ">>>>> wait for stopping(APP_MSG_ID_UI_SD_RE_INSERT) <<<<<"),
                std::string::npos);
    }
    {
      AppHarness h;
      h.Start();
      h.Post(id, 0);
      // With no recording there is no stop to wait for, so the same message ends the run at once.
      ASSERT_EQ(h.RunOne(), 2);  // nothing pending: reset
      EXPECT_EQ(h.result().command, 7);
    }
  }
}

// ---- Announcements ----

TEST_F(CardKeyTest, ProblemAnnouncements) {
  // sdStatus 42 and count 9 are the values set before the message, so a row showing one of them
  // says that the handler leaves that field alone. Example: the format cancel keeps both, while
  // the empty card sets the status to 0 and the count to 1.
  struct Row {
    int32_t id;
    int32_t sdStatus;
    int32_t count;
    bool stops;
    int led;
    Ints prompts;
  } rows[] = {
      {APP_MSG_ID_UI_SD_EMPTY, 0, 1, true, 21, {61, 8}},
      {APP_MSG_ID_UI_SD_ERROR, 2, 1, true, 22, {61, 10}},
      {APP_MSG_ID_UI_SD_MOUNT_ERROR, 3, 1, true, 22, {61, 10}},
      {APP_MSG_ID_UI_SD_NOT_SUPPORT, 4, 1, true, 22, {61, 9}},
      {APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 8, 1, true, 22, {61, 10}},
      {APP_MSG_ID_UI_SD_REVERSE_INSERT, 6, 9, true, 22, {29}},
      {APP_MSG_ID_UI_SD_FORMAT_CANCEL, 42, 9, true, 22, {10}},
      {APP_MSG_ID_UI_SD_WAIT_FORMAT, 5, 2, false, 22, {11}},
  };
  for (const Row& r : rows) {
    for (bool recording : {false, true}) {
      SCOPED_TRACE(std::to_string(r.id) + (recording ? " recording" : " stopped"));
      AppHarness h;
      h.Start();
      h.Info().sdStatus = 42;  // kept where the row leaves it
      h.State().errorAnnounceCount = 9;
      h.Info().recordStatus = recording ? 1 : 0;
      // Kept running so that the period of 0 checked at the end proves that the announcement
      // stopped it.
      StartTimer(APP_TIMER_ID_FORMAT_WAIT, 30000);
      h.Calls().Clear();
      h.TakeIpc(IPC_MSG_TYPE_ROADREC);
      // The parameter is the card; it has to turn up in sdIndex.
      h.Post(r.id, 1);
      ASSERT_EQ(h.RunOne(), 1);
      EXPECT_EQ(h.Info().sdStatus, r.sdStatus);
      EXPECT_EQ(h.Info().sdIndex, 1);
      EXPECT_EQ(h.State().errorAnnounceCount, r.count);
      bool stopped = !h.TakeIpc(IPC_MSG_TYPE_ROADREC).empty();
      // A stop is sent only when something is being recorded and the row asks for it. The wait for
      // a format is the one row that lets a recording go on.
      EXPECT_EQ(stopped, recording && r.stops);
      if (stopped) {
        EXPECT_EQ(h.State().StopRequestType, APP_STOP_CANCELLED);
      }
      EXPECT_EQ(h.LedModes(), Ints{r.led});
      Ints prompts = r.prompts;
      // The stop speaks first: an empty card while recording gives 6, 61, 8, and while stopped 61,
      // 8.
      if (stopped) prompts.insert(prompts.begin(), 6);  // the stop's own prompt
      EXPECT_EQ(h.Prompts(), prompts);
      EXPECT_EQ(h.TimerPeriod(APP_TIMER_ID_ERROR_ANNOUNCE), 5000);
      EXPECT_EQ(h.TimerPeriod(APP_TIMER_ID_FORMAT_WAIT), 0);
    }
  }
}

// What each expiry of timer 8 gives: the prompts, or the end of the run.
struct Expiry {
  // An empty list means a silent expiry, which is checked as strictly as a spoken one.
  Ints prompts;
  int command;  // 0: the run goes on
};

// The prompts of the announcement itself are not part of the lists. Example "no card": expiries 1
// and 2 repeat 61 and 8, expiry 3 is silent, expiry 4 ends the run with command 7. The wait for a
// format ends at expiry 3 already. Write protection and the wait for a format end with 6 in park
// and 7 in drive, while the mount error gives 7 in park too. A reversed card is announced at each
// expiry without an end.
TEST_F(CardKeyTest, AnnouncementTimerSchedules) {
  struct Row {
    const char* name;
    int32_t id;  // the announcement, or 0 for none (sdStatus set)
    int32_t sdStatus;
    int recordMode;
    std::vector<Expiry> expiries;
  } rows[] = {
      {"no card", APP_MSG_ID_UI_SD_EMPTY, 0, 0, {{{61, 8}, 0}, {{61, 8}, 0}, {{}, 0}, {{}, 7}}},
      {"not supported", APP_MSG_ID_UI_SD_NOT_SUPPORT, 4, 0, {{{61, 9}, 0}, {{61, 9}, 0}, {{}, 0}, {{}, 7}}},
      {"mount error", APP_MSG_ID_UI_SD_MOUNT_ERROR, 3, 1, {{{61, 10}, 0}, {{61, 10}, 0}, {{}, 0}, {{}, 7}}},
      {"write protect drive", APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 8, 0,
       {{{61, 10}, 0}, {{61, 10}, 0}, {{}, 0}, {{}, 7}}},
      {"write protect park", APP_MSG_ID_UI_SD_WRITE_PROTECT_ERROR, 8, 1,
       {{{61, 10}, 0}, {{61, 10}, 0}, {{}, 0}, {{}, 6}}},
      {"wait format drive", APP_MSG_ID_UI_SD_WAIT_FORMAT, 5, 0, {{{11}, 0}, {{11}, 0}, {{}, 7}}},
      {"wait format park", APP_MSG_ID_UI_SD_WAIT_FORMAT, 5, 1, {{{11}, 0}, {{11}, 0}, {{}, 6}}},
      {"reversed", APP_MSG_ID_UI_SD_REVERSE_INSERT, 6, 0,
       {{{29}, 0}, {{29}, 0}, {{29}, 0}, {{29}, 0}, {{29}, 0}, {{29}, 0}}},
      {"ready", 0, 1, 0, {{{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}}},
      {"unknown", 0, -1, 0, {{{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AppHarness h;
    h.Start();
    h.Info().recordMode = r.recordMode;
    // Needed for the rows without a message, where no handler sets the status. Where there is a
    // message, its handler writes the field again.
    h.Info().sdStatus = r.sdStatus;
    h.State().errorAnnounceCount = 1;
    if (r.id) {
      h.Post(r.id);
      ASSERT_EQ(h.RunOne(), 1);
    }
    for (size_t i = 0; i < r.expiries.size(); ++i) {
      SCOPED_TRACE(i + 1);
      // Drops the prompts of the announcement or of the expiry before, so that each step is
      // compared with its own prompts only.
      h.Calls().Clear();
      h.Expire(APP_TIMER_ID_ERROR_ANNOUNCE);
      int ran = h.RunOne();
      EXPECT_EQ(h.Prompts(), r.expiries[i].prompts);
      if (r.expiries[i].command) {
        ASSERT_EQ(ran, 2);
        EXPECT_EQ(h.result().command, r.expiries[i].command);
        EXPECT_EQ(h.result().subtype, 0);
      } else {
        ASSERT_EQ(ran, 1);
      }
    }
    // Status 5 marks the two wait-for-format rows; they must also have stopped the announcement
    // timer by the time the run ends.
    if (r.sdStatus == 5) {
      EXPECT_EQ(h.TimerPeriod(APP_TIMER_ID_ERROR_ANNOUNCE), 0);
    }
  }
}

// ---- Format ----

TEST_F(CardKeyTest, NeedFormatWaitsThenAsksForTheFormat) {
  ASSERT_EQ(Handle(APP_MSG_ID_UI_SD_NEED_FORMAT, 1), 1);
  EXPECT_EQ(h_.Info().sdStatus, 5);
  EXPECT_EQ(h_.Info().sdIndex, 1);
  EXPECT_EQ(h_.LedModes(), Ints{25});
  EXPECT_EQ(h_.Prompts(), Ints{11});
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_FORMAT_WAIT), 30000);
  // Joins two steps: the handler stores card 1 in sdIndex, and the kFormatWait row of the timer
  // table reads it from there at expiry. The format request therefore has to carry 1, although the
  // timer itself knows no card.
  h_.Expire(APP_TIMER_ID_FORMAT_WAIT);
  ASSERT_EQ(h_.RunOne(), 1);
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 1, 0, false}}));

  Clear();
  ASSERT_EQ(Handle(APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI), 1);
  EXPECT_EQ(h_.Prompts(), Ints{61});
}

TEST_F(CardKeyTest, FormatWhileRecordingStopsFirst) {
  // The stop type remembers the request until the recorder has stopped: parameter 0 gives 11,
  // parameters 1 and 2 give 13. No card may be formatted while the recording still runs.
  struct Row {
    int32_t param;
    int32_t type;
  } rows[] = {{0, 11}, {1, 13}, {2, 13}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.param);
    h_.Info().recordStatus = 1;
    // Each row leaves its stop pending. Without this the next row would start with a stop already
    // under way.
    h_.State().StopRequestType = APP_STOP_NONE;
    Clear();
    ASSERT_EQ(Handle(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, r.param), 1);
    EXPECT_EQ(h_.State().StopRequestType, r.type);
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_STOP});
    EXPECT_FALSE(Called("CSDcard::Format"));
  }
}

TEST_F(CardKeyTest, FormatWhileStopped) {
  // Parameter 2 formats card 0, just as parameter 0 does; only 1 selects the second card. The last
  // row lets the format fail.
  struct Row {
    int32_t param;
    int ok;
    const char* format;
  } rows[] = {{2, 1, "CSDcard::Format(0)"}, {0, 1, "CSDcard::Format(0)"}, {1, 0, "CSDcard::Format(1)"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.param);
    AppHarness h;
    h.Start();
    h.Calls().Clear();
    h.Calls().Answer("CSDcard::Format", r.ok);
    h.Post(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, r.param);
    ASSERT_EQ(h.RunOne(), r.ok ? 2 : 1);
    // The whole sequence is compared, not just single calls. The history is closed and backed up
    // before the card is wiped and restored after it, also when the format fails; moving the
    // backup behind the format would lose it.
    std::vector<std::string> want = {"AppPlayWav(12, 0)", "AppLogOptionClose(1, 0)", "history_terminate()",
                                     "history_backup()", r.format, "history_restore()"};
    // After a good format the closing prompt is waited for and the speaker muted before the run
    // ends with a reset. A failed format keeps the run going and posts the mount error instead.
    if (r.ok) {
      for (const char* c : {"CSDcard::SDReady(0)", "AppPlayWav(36, 0)", "AppPlayStopWait(1)", "CAudio::WaitEnd()",
                            "CSpeaker::Mute()"})
        want.push_back(c);
      EXPECT_EQ(h.result().command, 7);
      EXPECT_EQ(h.result().subtype, 11);
      EXPECT_NE(h.Log().find("Format OK"), std::string::npos);
    } else {
      EXPECT_EQ(h.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_SD_MOUNT_ERROR, 0, 0, false}}));
    }
    // rfind with position 0 gives 0 when the call starts with the text and npos otherwise, so a
    // call is kept when none of the prefixes match. Timer, LED and prompt queueing calls are left
    // out; the order of the rest must be exact.
    std::vector<std::string> got;
    // The prompts' queueing aside (the wait and the mute stay).
    for (const std::string& c : h.Calls().All())
      if (c.rfind("KillTimer", 0) && c.rfind("StartTimer", 0) && c.rfind("CLed::", 0) &&
          c.rfind("CAudio::Play(", 0) && c != "CSpeaker::GetVolume()")
        got.push_back(c);
    EXPECT_EQ(got, want);
    EXPECT_EQ(h.LedModes(), Ints{25});
  }
}

// ---- 211 folder empty ----

TEST_F(CardKeyTest, FolderEmptyRemovesOnlyThatFolderOnBothCards) {
  // The two arrays run in parallel: folders holds the name on the card, labels the name in the
  // log. Index 3, for example, is Motion on the card and Park in the log.
  const char* folders[] = {"Normal", "Event", "Camcorder", "Motion"};
  const char* labels[] = {"Drive", "Event", "Manual", "Park"};
  // 0 to 3 name a folder. 4 is accepted without an error line and removes nothing; 9 and -1 are
  // refused with one.
  for (int index : {0, 1, 2, 3, 4, 9, -1}) {
    SCOPED_TRACE(index);
    for (const char* card : {"/mnt/mmc", "/mnt/mmc1"})
      for (const char* f : folders) {
        // Written again for each index, since the round before may have removed a folder. The
        // nested file and the dot file make sure that the removal goes down into subfolders and
        // takes hidden entries too.
        std::string dir = std::string(card) + "/" + f;
        h_.board().WriteFile(dir + "/a.avi", "x");
        h_.board().WriteFile(dir + "/sub/deep/b.avi", "y");
        h_.board().WriteFile(dir + "/.hidden", "z");
      }
    Clear();
    ASSERT_EQ(Handle(APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, index), 1);
    for (const char* card : {"/mnt/mmc", "/mnt/mmc1"})
      for (int f = 0; f < 4; ++f) {
        // A folder may be missing only if its index was asked for. For 4, 9 and -1 no f is equal
        // to index, so all eight folders have to be there still.
        EXPECT_EQ(h_.board().Exists(std::string(card) + "/" + folders[f]), f != index) << card << " " << folders[f];
      }
    if (index >= 0 && index < 4) {
      EXPECT_TRUE(Logged(std::string("SD0 ") + labels[index] + " Folder Empty(/mnt/mmc/" + folders[index] + ")"));
      EXPECT_TRUE(Logged(std::string("SD1 ") + labels[index] + " Folder Empty(/mnt/mmc1/" + folders[index] + ")"));
      // Gone now: the next request finds nothing.
      Clear();
      // With the folder gone the same request is no failure: it is logged and the run goes on.
      ASSERT_EQ(Handle(APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, index), 1);
      EXPECT_TRUE(Logged(std::string("There is no SD1 ") + labels[index] + " Folder(/mnt/mmc1/" + folders[index] + ")"));
    } else if (index != 4) {
      EXPECT_TRUE(Logged("Folder Empty Error. Folder index is invalid(" + std::to_string(index) + ")"));
    }
  }
}

TEST_F(CardKeyTest, FolderRemovalGoesOnPastAnError) {
  h_.board().WriteFile("/mnt/mmc/Normal/locked/a.avi", "x");
  h_.board().WriteFile("/mnt/mmc/Normal/b.avi", "y");
  h_.board().WriteFile("/mnt/mmc/Normal/z/c.avi", "z");
  // Makes the removal of this one file fail with EACCES, which is 13 on Linux and appears as that
  // number in the log line.
  h_.FailRemoval("/mnt/mmc/Normal/locked/a.avi", EACCES);
  ASSERT_EQ(Handle(APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI, 0), 1);
  EXPECT_TRUE(Logged("AppFolderRemove: /mnt/mmc/Normal/locked/a.avi remove error:13(Permission denied)")) << h_.Log();
  // The neighbours of the failed file must be gone, so one error does not break off the walk.
  EXPECT_FALSE(h_.board().Exists("/mnt/mmc/Normal/b.avi"));
  EXPECT_FALSE(h_.board().Exists("/mnt/mmc/Normal/z"));
  EXPECT_TRUE(h_.board().Exists("/mnt/mmc/Normal/locked/a.avi"));
  // A follow-on error: the file that stayed keeps its folder from being removed, which gives
  // "Directory not empty", 39 on Linux.
  EXPECT_TRUE(Logged("AppFolderRemove: /mnt/mmc/Normal/locked remove error:39(Directory not empty)")) << h_.Log();
}

// ---- 213 / 214, 218 ----

TEST_F(CardKeyTest, ExfatAndNeedFormatClearThePrivacyMode) {
  // Raised so that the detailed lines are logged as well; the check that the password never
  // appears then covers them too.
  h_.SetLogLevel(9);
  for (int32_t id : {APP_MSG_ID_UI_SD_EXFAT, APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK}) {
    SCOPED_TRACE(id);
    // Stored anew for each message, because the first round clears both values.
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECRET_MODE, 1), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECRET_PASSWORD, 4711), 1);
    Clear();
    ASSERT_EQ(Handle(id), 1);
    EXPECT_EQ(GetSecretModeValue(), 0);
    EXPECT_EQ(GetSecretPassword(), 0);
    EXPECT_EQ(IsSettingUpdate(), 1);
    EXPECT_TRUE(Logged("[Secret Clear] Mode:1"));
    // The log may name the old mode but not the password.
    EXPECT_EQ(h_.Log().find("4711"), std::string::npos) << h_.Log();
    EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_SD_WAIT_FORMAT, 0, 0, false}}));
  }
  // Nothing stored: nothing to clear.
  Clear();
  // The loop left the update flag set. It has to be cleared first, or the last check could not
  // show that an empty privacy mode leaves the settings untouched.
  ClearSettingUpdate();
  ASSERT_EQ(Handle(APP_MSG_ID_UI_SD_EXFAT), 1);
  EXPECT_FALSE(Logged("[Secret Clear]"));
  EXPECT_EQ(IsSettingUpdate(), 0);
}

TEST_F(CardKeyTest, ExfatInUpgradeModeLooksForTheImage) {
  AppSetStartModes(0, 1);
  // In upgrade mode a card that cannot be used for recording is still searched for an image. Kind
  // 2 is passed on in the message and, unlike at card ready, no prompt is played.
  h_.Calls().Answer("FWUpgradeFileCheck", 2);
  ASSERT_EQ(Handle(APP_MSG_ID_UI_SD_EXFAT), 1);
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{APP_MSG_ID_UI_FIRMWARE_UPGRADE, 2, 0, false}}));
  EXPECT_TRUE(h_.Prompts().empty());
  h_.TakePosts();
  h_.Calls().Answer("FWUpgradeFileCheck", 0);
  // Without an image there is nothing left to do in this mode: reset, with no request for a
  // format.
  ASSERT_EQ(Handle(APP_MSG_ID_UI_SD_NEED_FORMAT_UPGRADE_CHECK), 2);
  EXPECT_EQ(h_.result().command, 7);
}

TEST_F(CardKeyTest, FirmwareImageFound) {
  // The two columns act apart: the mode selects the prompt, 16 normally and 261 in upgrade mode,
  // and the kind decides about the start. Kind 0 only speaks; 1 and 3 start the upgrade, clear
  // recordStatus and end the run with a reset.
  struct Row {
    int upgrade;
    int32_t kind;
    int prompt;
    bool starts;
  } rows[] = {{0, 0, 16, false}, {1, 0, 261, false}, {0, 3, 16, true}, {1, 1, 261, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.upgrade * 10 + r.kind);
    AppHarness h;
    h.Start();
    AppSetStartModes(0, r.upgrade);
    h.Info().recordStatus = 1;
    h.Calls().Clear();
    h.Post(APP_MSG_ID_UI_FIRMWARE_UPGRADE, r.kind);
    ASSERT_EQ(h.RunOne(), r.starts ? 2 : 1);
    EXPECT_EQ(h.Prompts(), Ints{r.prompt});
    EXPECT_EQ(h.Calls().Find("FWUpgradeStart(" + std::to_string(r.kind) + ")") >= 0, r.starts);
    if (r.starts) {
      EXPECT_EQ(h.LedModes(), Ints{26});
      EXPECT_EQ(h.Info().recordStatus, 0);
      EXPECT_EQ(h.result().command, 7);
    }
  }
}

// ---- Keys ----

TEST_F(CardKeyTest, KeyDownOnlyLogs) {
  ASSERT_EQ(Handle(APP_MSG_ID_UI_KEY_DOWN, KEY_VALUE_EVENT | KEY_PRESS_LONG), 1);
  // The logged number is the parameter in decimal: both constants joined by OR, 0x02000002.
  EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_KEY_DOWN - 33554434"));
  EXPECT_TRUE(h_.Queued().empty());
  EXPECT_TRUE(h_.Prompts().empty());
}

TEST_F(CardKeyTest, KeyTable) {
  const int S = KEY_PRESS_SHORT, L = KEY_PRESS_LONG;
  // One row is a key with the state it is pressed in, followed by all that may come of it. Empty
  // lists and -1 are checked too, so a row also proves that nothing else happened. The last four
  // rows show that a key counts only with exactly one press bit, short or long, and no foreign
  // bit.
  struct Row {
    const char* name;
    int32_t key;
    int recordStatus, recordMode, sdStatus, factory, wifiOn;
    std::vector<Posted> posts;
    std::vector<int32_t> recorder;  // ids to roadrec
    Ints prompts;
    const char* call;  // a call that must be there ("" none)
    const char* line;  // a log line ("" none)
    int stopType;      // -1 none
  } rows[] = {
      {"power", KEY_VALUE_POWER | S, 1, 0, 1, 0, 0, {}, {IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP}, {49}, "AppSystemQuickPowerOff(1, 1, 8)", "", 8},
      {"power long in park", KEY_VALUE_POWER | L, 1, 1, 1, 0, 0, {}, {IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP}, {49}, "AppSystemQuickPowerOff(1, 1, 8)", "",
       8},
      {"power factory", KEY_VALUE_POWER | S, 1, 0, 1, 1, 0, {}, {}, {}, "", "Factory Mode. Key Drv re-enable.", -1},
      {"event short", KEY_VALUE_EVENT | S, 1, 0, 1, 0, 0, {{APP_MSG_ID_UI_MANUAL, 0, 0, false}}, {}, {}, "",
       "input manual key", -1},
      {"event factory", KEY_VALUE_EVENT | S, 1, 0, 1, 1, 0, {}, {}, {}, "", "input manual key - Factory Mode.", -1},
      {"event long drive", KEY_VALUE_EVENT | L, 1, 0, 1, 0, 0, {{APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0, 0, false}}, {},
       {}, "", "", -1},
      {"event long park", KEY_VALUE_EVENT | L, 1, 1, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"event long need format", KEY_VALUE_EVENT | L, 0, 1, 5, 0, 0,
       {{APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 0, 0, false}}, {}, {}, "", "", -1},
      {"park in park", KEY_VALUE_PARK | L, 1, 1, 1, 0, 0, {}, {IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE, IPC_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP}, {49}, "AppSystemQuickPowerOff(1, 1, 18)",
       "Park Mode. Park Disabled.", 18},
      {"park in drive", KEY_VALUE_PARK | S, 1, 0, 1, 0, 0, {}, {}, {}, "", "Drive Mode. Park Key Skip.", -1},
      {"voice short", KEY_VALUE_VOICE | S, 1, 0, 1, 0, 0, {{APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST, 4, 0, false}},
       {}, {}, "", "", -1},
      {"voice short stopped", KEY_VALUE_VOICE | S, 0, 0, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"voice long", KEY_VALUE_VOICE | L, 1, 0, 1, 0, 0, {{APP_MSG_ID_UI_VOICE_SETTING_CHANGE, 1, 0, false}}, {},
       {}, "CMic::GetMute()", "", -1},
      {"wifi on, recording", KEY_VALUE_WIFI | S, 1, 0, 1, 0, 1, {{APP_MSG_ID_UI_WIFI_OFF, 0, 0, false}}, {}, {}, "",
       "", -1},
      {"wifi off, recording", KEY_VALUE_WIFI | S, 1, 0, 1, 0, 0, {{APP_MSG_ID_UI_WIFI_ON, 0, 0, false}}, {}, {}, "",
       "", -1},
      {"wifi on, stopped", KEY_VALUE_WIFI | S, 0, 0, 1, 0, 1, {{APP_MSG_ID_UI_WIFI_OFF, 0, 0, false}},
       {IPC_MSG_ID_ROADREC_NETWORK_SESSION_RESET}, {}, "", "", -1},
      {"wifi off, stopped", KEY_VALUE_WIFI | S, 0, 0, 1, 0, 0, {}, {}, {51}, "", "", -1},
      {"wifi long drive", KEY_VALUE_WIFI | L, 1, 0, 1, 0, 0, {}, {IPC_MSG_ID_ROADREC_ENCODING_STOP}, {73},
       "AppClearUserNetConfig()", "", 9},
      {"wifi long park", KEY_VALUE_WIFI | L, 1, 1, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"factory reset recording", KEY_VALUE_FACTORY_RESET | L, 1, 0, 1, 0, 0, {}, {IPC_MSG_ID_ROADREC_ENCODING_STOP},
       {6}, "", "", 10},
      {"factory reset stopped", KEY_VALUE_FACTORY_RESET | L, 0, 0, 1, 0, 0,
       {{APP_MSG_ID_UI_SETTING_FACTORY_RESET, 0, 0, false}}, {}, {}, "", "", -1},
      {"factory reset park", KEY_VALUE_FACTORY_RESET | L, 0, 1, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"factory reset short", KEY_VALUE_FACTORY_RESET | S, 1, 0, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"event repeat", KEY_VALUE_EVENT | KEY_PRESS_REPEAT, 1, 0, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"unknown high bit", KEY_VALUE_EVENT | S | 0x10000000, 1, 0, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"two press bits", KEY_VALUE_EVENT | S | L, 1, 0, 1, 0, 0, {}, {}, {}, "", "", -1},
      {"no press bit", KEY_VALUE_EVENT, 1, 0, 1, 0, 0, {}, {}, {}, "", "", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The short voice key asks for the next step, which is why its row expects 4.
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 3), 1);
    h_.Info().recordStatus = r.recordStatus;
    h_.Info().recordMode = r.recordMode;
    h_.Info().sdStatus = r.sdStatus;
    h_.Info().wifiOn = r.wifiOn;
    h_.State().options.factoryMode = r.factory;
    // The power, park, Wi-Fi and factory-reset rows leave a stop pending, which would change what
    // the next row does.
    h_.State().StopRequestType = APP_STOP_NONE;
    // PlayFiles skips all prompts while this is set, so a value left by a power row would silence
    // the rows behind it.
    h_.State().quickPowerOff = 0;
    Clear();
    // The long voice key reads the mute state and passes it on: 1 here, so its row expects the
    // setting change with 1.
    h_.Calls().Answer("CMic::GetMute", 1);
    // Even the power rows give 1: they are recording, so the run has to go on until the recorder
    // has stopped.
    ASSERT_EQ(Handle(APP_MSG_ID_UI_KEY_UP, r.key), 1);
    EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_KEY_UP - " + std::to_string(r.key)));
    EXPECT_EQ(h_.Queued(), r.posts);
    EXPECT_EQ(RecorderIds(), r.recorder);
    EXPECT_EQ(h_.Prompts(), r.prompts);
    // An empty string means that the row names no call to look for; it does not mean that no call
    // was made.
    if (*r.call) {
      EXPECT_TRUE(Called(r.call)) << r.call;
    }
    if (*r.line) {
      EXPECT_TRUE(Logged(r.line)) << r.line;
    }
    EXPECT_EQ(h_.State().StopRequestType, r.stopType);
  }
}

TEST_F(CardKeyTest, PowerKeyEndsTheRunWhenTheUnitSwitchedOff) {
  // Nothing is being recorded after SetUp, so there is no stop to wait for and the run ends at
  // once, unlike in the power rows of KeyTable.
  ASSERT_EQ(Handle(APP_MSG_ID_UI_KEY_UP, KEY_VALUE_POWER | KEY_PRESS_SHORT), 2);
  EXPECT_EQ(h_.result().command, 4);
  // Only the low byte is compared; the other bits of offReason are not part of this check.
  EXPECT_EQ(h_.Record().offReason & 0xff, 2);
}

}  // namespace
