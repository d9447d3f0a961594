// The supervision of roadrec: error and signal reports, heartbeat, run
// updates and the three time-outs, and the encoder test mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.h"
#include "roadctl/app_record.h"
#include "roadctl/app_timers.h"

namespace {

using ctltest::HandlerTest;

// Feeds the controller the fault messages, progress messages and timer expiries that concern the
// recorder, and checks whether the run ends and what is left behind. A typical case sets the
// record state and timers, calls Clear, then causes one event and reads the state, log, timers and
// recorder messages. Handle is used where the run goes on; a posted message or an expiry is taken
// by RunOne, which gives 2 when the run ends and 1 when it continues. A run that ends carries
// command 7 with a subtype for the cause, such as 5 for the start time-out, 6 for the stop
// time-out and 9 for the heartbeat.
const std::vector<int> kTestTimers = {18, 26, 19, 14, 15, 16, 17, 27};

class RecorderSupervisionTest : public HandlerTest {
 protected:
  // Find gives a position, so 0, the very first call, counts as found and only a negative value
  // means absent.
  bool Called(const std::string& call) { return h_.Calls().Find(call) >= 0; }

  void StartSupervision() {
    // All three supervision timers (9 stop, 10 start, 11 heartbeat) run together, so a test can
    // tell whether a handler stops the whole set or just the one its event is about.
    for (int t : {9, 10, 11}) StartTimer(t, 60000);
  }
  bool SupervisionStopped() {
    auto timers = h_.Timers();
    return timers.count(9) + timers.count(10) + timers.count(11) == 0;
  }
  // One message or expiry that is to end the run with {7, subtype}.
  void ExpectReset(int subtype) {
    // RunOne has to come before the two checks, since it produces the result they read. A failed
    // ASSERT leaves only this helper; the calling test still runs its remaining checks.
    ASSERT_EQ(h_.RunOne(), 2);
    EXPECT_EQ(h_.result().command, 7);
    EXPECT_EQ(h_.result().subtype, subtype);
  }
};

// While recording, an error does not end the run at once. The handler keeps the code and the off
// reason, marks the stop request as an encoder error and messages the recorder, so the run must
// still be open at the end.
TEST_F(RecorderSupervisionTest, ErrorWhileRecordingStopsForTheReset) {
  ASSERT_GT(h_.board().StartPeer("roadrec"), 0);
  Recording(0);
  StartSupervision();
  Clear();
  // 0x21 shows the number format: both log lines print it in hexadecimal as 21, where decimal
  // would give 33.
  Handle(APP_MSG_ID_UI_ENCODING_ERROR, 0x21);
  EXPECT_TRUE(Logged("app Ui msg : APP_MSG_ID_UI_ENCODING_ERROR(383, error_type:21)\n"));
  EXPECT_TRUE(Logged(" Encoder Error is occurred(21). system reset.(383) \n"));
  EXPECT_EQ(h_.State().encoderErrorCode, 0x21);
  EXPECT_EQ(h_.Record().offReason, 11);
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_ENCODER_ERROR);
  EXPECT_EQ(RecorderIds(), (std::vector<int32_t>{4043, 4005}));
  EXPECT_FALSE(h_.ended());
  // The stop arms timer 9 again; 10 and 11 stay off.
  EXPECT_EQ(h_.Timers().count(10) + h_.Timers().count(11), 0u);
}

class ErrorWhileStoppedTest : public RecorderSupervisionTest, public ::testing::WithParamInterface<int> {};

// With recordStatus 0 there is no recording to stop, so the reset comes at once and the recorder
// gets no message. The duplicate check is made to answer 0 and then 1, to show that its result
// does not matter here.
TEST_P(ErrorWhileStoppedTest, ResetsWhateverTheCheckSays) {
  h_.Info().recordStatus = 0;
  StartSupervision();
  Clear();
  h_.Calls().Answer("AppRecordStopDuplicateCheck", GetParam());
  h_.Post(APP_MSG_ID_UI_ENCODING_ERROR, 5);
  ExpectReset(8);
  EXPECT_TRUE(SupervisionStopped());
  EXPECT_TRUE(RecorderIds().empty());
}

INSTANTIATE_TEST_SUITE_P(Check, ErrorWhileStoppedTest, ::testing::Values(0, 1));

// Unlike message 383, a signal report skips the stop request even during a recording: recordStatus
// drops to 0 directly, no message goes to the recorder, and the run ends with subtype 7.
TEST_F(RecorderSupervisionTest, SignalResetsEvenWhileRecording) {
  Recording(0);
  StartSupervision();
  Clear();
  h_.Post(APP_MSG_ID_UI_ENCODING_ERROR_2, 11);
  ExpectReset(7);
  EXPECT_TRUE(Logged(" Encoder Signal is occurred(11). system reset.(384) \n"));
  EXPECT_EQ(h_.Info().recordStatus, 0);
  EXPECT_EQ(h_.State().encoderErrorCode, 11);
  EXPECT_TRUE(SupervisionStopped());
  EXPECT_TRUE(RecorderIds().empty());
}

TEST_F(RecorderSupervisionTest, ErrorReportTakesTheCardAsFaulty) {
  Recording(0);
  StartSupervision();
  Clear();
  h_.Post(APP_MSG_ID_UI_ENCODING_ERROR_REPORT, 3);
  ExpectReset(8);
  EXPECT_TRUE(Logged(" Encoder Error is occurred(3). system reset.\n"));
  // The report's own number is kept on top of a base of 8192, so 3 is stored as 8195, while the
  // log line above shows the bare 3.
  EXPECT_EQ(h_.State().encoderErrorCode, 8192 + 3);
  EXPECT_EQ(h_.Info().recordStatus, 0);
  EXPECT_TRUE(Called("CSDcard::SetSDStatus(0, 2)"));
  EXPECT_TRUE(Called("CLog::LogProtect(1)"));
  EXPECT_TRUE(SupervisionStopped());
}

// Encoder test mode: each fault is only logged, with its boot-log row.
TEST_F(RecorderSupervisionTest, TestModeLogsFaultsAndGoesOn) {
  // The number format differs by row: 383 with 0x12 logs decimal 18, while 393 with 0x1f logs
  // hexadecimal 1f. The signal line has no number at all here, so its 7 shows up only in the
  // boot-log row.
  struct Case {
    int32_t id;  // 0: a timer expiry
    int32_t timer;
    int32_t param;
    std::string line;
    std::string bootRow;  // "" none
  } cases[] = {
      {383, 0, 0x12, " Encoder Error is occurred(18). system reset.(383) \n", "CLog::BootLogPush(1, 20, 18)"},
      {384, 0, 7, " Encoder Signal is occurred. system reset.(384) \n", "CLog::BootLogPush(1, 21, 7)"},
      {393, 0, 0x1f, " Encoder Error is occurred(1f). system reset.\n", ""},
      {0, 9, 0, " Encoder stop is requested. but encoder didn't response(-1). \n", ""},
      {0, 10, 0, " Encoder start is requested. but encoder didn't response(61440). \n", ""},
      {0, 11, 0, " Encoder heart beat is stopped. What?. Encoder process is dead. \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id ? std::to_string(c.id) : "timer " + std::to_string(c.timer));
    // The rows share one fixture, so the test mode, the recording state and the timers are set
    // again for each row; otherwise a row would start from what the one before it left.
    h_.State().options.encoderTestMode = 2;
    Recording(0);
    for (int t : kTestTimers) StartTimer(t, 1000);
    StartSupervision();
    Clear();
    if (c.id)
      h_.Post(c.id, c.param);
    else
      h_.Expire(c.timer);
    // 1 instead of 2: the same events that end the run elsewhere in these tests must let it
    // continue in test mode.
    ASSERT_EQ(h_.RunOne(), 1);
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(Logged(" Encoder Test Mode(2). Ignore encoder error."));
    for (int t : kTestTimers) EXPECT_EQ(h_.Timers().count(t), 0u) << t;
    if (!c.bootRow.empty()) {
      EXPECT_TRUE(Called(c.bootRow));
    }
    // The recording counts as still running, and the side effects of a real reset must be absent:
    // no card status change, no log protection, no dmesg and no message to the recorder.
    EXPECT_EQ(h_.Info().recordStatus, 1);
    EXPECT_FALSE(Called("CSDcard::SetSDStatus("));
    EXPECT_FALSE(Called("CLog::LogProtect("));
    EXPECT_TRUE(h_.board().Calls("dmesg").empty());
    EXPECT_TRUE(RecorderIds().empty());
  }
}

TEST_F(RecorderSupervisionTest, HeartbeatPushesTimer11OnlyWhileRecording) {
  h_.SetLogLevel(4);
  Recording(0);
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_ALIVE);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_ALIVE_TIMEOUT), 70000);
  // Removed by hand, so that a timer found after the second message could only have been armed by
  // that message.
  KillTimer(APP_TIMER_ID_ALIVE_TIMEOUT);
  h_.Info().recordStatus = 0;
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_ALIVE);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_ALIVE_TIMEOUT), 0u);
  EXPECT_TRUE(Logged("APP_MSG_ID_UI_ENCODING_ALIVE - App record status is not recording. ignore it.\n"));
}

TEST_F(RecorderSupervisionTest, RunUpdatePushesTimer10OnlyWhileItRuns) {
  // The period of 1000 differs from the 60000 expected below, which proves that the update armed
  // the timer anew. Once the timer is killed, a further update must not create one.
  StartTimer(APP_TIMER_ID_START_TIMEOUT, 1000);
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_RUN_UPDATE);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_START_TIMEOUT), 60000);
  EXPECT_TRUE(Logged("Update Record start-timeout timer.\n"));
  KillTimer(APP_TIMER_ID_START_TIMEOUT);
  Clear();
  Handle(APP_MSG_ID_UI_ENCODING_RUN_UPDATE);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_START_TIMEOUT), 0u);
  EXPECT_TRUE(Logged("Record start-timeout timer don't run now. What???\n"));
}

class StartTimeoutTest : public RecorderSupervisionTest, public ::testing::WithParamInterface<int> {};

TEST_P(StartTimeoutTest, Resets) {
  const int rear = GetParam();
  StartTimer(APP_TIMER_ID_START_TIMEOUT, 60000);
  Clear();
  h_.Calls().Answer("DeviceDrvRearConnect(0)", rear);
  h_.Expire(APP_TIMER_ID_START_TIMEOUT);
  ExpectReset(5);
  // Without a rear input the code is 61440 (0xF000); with one it is 61440 + 3840 = 65280 (0xFF00).
  // The log prints it in decimal.
  const int code = 61440 + (rear ? 3840 : 0);
  EXPECT_EQ(h_.State().startErrorCode, code);
  EXPECT_TRUE(Logged("CH0 HCOUNT/VCOUNT:0, CH1 HCOUNT/VCOUNT:0\n"));
  EXPECT_TRUE(Logged(" Encoder start is requested. but encoder didn't response(" + std::to_string(code) + "). \n"));
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_START_TIMEOUT), 0u);
}

INSTANTIATE_TEST_SUITE_P(RearInput, StartTimeoutTest, ::testing::Values(0, 1));

// One stop time-out: the request type pending when the timer expires, the type and encoder error
// code expected afterwards, and whether the extra re-start line is logged.
struct StopTimeoutCase {
  int type, newType, code;
  bool restartLine;
};

class StopTimeoutTest : public RecorderSupervisionTest, public ::testing::WithParamInterface<StopTimeoutCase> {};

TEST_P(StopTimeoutTest, Resets) {
  const StopTimeoutCase& c = GetParam();
  h_.State().StopRequestType = c.type;
  // A known start value: the drive stop must leave it at -1, while the failed re-start must
  // replace it with 48113.
  h_.State().encoderErrorCode = -1;
  StartTimer(APP_TIMER_ID_STOP_TIMEOUT, 60000);
  Clear();
  h_.Expire(APP_TIMER_ID_STOP_TIMEOUT);
  ExpectReset(6);
  // The line shows the type from before the expiry, even where the handler then changes
  // StopRequestType.
  EXPECT_TRUE(Logged(" Encoder stop is requested. but encoder didn't response(" + std::to_string(c.type) + "). \n"));
  EXPECT_EQ(h_.State().StopRequestType, c.newType);
  EXPECT_EQ(h_.State().encoderErrorCode, c.code);
  // Comparing with the flag checks both ways: the line must be there for the re-start and missing
  // for the drive stop.
  EXPECT_EQ(Logged(" Stop is requested for re-start. but stop is failed. System reboot. "), c.restartLine);
  EXPECT_TRUE(Called("CUserData::Disable()"));
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_STOP_TIMEOUT), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, StopTimeoutTest,
                         ::testing::Values(StopTimeoutCase{APP_STOP_DRIVE_STOP, APP_STOP_DRIVE_STOP, -1, false},
                                           StopTimeoutCase{APP_STOP_ERROR_RESTART, APP_STOP_ENCODER_ERROR, 48113,
                                                           true}),
                         [](const ::testing::TestParamInfo<StopTimeoutCase>& i) {
                           // The type becomes part of the test name, so each row needs a
                           // different, non-negative type: gtest rejects duplicate names and a
                           // minus sign.
                           return "type" + std::to_string(i.param.type);
                         });

// The kernel's last lines come from the board's dmesg.
TEST_F(RecorderSupervisionTest, HeartbeatTimeoutLogsTheKernelAndResets) {
  std::string lines;
  for (int i = 1; i <= 14; ++i) lines += "[   " + std::to_string(i) + ".000000] kernel line " + std::to_string(i) + "\n";
  h_.board().WriteFile("/sim/dmesg.txt", lines);
  StartTimer(APP_TIMER_ID_ALIVE_TIMEOUT, 70000);
  Clear();
  h_.Expire(APP_TIMER_ID_ALIVE_TIMEOUT);
  ExpectReset(9);
  EXPECT_TRUE(Logged(" Encoder heart beat is stopped. What?. Encoder process is dead. \n"));
  EXPECT_FALSE(Logged("kernel line 4\n"));
  for (int i = 5; i <= 14; ++i) EXPECT_TRUE(Logged("[KERNEL] [   " + std::to_string(i) + ".000000] kernel line " + std::to_string(i) + "\n")) << i;
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_ALIVE_TIMEOUT), 0u);
  std::vector<sim::Call> calls = h_.board().Calls("dmesg");
  ASSERT_EQ(calls.size(), 1u);
  // The single entry is the command name, so dmesg gets no option that would limit its output.
  EXPECT_EQ(calls[0].argv.size(), 1u);
}

// A failing dmesg costs only the kernel lines: its status is logged and the run still ends with
// subtype 9.
TEST_F(RecorderSupervisionTest, HeartbeatTimeoutResetsWithoutDmesg) {
  ASSERT_EQ(sim::SetStandinStatus(h_.board().root(), "dmesg", 1), 1);
  Clear();
  h_.Expire(APP_TIMER_ID_ALIVE_TIMEOUT);
  ExpectReset(9);
  EXPECT_TRUE(Logged("AppKernelLogTail: dmesg failed (status 1)"));
}

}  // namespace
