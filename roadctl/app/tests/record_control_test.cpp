// Recording control: start and stop of roadrec, the pending stop type with its
// duplicate check and follow-up, events, live view, display layout, the off
// reason and the status queries, on the state-machine harness.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "common/ipc_ids.h"
#include "driver_doubles.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadctl/app.h"
#include "roadctl/app_record.h"
#include "roadctl/app_record_info.h"
#include "roadctl/app_send.h"

namespace {

using ctltest::AppHarness;
using ctltest::Posted;

// Calls the recording-control functions on the harness and checks what each leaves behind:
// messages on the recorder's queue, posts, timers, log text, recorded calls, and the shared info,
// record and state. SetUp gives every test default settings and a prepared harness with empty
// traces. The case tables follow one pattern: set the inputs, call Clear(), call the function,
// compare. The pending stop type links the tests: AppRecordStop stores it, AppRecordStopDone turns
// it into a follow-up and clears it, and the duplicate check and the type change alter it in
// between.
class RecordControlTest : public ::testing::Test {
 protected:
  // Clear() comes last so that calls, log lines and messages caused by the set-up itself do not
  // count in a test.
  void SetUp() override {
    MakeDefaultSetting();
    h_.Prepare();  // recordStatus -1 in the record, no stop pending
    Clear();
  }

  // Empties the traces only. Timers, info words, the stop type and the answers given to Calls()
  // stay in force, so a case sets those first and calls this just before the function under test.
  void Clear() {
    h_.Calls().Clear();
    h_.ClearLog();
    h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    h_.TakePosts();
  }

  // The ids sent to roadrec since the last call, each with the record.
  std::vector<int32_t> RecorderIds() { return h_.TakeRecorderIds(static_cast<int32_t>(sizeof(ROADREC_INFO))); }

  // The calls but the timer calls and the loop's pauses.
  std::vector<std::string> OtherCalls() {
    // Starting the search at position 0 lets rfind match only at the very beginning, which makes
    // each of these a prefix test. The order of the remaining calls is kept, and the tests compare
    // it.
    std::vector<std::string> out;
    for (const std::string& c : h_.Calls().All())
      if (c.rfind("StartTimer(", 0) != 0 && c.rfind("KillTimer(", 0) != 0 && c.rfind("Pause(", 0) != 0)
        out.push_back(c);
    return out;
  }

  // Find gives an index, so 0, the first call of all, counts as found.
  bool Called(const std::string& call) { return h_.Calls().Find(call) >= 0; }
  bool Logged(const std::string& text) { return h_.Log().find(text) != std::string::npos; }

  // These are the words AppRecordStop sets to 0. Filling them with 1 beforehand shows both
  // outcomes: a 0 was written by the stop, and a 1 that is still there means the function left the
  // word alone.
  void SetStatusWords(int value) {
    h_.Info().recordStatus = value;
    h_.Info().eventStatus = value;
    h_.Info().snapshotStatus = value;
    h_.Info().adasAlarm = value;
  }

  AppHarness h_;
};

// ---- AppRecordInit and AppRecordDeinit ----

struct InitCase {
  const char* name;
  bool playerRuns;
  bool recorderRuns;
  int nightVision;  // setting 20
  bool resetSent;   // 3002 to the player
  bool started;     // roadrec started, user data set up
};

TEST_F(RecordControlTest, InitResetsThePlayerAndStartsTheRecorderOnce) {
  // Two separate decisions are covered: the reset follows playerRuns alone, and the start happens
  // exactly when no recorder runs. Night vision changes only the value handed to
  // CUserData::SetInfo.
  const InitCase cases[] = {
      {"nothing runs", false, false, 1, false, true},
      {"night vision off", false, false, 0, false, true},
      {"the player runs", true, false, 1, true, true},
      {"the recorder runs", false, true, 1, false, false},
      {"both run", true, true, 1, true, false},
  };
  ctltest::AppTestBoard& board = h_.board();
  board.InstallStandin("roadrec");
  {
    ctltest::StdoutCapture quiet;
    ASSERT_EQ(SetCurrPath((board.root() + "/mnt/blackbox/bin/roadctl").c_str()), 1);
  }
  // The board's list of starts runs on over all cases, since Clear() does not empty it. The count
  // is 3 after "the player runs" and has to stay 3 for the last two cases.
  size_t starts = 0;
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_NIGHT_VISION, c.nightVision), 1);
    std::vector<pid_t> peers;
    if (c.playerRuns) peers.push_back(board.StartPeer("roadplay"));
    if (c.recorderRuns) peers.push_back(board.StartPeer("roadrec"));
    Clear();

    EXPECT_EQ(AppRecordInit(), 1);
    std::vector<IPC_MESSAGE> player = h_.TakeIpc(IPC_MSG_TYPE_ROADPLAY);
    ASSERT_EQ(player.size(), c.resetSent ? 1u : 0u);
    if (c.resetSent) {
      EXPECT_EQ(player[0].id, IPC_MSG_ID_ROADPLAY_RESET);
      EXPECT_EQ(player[0].size, 0);
    }
    EXPECT_EQ(Logged("[APP] ROADCTL run ROADREC.\n"), c.started);
    if (c.started) {
      // roadrec is a process of its own, so its start may show up only after AppRecordInit has
      // returned. Waiting here makes the exact count further down dependable.
      EXPECT_TRUE(board.WaitForCalls("roadrec", ++starts));
      // The order matters to this check: the night vision value and the callback are in place
      // before Enable().
      EXPECT_EQ(OtherCalls(), (std::vector<std::string>{
                                  "CUserData::SetInfo(20, " + std::to_string(c.nightVision) + ")",
                                  "CUserData::SetCallBack(set)", "CUserData::Enable()"}));
      EXPECT_EQ(ctltest::InstalledUserDataCallback(), &AppRecordUserDataCallBack);
    } else {
      EXPECT_TRUE(OtherCalls().empty());
    }
    // In the cases with a running recorder, starts was not raised, so a second roadrec would show
    // up here.
    EXPECT_EQ(board.Calls("roadrec").size(), starts);
    EXPECT_TRUE(RecorderIds().empty());
    for (pid_t pid : peers) {
      // The kill alone does not say when the process is gone. WaitExit does, so a peer of this
      // case is not taken for a running one in the next.
      kill(pid, SIGKILL);
      board.WaitExit(pid);
    }
    // The stand-in started for this case has ended before the next one looks.
    EXPECT_TRUE(ctltest::WaitFor([] { return AppIsRunning("roadrec") == -1; }, 10000));
  }
}

// The check for a running roadrec follows at once, without a WaitFor, so AppRecordDeinit must not
// return before the process has ended. AppIsRunning gives -1 when it finds none.
TEST_F(RecordControlTest, DeinitEndsTheRecorderOfThisBoard) {
  pid_t recorder = h_.board().StartPeer("roadrec");
  ASSERT_GT(recorder, 0);
  EXPECT_EQ(AppRecordDeinit(), 1);
  EXPECT_EQ(AppIsRunning("roadrec"), -1);
  EXPECT_EQ(AppRecordDeinit(), 1);  // none runs: nothing to end
}

// ---- AppRecordStart ----

struct StartCase {
  // Type 0 sends ENCODING_START in either mode. With the other types tried here, 1, 3 and -1, the
  // mode decides: 0 gives the drive start and 1 the park start.
  int startType;
  int mode;
  int32_t command;
};

TEST_F(RecordControlTest, StartSendsTheCommandOfTypeAndModeAndArmsTheTimers) {
  // With a recorder already running, AppRecordStart has none to launch, and the user-data set-up
  // must not be repeated.
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  const StartCase cases[] = {
      {0, 0, IPC_MSG_ID_ROADREC_ENCODING_START},       {0, 1, IPC_MSG_ID_ROADREC_ENCODING_START},
      {1, 0, IPC_MSG_ID_ROADREC_ENCODING_DRIVE_START}, {1, 1, IPC_MSG_ID_ROADREC_ENCODING_PARK_START},
      {3, 1, IPC_MSG_ID_ROADREC_ENCODING_PARK_START},  {-1, 0, IPC_MSG_ID_ROADREC_ENCODING_DRIVE_START},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.startType) + " in mode " + std::to_string(c.mode));
    KillAllTimer();
    // These are the timers a start has to end. They run with a period of 1000, so one that
    // survives would stand next to 10 and 11 in the map compared below.
    for (int id : {2, 4, 5, 6, 20, 29}) StartTimer(id, 1000);
    h_.Info().recordMode = c.mode;
    Clear();
    EXPECT_EQ(AppRecordStart(c.startType, 0), 1);
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{c.command});
    EXPECT_EQ(h_.Timers(), (std::map<int, int>{{10, 60000}, {11, 70000}}));
    // The map alone shows only that the timers are gone; this also shows that each was ended by
    // its own KillTimer call.
    for (const char* kill : {"KillTimer(2)", "KillTimer(4)", "KillTimer(5)", "KillTimer(6)", "KillTimer(20)",
                             "KillTimer(29)"})
      EXPECT_TRUE(Called(kill)) << kill;
    EXPECT_TRUE(Logged("[APP] AppRecordStart start. startType:" + std::to_string(c.startType) +
                       ", recordMode:" + std::to_string(c.mode) + "(menuon:0, mute:0)\n"));
    EXPECT_TRUE(Logged("[APP] AppRecordStart end.\n"));
    // The record is filled (clock read) and the snapshot refreshed before the command.
    EXPECT_GE(h_.Calls().Find("CRtc::GetTime()"), 0);
    EXPECT_GE(h_.Calls().Find("AppInfoUpdate()"), 0);
    EXPECT_EQ(h_.Calls().Find("CUserData::"), -1);  // roadrec runs: no new set-up
  }
}

TEST_F(RecordControlTest, StartCarriesTheMuteFlagInTheRecord) {
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  // 1 comes before 0 so that a flag left over from the first start would be noticed in the second.
  for (int mute : {1, 0}) {
    Clear();
    AppRecordStart(0, mute);
    std::vector<IPC_MESSAGE> sent = h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    ASSERT_EQ(sent.size(), 1u);
    ROADREC_INFO r;
    // The message carries plain bytes, so the record is copied out before a field is read. The
    // flag must be both in the sent copy and in the shared record.
    memcpy(&r, sent[0].data, sizeof(r));
    EXPECT_EQ(r.returnMute, mute);
    EXPECT_EQ(h_.Record().returnMute, mute);
  }
}

struct RetryCase {
  int network;
  int server;
  int queued;  // files in the transfer queue
  bool retry;  // timer 29 started
};

TEST_F(RecordControlTest, StartArmsTheTransferRetryOnlyWithNetworkServerAndQueuedFiles) {
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  // All three conditions must hold, and network must be exactly 1: the last row has a server and a
  // queued file, but its network value of 2 arms nothing.
  const RetryCase cases[] = {
      {1, 1, 2, true},  {1, 1, 0, false}, {0, 1, 2, false},
      {1, 0, 2, false}, {0, 0, 0, false}, {2, 1, 1, false},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.network) + std::to_string(c.server) + std::to_string(c.queued));
    KillAllTimer();
    h_.Info().network = static_cast<uint8_t>(c.network);
    h_.Info().server = static_cast<uint8_t>(c.server);
    h_.Calls().Answer("AppWifiTransferQueuePop", c.queued);
    Clear();
    AppRecordStart(0, 0);
    // A timer that does not run has the period 0. The start either arms timer 29 or kills it, so a
    // retry left over from an earlier start cannot go on.
    EXPECT_EQ(h_.TimerPeriod(29), c.retry ? 10000 : 0);
    EXPECT_EQ(Called("KillTimer(29)"), !c.retry);
  }
}

struct BootRowCase {
  // Only 0 lets the row through; both 1 and -1 keep it out. The second number in the row is 1 for
  // drive mode and 2 for park mode, one more than recordMode.
  int logOptionResult;
  int mode;
  const char* row;  // nullptr: none
};

TEST_F(RecordControlTest, StartAddsTheBootLogRowOfItsMode) {
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  const BootRowCase cases[] = {
      {0, 0, "CLog::BootLogPush(0, 1, -1)"},  // DRIVE ON
      {0, 1, "CLog::BootLogPush(0, 2, -1)"},  // PARK ON
      {1, 0, nullptr},
      {-1, 1, nullptr},
  };
  for (const BootRowCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.logOptionResult) + " " + std::to_string(c.mode));
    h_.Info().recordMode = c.mode;
    h_.Calls().Answer("AppLogOptionCheck", c.logOptionResult);
    Clear();
    AppRecordStart(0, 0);
    // An exact comparison of all boot-log calls catches a doubled row as well as a missing one.
    std::vector<std::string> rows = h_.Calls().Of("CLog::BootLogPush(");
    EXPECT_EQ(rows, c.row ? std::vector<std::string>{c.row} : std::vector<std::string>{});
    EXPECT_TRUE(Called("AppLogOptionCheck()"));
  }
}

// ---- AppRecordStop ----

bool PowerOffStopType(int type) {
  // The types whose stop goes out as POWEROFF_STOP. This is a different grouping from the log
  // words of the duplicate check further down: 18 and 29 belong here, yet they are called "reset"
  // there, while 15 and 16 are called "power-off" there and get the plain stop here.
  return type == 8 || type == 18 || type == 19 || type == 27 || type == 28 || type == 29;
}

TEST_F(RecordControlTest, StopSendsThePowerOffStopForItsTypesAndTheStopForAllOthers) {
  for (int type = 1; type <= 39; ++type) {
    SCOPED_TRACE(type);
    // The previous round left its own type pending, and with it this stop would be refused.
    h_.State().StopRequestType = APP_STOP_NONE;
    KillAllTimer();
    // Both the timers of a running recording, 10 and 11, and the others the stop has to end.
    // Afterwards only timer 9 may run; AppRecordStopDone ends that one.
    for (int id : {4, 5, 6, 10, 11, 20, 29}) StartTimer(id, 1000);
    SetStatusWords(1);
    Clear();
    EXPECT_EQ(AppRecordStop(0, 0, 0, type), 1);
    bool powerOff = PowerOffStopType(type);
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{powerOff ? IPC_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP
                                                           : IPC_MSG_ID_ROADREC_ENCODING_STOP});
    EXPECT_TRUE(Logged(std::string(powerOff ? "[APP] Request record poweroff stop. stop type:"
                                            : "[APP] Request record stop. stop type:") +
                       std::to_string(type) + "\n"));
    // The type stays stored after the command has gone out, because AppRecordStopDone picks the
    // follow-up from it once the recorder has stopped.
    EXPECT_EQ(h_.State().StopRequestType, type);
    EXPECT_EQ(h_.Timers(), (std::map<int, int>{{9, 60000}}));
    // The status words drop to 0 within the call itself; no report from the recorder is needed for
    // that.
    EXPECT_EQ(h_.Info().recordStatus, 0);
    EXPECT_EQ(h_.Info().eventStatus, 0);
    EXPECT_EQ(h_.Info().snapshotStatus, 0);
    EXPECT_EQ(h_.Info().adasAlarm, 0);
    EXPECT_EQ(OtherCalls(), std::vector<std::string>{"DeviceDrvStopWithRecord()"});
    EXPECT_TRUE(Logged("[APP] AppRecordStop end(type:" + std::to_string(type) + ").\n"));
  }
}

TEST_F(RecordControlTest, StopWhilePendingIsRefusedAndLeavesTheStateAlone) {
  // 0 (a pending stop whose follow-up was cancelled) refuses as well.
  for (int pending : {20, 0, 32, 8}) {
    SCOPED_TRACE(pending);
    h_.State().StopRequestType = pending;
    KillAllTimer();
    StartTimer(10, 60000);
    SetStatusWords(1);
    Clear();
    // Display and prompt are both asked for here, so the refusal has to come before any of that
    // work starts.
    EXPECT_EQ(AppRecordStop(1, 1, 0, APP_STOP_RESET), 0);
    EXPECT_TRUE(RecorderIds().empty());
    EXPECT_EQ(h_.State().StopRequestType, pending);
    EXPECT_EQ(h_.Info().recordStatus, 1);
    EXPECT_EQ(h_.Info().adasAlarm, 1);
    EXPECT_EQ(h_.Timers(), (std::map<int, int>{{10, 60000}}));
    // Timer calls are in this list too, so a refused stop may not even kill a timer that is not
    // running.
    EXPECT_TRUE(h_.Calls().All().empty());
    EXPECT_TRUE(Logged(" Already stop is requested. but encoder is not stopped.(" + std::to_string(pending) + ") "));
  }
}

TEST_F(RecordControlTest, SecondStopInARowSendsNothing) {
  // Here the pending type comes from a real first stop instead of being set by hand, so storing
  // and refusing are checked together.
  EXPECT_EQ(AppRecordStop(1, 1, 0, APP_STOP_RESET_SUB3), 1);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_STOP});
  EXPECT_EQ(AppRecordStop(1, 1, 0, APP_STOP_RESET_SUB3), 0);
  EXPECT_TRUE(RecorderIds().empty());
}

struct LcdCase {
  int lcd;
  int displayOff;  // CLcd::IsTurnOff
  bool switchOn;
};

TEST_F(RecordControlTest, StopSwitchesTheDisplayOnWhenAskedAndOff) {
  // The display is switched on only when it is asked for and is off at the moment. The row with -1
  // shows that a nonzero lcd other than 1 counts as asking.
  const LcdCase cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}, {-1, 1, true}};
  for (const LcdCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.lcd) + " " + std::to_string(c.displayOff));
    h_.State().StopRequestType = APP_STOP_NONE;
    h_.Calls().Answer("CLcd::IsTurnOff", c.displayOff);
    Clear();
    AppRecordStop(c.lcd, 0, 0, 20);
    std::vector<int32_t> want;
    // The live display start has to reach the recorder ahead of the stop; comparing the whole list
    // checks the order too.
    if (c.switchOn) want.push_back(IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START);
    want.push_back(IPC_MSG_ID_ROADREC_ENCODING_STOP);
    EXPECT_EQ(RecorderIds(), want);
    EXPECT_EQ(Called("CLcd::TurnOn()"), c.switchOn);
  }
}

struct AudioCase {
  int audio;
  int playing;  // CAudio::GetPlayID
  std::vector<std::string> calls;
};

TEST_F(RecordControlTest, StopPromptIsPlayedOnceWhileItIsNotPlaying) {
  // 6 is the stop prompt. If it is playing already, it is not started again, and AppDeleteAllWav
  // runs for 4 and 6 instead; with 4 or -1 as the playing id, it is played. Without audio, not
  // even the playing id is asked for.
  const AudioCase cases[] = {
      {1, 6,
       {"CAudio::GetPlayID()", "AppDeleteAllWav(4)", "CAudio::DeleteAll(4, -1, -1, 0)", "AppDeleteAllWav(6)",
        "CAudio::DeleteAll(6, -1, -1, 0)"}},
      {1, 4, {"CAudio::GetPlayID()", "AppPlayWav(6, 0)", "CSpeaker::GetVolume()", "CAudio::Play(6, -1, -1, 50)"}},
      {1, -1, {"CAudio::GetPlayID()", "AppPlayWav(6, 0)", "CSpeaker::GetVolume()", "CAudio::Play(6, -1, -1, 50)"}},
      {0, 6, {}},
      {0, -1, {}},
  };
  for (const AudioCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.audio) + " " + std::to_string(c.playing));
    h_.State().StopRequestType = APP_STOP_NONE;
    h_.Calls().Answer("CAudio::GetPlayID", c.playing);
    Clear();
    AppRecordStop(0, c.audio, 0, 20);
    // The recording drivers are stopped before anything is done about the prompt.
    std::vector<std::string> want{"DeviceDrvStopWithRecord()"};
    want.insert(want.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(OtherCalls(), want);
  }
}

TEST_F(RecordControlTest, StopLogsItsArguments) {
  // The log's "record" field shows recordMode, not recordStatus, which is why it reads 1 after
  // this line.
  h_.Info().recordMode = 1;
  AppRecordStop(1, 0, 7, APP_STOP_MODE_RESTART);
  EXPECT_TRUE(Logged("[APP] AppRecordStop start. lcd:1, audio:0, notification:7, record:1, type:37\n"));
}

// ---- AppRecordStopDone ----

struct DoneCase {
  int type;
  int mode;  // recordMode
  // 1 means that out holds a command for the caller to carry out. 0 means that the follow-up was a
  // post or a call made by AppRecordStopDone itself, or that there is none.
  int result;
  POWER_OFF out;
  std::vector<Posted> posts;
  std::vector<std::string> calls;
};

TEST_F(RecordControlTest, StopDoneFollowsUpEveryStopType) {
  // The drive start (263) and the park start (269), each with 1 as its first parameter.
  const Posted drive{263, 1, 0, false}, park{269, 1, 0, false};
  // Types 37, 38 and 39 stand here twice because recordMode picks between drive and park for them,
  // and 38 and 39 check a database file as well. The values 40 and -7, which have no follow-up,
  // end like a call with no stop pending: nothing asked for, and the type cleared.
  const DoneCase cases[] = {
      {-1, 0, 0, {0, 0}, {}, {}},
      {0, 0, 0, {0, 0}, {}, {}},
      {1, 0, 0, {0, 0}, {{265, 1, 0, false}}, {}},
      {2, 0, 0, {0, 0}, {}, {}},
      {3, 0, 0, {0, 0}, {drive}, {"AppParkEventUpdate()", "AppGetParkDuration()"}},
      {4, 0, 0, {0, 0}, {}, {}},
      {5, 1, 0, {0, 0}, {}, {}},
      {6, 0, 0, {0, 0}, {drive}, {"AppParkEventLoad(1)"}},
      {7, 0, 0, {0, 0}, {park}, {"AppParkEventLoad(1)"}},
      {8, 0, 1, {5, 0}, {}, {}},
      {9, 0, 1, {7, 0}, {}, {}},
      {10, 0, 0, {0, 0}, {{327, 0, 0, false}}, {}},
      {11, 0, 0, {0, 0}, {{209, 0, 0, false}}, {}},
      {12, 0, 0, {0, 0}, {{209, 2, 0, false}}, {}},
      {13, 0, 0, {0, 0}, {{209, 2, 0, false}}, {}},
      {14, 0, 1, {10, 0}, {}, {}},
      {15, 0, 1, {8, 0}, {}, {}},
      {16, 0, 1, {9, 0}, {}, {}},
      {17, 0, 1, {7, 2}, {}, {}},
      {18, 0, 1, {7, 1}, {}, {}},  // automatic parking on, motion parking
      {19, 0, 1, {4, 0}, {}, {}},
      {20, 0, 1, {7, 3}, {}, {}},
      {21, 0, 1, {7, 4}, {}, {}},
      {22, 0, 0, {0, 0}, {{265, 1, 0, false}}, {}},
      {23, 0, 0, {0, 0}, {{271, 1, 0, false}}, {}},
      {24, 0, 0, {0, 0}, {{200, 0, 0, false}}, {}},
      {25, 0, 1, {7, 5}, {}, {}},
      {26, 0, 1, {7, 6}, {}, {}},
      {27, 0, 1, {7, 7}, {}, {}},
      {28, 0, 1, {7, 8}, {}, {}},
      {29, 0, 1, {7, 9}, {}, {}},
      {30, 0, 0, {0, 0}, {{262, 0, 0, false}}, {}},
      {31, 0, 1, {7, 10}, {}, {}},
      {32, 0, 0, {0, 0}, {}, {}},
      {33, 0, 0, {0, 0}, {{216, 0, 0, false}}, {}},
      {34, 0, 0, {0, 0}, {}, {"CLed::SetStatusMode(20)"}},
      {35, 1, 0, {0, 0}, {}, {"CLed::SetStatusMode(20)"}},
      {36, 0, 0, {0, 0}, {}, {"CLed::SetStatusMode(20)"}},
      {37, 0, 0, {0, 0}, {drive}, {}},
      {37, 1, 0, {0, 0}, {park}, {}},
      {38, 0, 0, {0, 0}, {drive}, {"AppSpeedCamDBFileCheck()"}},
      {38, 1, 0, {0, 0}, {park}, {"AppSpeedCamDBFileCheck()"}},
      {39, 0, 0, {0, 0}, {drive}, {"AppCyclopsDBFileCheck()"}},
      {39, 1, 0, {0, 0}, {park}, {"AppCyclopsDBFileCheck()"}},
      {40, 0, 0, {0, 0}, {}, {}},
      {-7, 0, 0, {0, 0}, {}, {}},
  };
  for (const DoneCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.mode));
    h_.State().StopRequestType = c.type;
    h_.Info().recordMode = c.mode;
    KillAllTimer();
    // 9, 10 and 11 must be ended by the follow-up. 28 is not part of a stop and has to keep
    // running with its period.
    for (int id : {9, 10, 11, 28}) StartTimer(id, 1000);
    Clear();
    // Starting from 99 shows that the function writes {0, 0} itself when it has nothing to ask
    // for; a caller need not clear the result first.
    POWER_OFF out{99, 99};
    EXPECT_EQ(AppRecordStopDone(&out), c.result);
    EXPECT_EQ(out.command, c.out.command);
    EXPECT_EQ(out.subtype, c.out.subtype);
    EXPECT_EQ(h_.Queued(), c.posts);
    EXPECT_EQ(OtherCalls(), c.calls);
    // The type is cleared for every row, also where nothing follows; otherwise each later
    // AppRecordStop would be refused.
    EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);
    EXPECT_EQ(h_.Timers(), (std::map<int, int>{{28, 1000}}));
    EXPECT_TRUE(RecorderIds().empty());
  }
}

struct IgnitionOffCase {
  const char* name;
  int autoPark;     // setting 3
  int parkType;     // setting 40: 1 time-lapse
  int memorySplit;  // setting 109: 3 has no parking (park mode 2)
  POWER_OFF out;
};

TEST_F(RecordControlTest, StopDoneAfterIgnitionOffParksOnlyWhenParkingIsRecorded) {
  // {7, 1} needs both automatic parking and a memory split that records parking; the park type
  // makes no difference. If either is missing, the result is {6, 0}.
  const IgnitionOffCase cases[] = {
      {"automatic parking, time-lapse", 1, 1, 0, {7, 1}},
      {"automatic parking, motion", 1, 0, 2, {7, 1}},
      {"automatic parking off", 0, 1, 0, {6, 0}},
      {"no parking recording", 1, 0, 3, {6, 0}},
  };
  for (const IgnitionOffCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_AUTO_PARK, c.autoPark), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, c.parkType), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, c.memorySplit), 1);
    // Set anew for each case, since AppRecordStopDone clears it.
    h_.State().StopRequestType = APP_STOP_ACC_OUT;
    POWER_OFF out{0, 0};
    EXPECT_EQ(AppRecordStopDone(&out), 1);
    EXPECT_EQ(out.command, c.out.command);
    EXPECT_EQ(out.subtype, c.out.subtype);
  }
}

struct ParkToDriveCase {
  int duration;  // of the park session, s (0: none, an error)
  int announceSkipped;
};

// The park session's start duration seconds before the clock's now.
BB_TM ParkStartBefore(time_t now, int duration) {
  // Works in UTC through gmtime_r and converts the fields: struct tm counts years from 1900 and
  // months from 0, BB_TM holds the full year and months from 1. With now at 2024/05/01 12:00:00
  // and a duration of 600 the result is 2024/05/01 11:50:00.
  const time_t start = now - duration;
  struct tm t {};
  gmtime_r(&start, &t);
  return BB_TM{t.tm_year + 1900, static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday),
               static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_sec), {}};
}

TEST_F(RecordControlTest, StopDoneAfterAShortParkKeepsTheGpsPromptSilent) {
  // The limit lies at 600 s: 599 still counts as a short park and sets gpsFixAnnounced, 600 does
  // not. A duration of 0 is treated as short too.
  const ParkToDriveCase cases[] = {{0, 1}, {599, 1}, {600, 0}, {7200, 0}};
  for (const ParkToDriveCase& c : cases) {
    SCOPED_TRACE(c.duration);
    h_.State().StopRequestType = APP_STOP_PARK_TO_DRIVE;
    // The flag and both pending words start at 0, so the values checked below can only come from
    // this call.
    h_.State().gpsFixAnnounced = 0;
    h_.Info().driveStartPending = 0;
    h_.Info().driveStartPending2 = 0;
    const time_t now = 1714564800;  // 2024/05/01 12:00:00 UTC
    // The clock is fixed before the start time is derived from the same now, so the measured
    // duration is exact even at the 599 and 600 edge. Until Clock_TestStop use only checks that do
    // not leave the test, or the fixed clock would stay in force for later ones.
    Clock_TestStart(int64_t{now} * 1000, 100000);
    h_.Info().parkStartTime = ParkStartBefore(now, c.duration);
    Clear();
    POWER_OFF out{0, 0};
    EXPECT_EQ(AppRecordStopDone(&out), 0);
    Clock_TestStop();
    EXPECT_EQ(h_.State().gpsFixAnnounced, c.announceSkipped);
    EXPECT_EQ(h_.Info().driveStartPending, 1);
    EXPECT_EQ(h_.Info().driveStartPending2, 1);
    // The session ends before its duration is read.
    EXPECT_EQ(OtherCalls(), (std::vector<std::string>{"AppParkEventUpdate()", "AppGetParkDuration()"}));
  }
}

TEST_F(RecordControlTest, StopDoneWithoutAPlaceForTheResultLogsAndClearsTheType) {
  // This type needs a place for its command. Without one the command is logged and 0 returned, and
  // the type is cleared all the same, so a later stop is not blocked.
  h_.State().StopRequestType = APP_STOP_RESET;
  EXPECT_EQ(AppRecordStopDone(nullptr), 0);
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);
  EXPECT_TRUE(Logged("AppRecordStopDone: no place for the result {7, 0} of stop type 9"));
  // The follow-up of this type is a post, which needs no result, so it goes out as usual with a
  // null pointer.
  h_.State().StopRequestType = APP_STOP_DRIVE_RESTART_SILENT;
  EXPECT_EQ(AppRecordStopDone(nullptr), 0);
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{265, 1, 0, false}}));
}

// The follow-up's post waits behind the message in hand.
AppUiAction StopReportProbe(const SYSTEM_MESSAGE&, POWER_OFF* result) {
  // The returned value is dropped: the loop goes on whatever the follow-up asks for.
  AppRecordStopDone(result);
  return APP_UI_CONTINUE;
}
// A handler is a plain function without a pointer to the test, so the count lives outside the
// fixture and the test sets it to 0 itself.
int g_drive_starts = 0;
AppUiAction DriveStartProbe(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  EXPECT_EQ(m.param1, 1);
  ++g_drive_starts;
  return APP_UI_CONTINUE;
}

TEST_F(RecordControlTest, FollowUpPostIsHandledAfterTheMessageInHand) {
  h_.ReplaceHandler(APP_MSG_ID_UI_ENCODING_STOPPED, StopReportProbe);
  h_.ReplaceHandler(APP_MSG_ID_UI_DRIVE_START, DriveStartProbe);
  g_drive_starts = 0;
  h_.State().StopRequestType = APP_STOP_MODE_RESTART;
  h_.Post(APP_MSG_ID_UI_ENCODING_STOPPED);
  // The first round handles the recorder's stop only. The drive start it posts must still be
  // waiting afterwards, and a second round takes it.
  EXPECT_EQ(h_.RunOne(), 1);
  EXPECT_EQ(g_drive_starts, 0);
  // Queued() looks without taking anything away, so the next RunOne still finds the message.
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{263, 1, 0, false}}));
  EXPECT_EQ(h_.RunOne(), 1);
  EXPECT_EQ(g_drive_starts, 1);
  EXPECT_FALSE(h_.ended());
}

// ---- AppRecordStopDuplicateCheck ----

struct DuplicateCase {
  int pending;
  int command;
  int result;
  // A command that replaces a pending stop leaves 0 here, not -1: the follow-up is dropped, but
  // the recorder has not reported its stop yet. A further AppRecordStop is therefore still refused
  // until AppRecordStopDone has run.
  int after;  // the stop type afterwards
  const char* line;
};

TEST_F(RecordControlTest, DuplicateCheckRunsOrDropsByPendingTypeAndCommand) {
  // What may pass depends on the pending type. With none or 0 the command runs; "power-off"
  // cancels it. "temp-off" lets only 222, 234, 235 and 238 through, "reset" lets 230 pass as well,
  // and "etc" also accepts the reset commands, such as 200 or 383. 263 and 269 are a case apart:
  // they give 0 and keep the pending type, so the earlier stop is carried through.
  const DuplicateCase cases[] = {
      {-1, 230, 1, -1, "Stop status is none(-1). Run command(230)."},
      {-1, 999, 1, -1, "Stop status is none(-1). Run command(999)."},
      {0, 222, 1, 0, "Stop status is none(0). Run command(222)."},
      {8, 222, 0, 8, "Stop status is power-off(8). Cancel command(222)."},
      {15, 200, 0, 15, "Stop status is power-off(15). Cancel command(200)."},
      {16, 238, 0, 16, "Stop status is power-off(16). Cancel command(238)."},
      {19, 234, 0, 19, "Stop status is power-off(19). Cancel command(234)."},
      {14, 230, 0, 14, "Stop status is temp-off(14). Cancel command(230)."},
      {14, 200, 0, 14, "Stop status is temp-off(14). Cancel command(200)."},
      {14, 222, 1, 0, "Stop status is temp-off(14). Run power-off command(222)."},
      {14, 234, 1, 0, "Stop status is temp-off(14). Run power-off command(234)."},
      {14, 235, 1, 0, "Stop status is temp-off(14). Run power-off command(235)."},
      {14, 238, 1, 0, "Stop status is temp-off(14). Run power-off command(238)."},
      {9, 230, 1, 0, "Stop status is reset(9). Run power-off command(230)."},
      {9, 200, 0, 9, "Stop status is reset(9). Cancel command(200)."},
      {10, 222, 1, 0, "Stop status is reset(10). Run power-off command(222)."},
      {17, 237, 0, 17, "Stop status is reset(17). Cancel command(237)."},
      {18, 238, 1, 0, "Stop status is reset(18). Run power-off command(238)."},
      {20, 234, 1, 0, "Stop status is reset(20). Run power-off command(234)."},
      {21, 235, 1, 0, "Stop status is reset(21). Run power-off command(235)."},
      {25, 383, 0, 25, "Stop status is reset(25). Cancel command(383)."},
      {29, 230, 1, 0, "Stop status is reset(29). Run power-off command(230)."},
      {1, 200, 1, 0, "Stop status is etc(1). Run reset command(200)."},
      {3, 201, 1, 0, "Stop status is etc(3). Run reset command(201)."},
      {6, 209, 1, 0, "Stop status is etc(6). Run reset command(209)."},
      {7, 215, 1, 0, "Stop status is etc(7). Run reset command(215)."},
      {11, 236, 1, 0, "Stop status is etc(11). Run reset command(236)."},
      {22, 237, 1, 0, "Stop status is etc(22). Run reset command(237)."},
      {23, 257, 1, 0, "Stop status is etc(23). Run reset command(257)."},
      {24, 258, 1, 0, "Stop status is etc(24). Run reset command(258)."},
      {30, 259, 1, 0, "Stop status is etc(30). Run reset command(259)."},
      {31, 383, 1, 0, "Stop status is etc(31). Run reset command(383)."},
      {32, 384, 1, 0, "Stop status is etc(32). Run reset command(384)."},
      {37, 222, 1, 0, "Stop status is etc(37). Run power-off command(222)."},
      {38, 230, 1, 0, "Stop status is etc(38). Run power-off command(230)."},
      {39, 238, 1, 0, "Stop status is etc(39). Run power-off command(238)."},
      {2, 263, 0, 2, "Stop command(263) is not clear. Run prev-stop command(2)."},
      {32, 269, 0, 32, "Stop command(269) is not clear. Run prev-stop command(32)."},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pending) + ", " + std::to_string(c.command));
    h_.State().StopRequestType = c.pending;
    Clear();
    EXPECT_EQ(AppRecordStopDuplicateCheck(c.command), c.result);
    EXPECT_EQ(h_.State().StopRequestType, c.after);
    std::string log = h_.Log();
    EXPECT_NE(log.find(std::string("[APP] >>>>> Stop Duplicate Check. ") + c.line + " <<<<<\n"), std::string::npos)
        << log;
    // The cancel line belongs only to a real pending type that was replaced. With 0 pending the
    // command runs too, but there is no follow-up left to cancel.
    std::string cancel = "Prev-stop status(" + std::to_string(c.pending) + ") is cancel(" +
                         std::to_string(c.command) + ").";
    EXPECT_EQ(log.find(cancel) != std::string::npos, c.result == 1 && c.pending > 0) << log;
    // The check only decides and changes the stored type; carrying out the command is left to the
    // caller.
    EXPECT_TRUE(RecorderIds().empty());
    EXPECT_TRUE(h_.Queued().empty());
  }
}

// ---- AppRecordStopRequestTypeChange and AppRecordIsStopDone ----

struct TypeChangeCase {
  int before;
  int type;
  int after;
};

TEST_F(RecordControlTest, TypeChangeKeepsPowerOffAndResetTypes) {
  // 8, 14, 21, 25, 29 and 31 hold against the change, the others take the new type, even -1. 31 is
  // "etc" in the duplicate check, but its follow-up is the command {7, 10}, and here it is kept.
  const TypeChangeCase cases[] = {
      {31, 30, 31}, {30, 28, 28}, {-1, 5, 5},   {0, 30, 30},  {7, 3, 3},    {8, 1, 8},    {14, 37, 14},
      {21, 1, 21},  {22, 3, 3}, {24, 30, 30}, {25, 1, 25}, {29, 1, 29}, {32, 30, 30},
      {39, -1, -1},
  };
  for (const TypeChangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " <- " + std::to_string(c.type));
    h_.State().StopRequestType = c.before;
    Clear();
    AppRecordStopRequestTypeChange(c.type);
    EXPECT_EQ(h_.State().StopRequestType, c.after);
    // The line is written even if the type was kept; it then shows the same number twice, as in
    // [31] ==> [31].
    EXPECT_TRUE(Logged("\33[1m\33[31m>>>>> Stop Request Type Changed. [" + std::to_string(c.before) + "] ==> [" +
                       std::to_string(c.after) + "] <<<<<\n\33[0m"));
  }
}

TEST_F(RecordControlTest, IsStopDoneOnlyWithoutAPendingStop) {
  // 0 does not count as done: the follow-up was cancelled, but the stop itself is still open.
  for (int type : {-1, 0, 1, 32, 39}) {
    h_.State().StopRequestType = type;
    EXPECT_EQ(AppRecordIsStopDone(), type == -1 ? 1 : 0) << type;
  }
}

// ---- Events ----

struct EventCase {
  int kind;
  std::vector<int> leds;
  std::vector<int32_t> commands;
};

TEST_F(RecordControlTest, EventStartLightsTheLedAndSendsTheCommandOfItsKind) {
  // 5 and 6 light the same LEDs as 1 and 3 but send the high-priority command. 4 and the values
  // outside 1 to 6 light nothing and send nothing, and the call still returns 1.
  const EventCase cases[] = {
      {1, {8}, {IPC_MSG_ID_ROADREC_ENCODING_GSENSOR}},
      {2, {12}, {IPC_MSG_ID_ROADREC_ENCODING_MOTION}},
      {3, {10}, {IPC_MSG_ID_ROADREC_ENCODING_MANUAL}},
      {4, {}, {}},
      {5, {8}, {IPC_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_GSENSOR}},
      {6, {10}, {IPC_MSG_ID_ROADREC_ENCODING_HIGH_PRIORITY_MANUAL}},
      {0, {}, {}},
      {7, {}, {}},
      {-1, {}, {}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.kind);
    Clear();
    EXPECT_EQ(AppRecordEventStart(c.kind), 1);
    EXPECT_EQ(h_.LedModes(), c.leds);
    EXPECT_EQ(RecorderIds(), c.commands);
  }
}

TEST_F(RecordControlTest, EventStopLedClearAndSnapshot) {
  EXPECT_EQ(AppRecordEventStop(), 1);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_EVENT_STOP});
  for (int mode : {0, 1}) {
    h_.Info().recordMode = mode;
    Clear();
    EXPECT_EQ(AppRecordEventLEDClear(), 1);
    // Clearing the event LED means going back to the one of the current mode: 6 in park mode, 5 in
    // drive mode.
    EXPECT_EQ(h_.LedModes(), std::vector<int>{mode == 1 ? 6 : 5});
  }
  Clear();
  EXPECT_EQ(AppRecordSnapshot(), 1);
  // The snapshot is passed on as a post to the state machine, with nothing sent to the recorder.
  EXPECT_EQ(h_.Queued(), (std::vector<Posted>{{282, 0, 0, false}}));
  EXPECT_TRUE(RecorderIds().empty());  // no picture is asked for
}

// ---- Live view and display ----

// (The live-only layout of channel 0 shows no rear picture already, so the
// clearing is not told apart here from the fill; the record is.)
TEST_F(RecordControlTest, LiveOnSendsTheLiveRecordWithTheRearsClearedOnRequest) {
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  for (int s = 0; s < 3; ++s) h_.Calls().Answer("DeviceDrvRearConnect(" + std::to_string(s) + ")", 1);
  // This fill is the yardstick: each record sent below is compared with a copy of it.
  AppRecordInfoInit(1, 1);
  ROADREC_INFO filled = h_.Record();
  // Only values above 0 ask for the clearing, so 2 acts like 1, and -1 like 0.
  for (int clear : {0, 1, 2, -1}) {
    SCOPED_TRACE(clear);
    Clear();
    EXPECT_EQ(AppRecordLiveOn(clear), 1);
    std::vector<IPC_MESSAGE> sent = h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, IPC_MSG_ID_ROADREC_ENCODING_LIVE_START);
    ROADREC_INFO r;
    memcpy(&r, sent[0].data, sizeof(r));
    for (int s = 0; s < 3; ++s) {
      // Clearing touches only the enable flag; the width and the front picture stay as they were
      // filled.
      EXPECT_EQ(r.pip.rear[s].enable, clear > 0 ? 0 : filled.pip.rear[s].enable) << s;
      EXPECT_EQ(r.pip.rear[s].width, filled.pip.rear[s].width) << s;
    }
    EXPECT_EQ(r.pip.front.enable, filled.pip.front.enable);
  }
}

TEST_F(RecordControlTest, LiveOffClearsTheStatusAndMarksTheStop) {
  SetStatusWords(1);
  EXPECT_EQ(AppRecordLiveOff(), 1);
  EXPECT_EQ(RecorderIds(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_LIVE_STOP});
  EXPECT_EQ(h_.Info().recordStatus, 0);
  EXPECT_EQ(h_.Info().eventStatus, 0);
  EXPECT_EQ(h_.Info().adasAlarm, 0);
  // Unlike AppRecordStop, switching the live view off leaves the snapshot word as it was.
  EXPECT_EQ(h_.Info().snapshotStatus, 1);
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_LIVE_OFF);
  // A live-view stop is a pending stop: the next stop is refused until it is done.
  EXPECT_EQ(AppRecordStop(0, 0, 0, APP_STOP_RESET_SUB3), 0);
  // The follow-up of a live-off stop asks for nothing, but it has to run, since it is what
  // releases the next stop.
  POWER_OFF out{0, 0};
  EXPECT_EQ(AppRecordStopDone(&out), 0);
  EXPECT_EQ(AppRecordStop(0, 0, 0, APP_STOP_RESET_SUB3), 1);
}

struct DisplayCase {
  int code;
  std::vector<int32_t> commands;
};

TEST_F(RecordControlTest, SetDisplaySendsTheLayoutChangeQuietly) {
  const DisplayCase cases[] = {
      {94, {IPC_MSG_ID_ROADREC_ENCODING_PIP_TYPE_CHANGE}},
      {90, {IPC_MSG_ID_ROADREC_ENCODING_PIP_POSITION_CHANGE}},
      {93, {}},
      {0, {}},
      {-94, {}},
  };
  // At this level the sender normally logs each command, so a missing line means that
  // AppRecordSetDisplay held it back.
  h_.SetLogLevel(3);
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.code);
    Clear();
    EXPECT_EQ(AppRecordSetDisplay(c.code), 1);
    EXPECT_EQ(RecorderIds(), c.commands);
    // The sender's level-3 line stays out; the level is back afterwards.
    EXPECT_FALSE(Logged("IPC_MSG_TYPE_ROADREC - command:"));
    EXPECT_EQ(AppDebugLevel(), 3);
    // The counter-check: an ordinary command sent right afterwards does produce the line, so the
    // level has really been restored.
    AppRecordEventStop();
    EXPECT_TRUE(Logged("IPC_MSG_TYPE_ROADREC - command:4031"));
  }
}

TEST_F(RecordControlTest, SetPreviewSwitchesTheLiveDisplay) {
  // The -3 row shows that values other than 1 switch the display on as well; only 0 sends the
  // stop.
  const std::pair<int, int32_t> cases[] = {{1, IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START},
                                           {0, IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_STOP},
                                           {-3, IPC_MSG_ID_ROADREC_ENCODING_LIVE_DISPLAY_START}};
  for (const auto& c : cases) {
    EXPECT_EQ(AppRecordSetPreview(c.first), 1);
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{c.second}) << c.first;
  }
}

struct OffReasonCase {
  int reason;
  int stored;  // offReason, the low byte
};

TEST_F(RecordControlTest, OffReasonGoesToTheRecordTheRecorderAndTheHistory) {
  // The record keeps one byte: 0x1FF loses its upper bit and becomes 0xFF, and -1 becomes 0xFF as
  // well. The log and the history get the full number, so they show 511 and -1.
  const OffReasonCase cases[] = {{11, 11}, {3, 3}, {0, 0}, {0x1FF, 0xFF}, {-1, 0xFF}};
  for (const OffReasonCase& c : cases) {
    SCOPED_TRACE(c.reason);
    Clear();
    AppSetRecordOffReason(c.reason);
    EXPECT_EQ(h_.Record().offReason, c.stored);
    std::vector<IPC_MESSAGE> sent = h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, IPC_MSG_ID_ROADREC_ENCODING_OFFREASON_UPDATE);
    // Byte 518 of the message is where offReason sits in the record. The cast keeps 0xFF from
    // being read as -1 where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(sent[0].data[518]), c.stored);
    EXPECT_TRUE(Logged("[APP] SetRecordOffReason:" + std::to_string(c.reason) + "\n"));
    EXPECT_EQ(h_.Calls().Of("history_set_off("),
              std::vector<std::string>{"history_set_off(" + std::to_string(c.reason) + ")"});
  }
}

// ---- Status queries ----

struct QueryCase {
  const char* name;
  int (*query)();
  // Changes just the one value behind the query, on top of the state set up in the loop, so the
  // step from 0 to 1 is due to that value alone.
  std::function<void(AppHarness&)> set;  // makes the query 1
};

TEST_F(RecordControlTest, StatusQueriesReadTheirValue) {
  const QueryCase cases[] = {
      {"AppIsRecord", AppIsRecord, [](AppHarness& h) { h.Info().recordStatus = 1; }},
      {"AppIsEventRecord 1", AppIsEventRecord, [](AppHarness& h) { h.Info().eventStatus = 1; }},
      {"AppIsEventRecord 3", AppIsEventRecord, [](AppHarness& h) { h.Info().eventStatus = 3; }},
      {"AppIsGSensorEventRecord", AppIsGSensorEventRecord, [](AppHarness& h) { h.Info().eventStatus = 1; }},
      {"AppIsMotionEventRecord", AppIsMotionEventRecord, [](AppHarness& h) { h.Info().eventStatus = 2; }},
      {"AppIsManualEventRecord", AppIsManualEventRecord, [](AppHarness& h) { h.Info().eventStatus = 3; }},
      {"AppIsSnapshot", AppIsSnapshot, [](AppHarness& h) { h.Info().snapshotStatus = 4; }},
      {"AppIsDriveRecord", AppIsDriveRecord, [](AppHarness& h) { h.Info().recordMode = 0; }},
      {"AppIsMotionEventProtect", AppIsMotionEventProtect, [](AppHarness& h) { h.State().motionProtect = 2; }},
      {"AppIsGSensorEventProtect", AppIsGSensorEventProtect, [](AppHarness& h) { h.State().gsensorProtect = 1; }},
      {"AppIsParkTimeLapse", AppIsParkTimeLapse, [](AppHarness&) { SaveSettingValue(SYSENV_ID_PARK_TYPE, 1); }},
      {"AppIsDriveTimeLapse", AppIsDriveTimeLapse, [](AppHarness&) { SaveSettingValue(SYSENV_ID_DRIVE_MODE, 1); }},
      {"AppIsEventEnable", AppIsEventEnable, [](AppHarness& h) { h.Record().sdRatio[0].evtEnable = 1; }},
      {"AppIsMotionEnable", AppIsMotionEnable, [](AppHarness& h) { h.Record().sdRatio[0].parkEnable = 1; }},
      {"AppIsManualEnable", AppIsManualEnable, [](AppHarness& h) { h.Record().sdRatio[0].userEnable = 1; }},
      {"AppIsSnapshotEnable", AppIsSnapshotEnable, [](AppHarness& h) { h.Record().sdRatio[0].ujpegEnable = 1; }},
      {"AppIsRearCam", AppIsRearCam, [](AppHarness& h) { h.Record().rearNum = 2; }},
      {"AppIsRearCamConnect", AppIsRearCamConnect, [](AppHarness& h) { h.Info().rearConnected = 1; }},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from defaults again, or a value set for an earlier query could already
    // make a later one true.
    MakeDefaultSetting();
    h_.Prepare();
    // Park mode, because with a recordMode of 0 AppIsDriveRecord would be 1 before its case has
    // set anything.
    h_.Info().recordMode = 1;
    {
      // The record is shared, so it is changed under its mutex. The block ends before the query
      // runs, since a query that takes the same lock would otherwise wait for ever.
      std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
      memset(&h_.Record().sdRatio, 0, sizeof(h_.Record().sdRatio));
    }
    EXPECT_EQ(c.query(), 0);
    c.set(h_);
    EXPECT_EQ(c.query(), 1);
  }
  // Out-of-range words count as no.
  h_.Info().eventStatus = 4;
  EXPECT_EQ(AppIsEventRecord(), 0);
  h_.Info().snapshotStatus = 1;
  EXPECT_EQ(AppIsSnapshot(), 0);
  h_.Info().recordStatus = 2;
  EXPECT_EQ(AppIsRecord(), 0);
  // Automatic parking holds 0 or 1: drive recording in park mode never applies.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_AUTO_PARK, 1), 1);
  EXPECT_EQ(AppIsDriveRecordInParkMode(), 0);
  EXPECT_EQ(AppFrontSensorCheck(), 1);
}

TEST_F(RecordControlTest, OperationsKeptForTheInterfaceDoNothing) {
  AppStartFormatAlarm();
  AppFormatAlarmValueUpdate();
  AppFormatAlarmReset(3);
  AppUserManualCopy();
  EXPECT_EQ(App_Get_HVCOUNT(0), 0);
  EXPECT_EQ(App_Get_HVCOUNT(1), 0);
  // Timer calls are recorded here as well, so none of these operations may start or kill a timer.
  EXPECT_TRUE(h_.Calls().All().empty());
  EXPECT_TRUE(RecorderIds().empty());
  EXPECT_TRUE(h_.Queued().empty());
}

}  // namespace
