// The record messages 201-255 run one at a time on the test's thread: what
// each calls, reports and changes.
#include <gtest/gtest.h>

#include <cstring>

#include "common/field_text.h"
#include "control_fixture.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_net.h"
#include "roadrec/record_log.h"

namespace {

// Feeds record messages one by one to the handler through Run, on the test's own thread, so
// journal, queues and log can be compared exactly and without waiting. A test puts a record in as
// pending or edits the one in force, sets what the faked pipeline returns, runs an id, and then
// checks the order of calls, the reports on queue 1000 and the record afterwards. The record in
// force lives on between runs, so tests with several cases reset the journal and set up the fields
// they depend on in each round.
const char kStartLine[] =
    "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_START(recordMode:%d,realParkMode:%d,"
    "timelapseDrive:%d,timelapsePark:%d,returnMute:%d)";

// Fills the format above, so a changed log text needs one edit here for the tests that compare it.
std::string StartLine(int mode, int realPark, int tlDrive, int tlPark, int returnMute) {
  char line[256];
  snprintf(line, sizeof line, kStartLine, mode, realPark, tlDrive, tlPark, returnMute);
  return line;
}

// One start command with the report it must send and the record mode it is run in.
struct StartCase {
  int32_t id;
  int report;
  int mode;
};

TEST_F(ControlTest, StartTakesThePendingRecordAndReports) {
  const StartCase cases[] = {{201, 1084, 0}, {203, 1086, 0}, {204, 1087, 1}};
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Each round starts with the encoder closed, so the second and third start do not find the
    // first one running.
    RecordEncoderDeinit();
    FakeReset();
    ROADREC_INFO pending = ControllerRecord();
    pending.recordMode = c.mode;
    pending.realParkMode = 2;
    SetPending(pending);
    // A name with a dot sets a value the fake hands back from that call. 345 has to come out again
    // in message 1112, and 1111 by 555 in message 1163.
    FakeSetValue("RECORD_VVR_SDInit.fileCount", 345);
    FakeSetValue("RECORD_VVR_NetStreamGetInfo.width", 1111);
    FakeSetValue("RECORD_VVR_NetStreamGetInfo.height", 555);
    StreamInfo stream{};
    // The lengths 12 and 5 include the closing zero of each text.
    memcpy(stream.ip, "192.168.1.1", 12);
    stream.port = 554;
    memcpy(stream.mount, "live", 5);
    stream.video = 1;
    RecordSetStreamInfo(stream);

    std::string log = Run(c.id);
    EXPECT_TRUE(HasLine(log, StartLine(c.mode, 2, 0, 0, 0))) << log;
    EXPECT_TRUE(HasLine(log, "[RECORD] rearConnect[0]:0,rearIndex[0]:0,rearResolution[0]:-1"));
    EXPECT_TRUE(HasLine(log, "[RECORD] ip:192.168.1.1, port:554, mount:live, video:1, width:1111, height:555"))
        << log;
    // 1112 with the file count before the start, the report after it, then 1163.
    EXPECT_EQ(Sent(1000), (std::vector<int>{1112, c.report, 1163}));
    // The card is opened as kind 1 for record mode 0 and as kind 4 for mode 1, and the file count
    // can only be reported after that.
    EXPECT_LT(IndexOf("RECORD_VVR_SDInit " + std::to_string(c.mode == 0 ? 1 : 4) + ",0,"),
              IndexOf("send 1000,1112,4,345"));
    EXPECT_LT(IndexOf("send 1000,1112,4,345"), IndexOf("RECORD_VVR_Start "));
    // The start is announced on queue 7000 before the controller hears of it on queue 1000. Both
    // messages carry the whole record, 772 bytes.
    EXPECT_LT(IndexOf("RECORD_VVR_Start "), IndexOf("send 7000,7009,772,0"));
    EXPECT_LT(IndexOf("send 7000,7009,772,0"), IndexOf("send 1000," + std::to_string(c.report) + ",772,"));
    EXPECT_LT(IndexOf("RECORD_VVR_NetStreamGetInfo"), IndexOf("send 1000,1163,480,"));
    auto toCtl = ToController();
    ASSERT_EQ(toCtl.size(), 3u);
    EXPECT_EQ(IntAt(toCtl[0], 0), 345);
    ROADREC_INFO reported = RecordOf(toCtl[1]);
    EXPECT_EQ(reported.driveDuration, 60000) << "the pending record was taken";
    EXPECT_EQ(reported.recordMode, c.mode);
    EXPECT_EQ(reported.recordStatus, 1);
    EXPECT_EQ(toCtl[2].size, 480);
    StreamInfo sent;
    memcpy(&sent, toCtl[2].data, sizeof sent);
    EXPECT_EQ(sent.width, 1111);
    EXPECT_EQ(sent.height, 555);
    // Reads the size by byte offset as well, 308 / 4 = 77 and 312 / 4 = 78 as int index, so that a
    // field moved inside StreamInfo is noticed even though the struct still agrees with itself.
    EXPECT_EQ(IntAt(toCtl[2], 308 / 4), 1111);
    EXPECT_EQ(IntAt(toCtl[2], 312 / 4), 555);
    EXPECT_EQ(FieldText(sent.ip), "192.168.1.1");
    StreamInfo copy;
    RecordCopyStreamInfo(&copy);
    EXPECT_EQ(copy.width, 1111) << "the stream copy keeps the size";
    EXPECT_EQ(Info().recordStatus, 1);
  }
}

TEST_F(ControlTest, StartWithoutStreamSizeSendsTheCopyAsItIs) {
  SetPending(ControllerRecord());
  // When the stream size cannot be read, 1163 still goes out, with the width and height that were
  // set before.
  FakeSetValue("RECORD_VVR_NetStreamGetInfo", -2);
  StreamInfo stream{};
  stream.width = 640;
  stream.height = 360;
  RecordSetStreamInfo(stream);
  Run(201);
  auto toCtl = ToController();
  ASSERT_EQ(toCtl.size(), 3u);
  EXPECT_EQ(IntAt(toCtl[2], 308 / 4), 640);
  EXPECT_EQ(IntAt(toCtl[2], 312 / 4), 360);
}

TEST_F(ControlTest, StartWithACardNeedingFormatStopsAndReportsIt) {
  // The return values 1 to 3 name the card that needs a format and become the reports 1108 to
  // 1110, as 1107 plus the card.
  for (int card : {1, 2, 3}) {
    SCOPED_TRACE(card);
    FakeReset();
    DrainQueue(1000);
    SetPending(ControllerRecord());
    FakeSetValue("RECORD_VVR_SDInit", card);
    std::string log = Run(203);
    EXPECT_EQ(Sent(1000), std::vector<int>{1107 + card}) << "no 1112";
    EXPECT_EQ(IndexOf("RECORD_VVR_Start "), -1);
    // The pipeline is stopped although it was never started here, and the controller gets the
    // record with status 0.
    EXPECT_NE(IndexOf("RECORD_VVR_Stop"), -1);
    EXPECT_EQ(IndexOf("sleep "), -1) << "the stop does not wait";
    EXPECT_TRUE(HasLine(log, "[RECORD] Record Start Encoder Error. SD" + std::to_string(card) + " need format."));
    auto toCtl = ToController();
    ASSERT_EQ(toCtl.size(), 1u);
    EXPECT_EQ(toCtl[0].size, 772);
    EXPECT_EQ(Info().recordStatus, 0);
  }
}

TEST_F(ControlTest, StartWithoutCardGoesOn) {
  SetPending(ControllerRecord());
  // -1 is no format request: the start runs through with its usual three messages, the file count
  // among them.
  FakeSetValue("RECORD_VVR_SDInit", -1);
  Run(201);
  EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1084, 1163}));
}

TEST_F(ControlTest, ErrorRestartRecordReportsOnlyTheRestart) {
  ROADREC_INFO pending = ControllerRecord();
  // The value 16 marks a restart after an error. The report is then 1113 instead of 1084, no
  // stream information follows, and the mark is cleared both in the report and in the record in
  // force, so that the next start is a normal one.
  pending.returnMute = 16;
  SetPending(pending);
  std::string log = Run(201);
  EXPECT_TRUE(HasLine(log, StartLine(0, 0, 0, 0, 16))) << log;
  EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1113}));
  EXPECT_EQ(IndexOf("RECORD_VVR_NetStreamGetInfo"), -1);
  auto toCtl = ToController();
  ASSERT_EQ(toCtl.size(), 2u);
  EXPECT_EQ(RecordOf(toCtl[1]).returnMute, 0);
  EXPECT_EQ(Info().returnMute, 0);
}

TEST_F(ControlTest, StartKeepsTheReturnMuteOfTheRecord) {
  ROADREC_INFO pending = ControllerRecord();
  pending.returnMute = 3;
  SetPending(pending);
  // The pipeline changes the record while it starts; the remembered value wins.
  FakeSetAction("RECORD_VVR_Start", [] { GetRecordInfo()->returnMute = 99; });
  Run(201);
  EXPECT_EQ(Info().returnMute, 3);
  EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1084, 1163}));
}

// A start whose pipeline fails: the error report of the pipeline stands
// alone, nothing says "started".
TEST_F(ControlTest, FailedPipelineStartReportsNoStart) {
  for (int32_t id : {201, 203, 204}) {
    SCOPED_TRACE(id);
    RecordEncoderDeinit();
    FakeReset();
    // Posts left on queue 100 by the round before would spoil the count of one below.
    FreePosts(DrainPosts(100));
    // Set to 1 in each round, otherwise the 0 expected after the failure would prove nothing.
    recordThreadRun.store(1);
    ROADREC_INFO pending = ControllerRecord();
    pending.recordMode = id == 204 ? 1 : 0;
    SetPending(pending);
    FakeSetValue("RECORD_VVR_Start", -1);
    FakeSetAction("RECORD_VVR_Start", [] { RecordErrorReport(-1); });
    Run(id);
    // 1112 comes before the pipeline start and so is sent even when that fails. 1116 comes from
    // the error report, and 1084, 1086 or 1087 must be missing.
    EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1116}));
    EXPECT_TRUE(Sent(7000).empty()) << "no 7009";
    EXPECT_EQ(Info().recordStatus, 0);
    EXPECT_EQ(recordThreadRun.load(), 0);
    auto posts = DrainPosts(100);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].id, 101);
    EXPECT_EQ(posts[0].param1, 1085);
    // Empties queue 1000 for the next round.
    ToController();
  }
}

TEST_F(ControlTest, FailedErrorRestartReportsNoRestart) {
  ROADREC_INFO pending = ControllerRecord();
  pending.returnMute = 16;
  SetPending(pending);
  // This time the fake returns -1 without reporting an error, so no 1116 appears. What counts is
  // that 1113 is missing as well.
  FakeSetValue("RECORD_VVR_Start", -1);
  Run(201);
  EXPECT_EQ(Sent(1000), std::vector<int>{1112});
}

TEST_F(ControlTest, StopReportsWithoutWaiting) {
  Recording();
  std::string log = Run(202);
  EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_STOP(recordMode:0,"
                           "timelapseDrive:0,timelapsePark:0)"))
      << log;
  EXPECT_EQ(IndexOf("sleep "), -1);
  // The report must follow the stop, because it carries the record with status 0.
  EXPECT_LT(IndexOf("RECORD_VVR_Stop"), IndexOf("send 1000,1085,772,"));
  EXPECT_EQ(Sent(1000), std::vector<int>{1085});
  EXPECT_EQ(RecordOf(ToController()[0]).recordStatus, 0);
}

TEST_F(ControlTest, PowerOffStopAsksTheMainLoopToReport) {
  Recording();
  recordThreadRun.store(1);
  std::string log = Run(205);
  EXPECT_TRUE(HasLine(log, "[RECORD] \33[33mrecord recv : RECORD_MSG_ID_ROADREC_ENCODING_POWEROFF_STOP\33[0m"))
      << log;
  // The filter also asks for RECORD_VVR_Stop, so the list proves that the fast stop replaces the
  // normal one. The post asks the main loop to send 1085, as this command sends nothing to the
  // controller itself.
  EXPECT_EQ(Only({"RECORD_VVR_FastStop", "RECORD_VVR_Stop", "post"}),
            (std::vector<std::string>{"RECORD_VVR_FastStop", "post 100,101,1085,0"}));
  EXPECT_TRUE(Sent(1000).empty()) << "the main loop reports";
  EXPECT_TRUE(Sent(7000).empty());
  EXPECT_EQ(recordThreadRun.load(), 0);
}

TEST_F(ControlTest, RestartWaitsAndKeepsTheRecordInForce) {
  Recording();
  // A restart waits until 5 s have passed since the start, in whole seconds: after 1200 ms one
  // second counts as gone, which leaves 4000 ms.
  AdvanceFakeClockMs(1200);
  ROADREC_INFO pending = ControllerRecord();
  pending.driveDuration = 1;
  SetPending(pending);
  std::string log = Run(206);
  EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_RESTART(recordMode:0,"
                           "realParkMode:0,timelapseDrive:0,timelapsePark:0)"))
      << log;
  // Exactly one wait, one stop and one start, with no extra pause between stop and start as the
  // drive and park restarts have.
  EXPECT_EQ(Only({"sleep", "RECORD_VVR_Stop", "RECORD_VVR_Start"}).size(), 3u);
  EXPECT_EQ(IndexOf("sleep 4000"), 0) << testing::PrintToString(Lines());
  EXPECT_LT(IndexOf("RECORD_VVR_Stop"), IndexOf("RECORD_VVR_Start "));
  EXPECT_EQ(IndexOf("RECORD_VVR_SDInit "), -1);
  EXPECT_EQ(Sent(1000), std::vector<int>{1088});
  EXPECT_EQ(Info().driveDuration, 60000) << "206 takes no new record";
  EXPECT_EQ(Info().recordStatus, 1);
}

TEST_F(ControlTest, DriveAndParkRestartTakeTheNewRecordAfterThePause) {
  for (int32_t id : {212, 213}) {
    SCOPED_TRACE(id);
    const int noRear[3] = {0, 0, 0};
    // The default record has no rear camera, so the second round does not begin with the one the
    // first round took over.
    RecordBuildDefaultInfo(noRear, 0);
    Recording();
    // After 3500 ms three whole seconds count, so the wait is 5 - 3 = 2 s.
    AdvanceFakeClockMs(3500);
    ROADREC_INFO pending = ControllerRecord();
    pending.rearNum = 1;
    pending.rearConnect[0] = 1;
    pending.rearResolution[0] = 1280;
    pending.recordMode = id == 213 ? 1 : 0;
    SetPending(pending);
    // The record in force at the stop is the old one.
    FakeSetAction("RECORD_VVR_Stop", [] { FakeRecord("stop-rear", {GetRecordInfo()->rearNum}); });
    std::string log = Run(id);
    const std::string name = id == 212 ? "DRIVE_RESTART" : "PARK_RESTART";
    EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_" + name +
                                 " stop(recordMode:0,realParkMode:0,timelapseDrive:0,timelapsePark:0)"))
        << log;
    EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_" + name + " start(recordMode:" +
                                 std::to_string(pending.recordMode) + ",realParkMode:0,timelapseDrive:0,timelapsePark:0)"))
        << log;
    EXPECT_TRUE(HasLine(log, "[RECORD] rearConnect[0]:1,rearIndex[0]:0,rearResolution[0]:1280"));
    // The order is wait, stop with the old record, pause 1 s, set up the channels from the new
    // record, start. The start line is compared with itself, so here only its place counts; its
    // first argument is checked below.
    EXPECT_EQ(Only({"sleep", "stop-rear", "RECORD_VVR_ChReconfig", "RECORD_VVR_Start"}),
              (std::vector<std::string>{"sleep 2000", "stop-rear 0", "sleep 1000",
                                        "RECORD_VVR_ChReconfig 1,1,0,0,0,0,0,1280,-1,-1",
                                        FakeLine(FakeCallsNamed("RECORD_VVR_Start").at(0))}));
    EXPECT_EQ(FakeCallsNamed("RECORD_VVR_Start").at(0).ints.at(0), id == 213 ? 4 : 1);
    EXPECT_EQ(Sent(1000), std::vector<int>{id == 212 ? 1091 : 1092});
    EXPECT_EQ(Info().rearNum, 1);
    // Stops the recording so that the next round starts from a stopped state.
    RecordStop(1, 0, Info().timelapse);
  }
}

TEST_F(ControlTest, LiveStartReportsEvenAfterACardError) {
  // Card fine, card needing a format, and no card: the live view starts in all three cases, and
  // only the second one logs an error.
  for (int card : {0, 2, -1}) {
    SCOPED_TRACE(card);
    RecordEncoderDeinit();
    FakeReset();
    ROADREC_INFO pending = ControllerRecord();
    pending.recordMode = 1;
    // These values must not reach the start call, where arguments 17 and 18 are 100 and 0 despite
    // the 30 and 1 set here.
    pending.micVolume = 30;
    pending.micMute = 1;
    SetPending(pending);
    FakeSetValue("RECORD_VVR_SDInit", card);
    std::string log = Run(207);
    EXPECT_EQ(Info().driveDuration, 60000) << "the pending record was taken";
    EXPECT_NE(IndexOf("RECORD_VVR_SDInit 4,0,"), -1) << "card kind of the park record";
    auto start = FakeCallsNamed("RECORD_VVR_Start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].ints[0], 64);
    EXPECT_EQ(start[0].ints[17], 100);
    EXPECT_EQ(start[0].ints[18], 0);
    EXPECT_EQ(Sent(1000), std::vector<int>{1093});
    // Live view has its own status, 2, where a recording has 1.
    EXPECT_EQ(Info().recordStatus, 2);
    EXPECT_EQ(HasLine(log, "[RECORD] Live Start Encoder Error. SD2 need format."), card == 2) << log;
    ToController();
  }
  FakeReset();
  Run(208);
  // The whole journal is compared, so a wait before the stop would fail here.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"KillTimer 0", "RECORD_VVR_Stop", Report(1094)}));
  EXPECT_EQ(Info().recordStatus, 0);
}

TEST_F(ControlTest, FailedLiveStartReportsNoLiveView) {
  SetPending(ControllerRecord());
  FakeSetValue("RECORD_VVR_Start", -1);
  FakeSetAction("RECORD_VVR_Start", [] { RecordErrorReport(-1); });
  Run(207);
  // No 1112 here, unlike a failed recording start, because the live start reports no file count.
  EXPECT_EQ(Sent(1000), std::vector<int>{1116});
  EXPECT_EQ(Info().recordStatus, 0);
}

// One mode change: the kind of parking in force decides which function is called, while the report
// depends on the id alone.
struct ModeCase {
  int32_t id;
  int timelapsePark;
  const char* call;
  int report;
};

TEST_F(ControlTest, ParkAndDriveChangesFollowTheParkKind) {
  const ModeCase cases[] = {
      {209, 1, "RecordChangeTimelapseToDrive", 1089},
      {209, 0, "RecordChangeMotionToDrive", 1089},
      {210, 1, "RecordChangeDriveToTimelapse", 1090},
      {210, 0, "RecordChangeDriveToMotion", 1090},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.timelapsePark));
    FakeReset();
    // Edits the record in force directly, since these commands read the parking kind from there
    // and not from the pending record.
    Edit([&](ROADREC_INFO& i) { i.timelapse.timelapsePark = static_cast<uint8_t>(c.timelapsePark); });
    std::string log = Run(c.id);
    EXPECT_EQ(Lines(), (std::vector<std::string>{c.call, Report(c.report)}));
    EXPECT_EQ(CountLines(log, "(timelapseDrive:0,timelapsePark:" + std::to_string(c.timelapsePark) + ")"), 1)
        << log;
  }
}

// An empty call list means that the event is skipped. A null line means that no extra log line is
// checked.
struct HighCase {
  int32_t id;
  int eventStatus;
  int recordMode;
  int timelapsePark;
  std::vector<std::string> calls;
  const char* line;
};

// An event of the same kind that is already running wins and the new one is skipped. One of
// another kind is stopped first, and the new one starts with 1 as second argument, where the
// normal events pass 0. Parking in timelapse adds a stop of its own, so with a motion event
// running there are two stops in a row; parking without timelapse adds none.
TEST_F(ControlTest, HighPriorityEventsStopWhatRunsAndForceTheirOwn) {
  const std::vector<HighCase> cases = {
      {229, 1, 0, 0, {}, "[RECORD] Gsensor Event Skip. Event status is Gsensor."},
      {229, 2, 0, 0, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 1,1"},
       "[RECORD] Stop - Motion Event is not finished. Motion Event is Stopped."},
      {229, 3, 0, 0, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 1,1"},
       "[RECORD] Stop - Manual Event is not finished. Manual Event is Stopped."},
      {229, 0, 0, 0, {"RECORD_VVR_EventFlush", "RecordEventStart 1,1"}, nullptr},
      {229, 0, 1, 1, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 1,1"}, nullptr},
      {229, 2, 1, 1,
       {"RECORD_VVR_EventStop", "RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 1,1"},
       "[RECORD] Stop - Motion Event is not finished. Motion Event is Stopped."},
      {229, 0, 1, 0, {"RECORD_VVR_EventFlush", "RecordEventStart 1,1"}, nullptr},
      {230, 3, 0, 0, {}, "[RECORD] Manual Event Skip. Event status is Manual."},
      {230, 1, 0, 0, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 3,1"},
       "[RECORD] Stop - Gsensor Event is not finished. Gsensor Event is Stopped."},
      {230, 2, 1, 0, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 3,1"},
       "[RECORD] Stop - Motion Event is not finished. Motion Event is Stopped."},
      {230, 0, 1, 1, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 3,1"}, nullptr},
  };
  for (const HighCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.eventStatus) + "/" + std::to_string(c.recordMode) +
                 std::to_string(c.timelapsePark));
    FakeReset();
    Edit([&](ROADREC_INFO& i) {
      i.eventStatus = c.eventStatus;
      i.recordMode = c.recordMode;
      i.timelapse.timelapsePark = static_cast<uint8_t>(c.timelapsePark);
    });
    std::string log = Run(c.id);
    EXPECT_EQ(Lines(), c.calls);
    // The log shows the status found on arrival, before a stop changes it.
    EXPECT_EQ(CountLines(log, std::string("(") + std::to_string(c.eventStatus) + ")"), 1) << log;
    if (c.line) {
      EXPECT_TRUE(HasLine(log, c.line)) << log;
    }
    // A skipped event leaves the status alone. Otherwise the stop has cleared it, and the faked
    // event start does not set a new one.
    EXPECT_EQ(Info().eventStatus, c.calls.empty() ? c.eventStatus : 0);
  }
}

TEST_F(ControlTest, AutoEventCyclesThroughTheEventKinds) {
  const std::vector<std::string> want = {"RecordEventStart 1,0", "RecordEventStart 2,0", "RecordEventStart 3,0",
                                         "RecordSnapshot", "RecordEventStart 1,0", "RecordEventStart 2,0"};
  std::string log;
  // The step count lives on between the runs, so this has to be where it starts from 0. Six runs
  // log the steps 0, 2, 3 and 4 once and step 1 twice: after 4 the count goes back to 1, and step
  // 4 starts the same event as step 0.
  for (size_t n = 0; n < want.size(); ++n) log += Run(243);
  EXPECT_EQ(Lines(), want);
  for (int step = 0; step <= 4; ++step)
    EXPECT_EQ(CountLines(log, "[RECORD] Auto Event(" + std::to_string(step) + ")"), step == 1 ? 2 : 1)
        << log;
  // Two marker lines for each of the six runs.
  EXPECT_EQ(CountLines(log, "[RECORD] ++++++++++++++"), 12);
}

TEST_F(ControlTest, FileRemoveTakesTheRecordAndFreesIt) {
  // Taken before the payload is allocated. The handler owns the payload once Run has it, so the
  // count must be back at this number afterwards.
  long before = bbMemLiveBlocks();
  REMOVE_FILE_INFO record{};
  record.type = 32;
  record.ch = 1;
  strcpy(record.path, "/mnt/mmc/Jpg/J_20240101_101010_FO.jpg");
  void* payload = bbMemAlloc(sizeof record);
  memcpy(payload, &record, sizeof record);
  std::string log = Run(252, 136, payload);
  EXPECT_EQ(bbMemLiveBlocks(), before);
  auto calls = FakeCallsNamed("RECORD_VVR_RecRemove");
  // The type and channel arrive as numbers and the path as text, each from its own field of the
  // record.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ints, (std::vector<int>{32, 1}));
  EXPECT_EQ(calls[0].bytes, record.path);
  EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_FILE_REMOVE:"
                           "/mnt/mmc/Jpg/J_20240101_101010_FO.jpg"))
      << log;
}

TEST_F(ControlTest, FileRemoveRefusesWhatIsNoRecord) {
  long before = bbMemLiveBlocks();
  // No payload; a length of 0 with a payload; a path that fills its field.
  std::string log = Run(252, 136, nullptr);
  // The block is passed on although its length says 0, so the refusal has to free it as well; the
  // block count at the end covers this.
  log += Run(252, 0, bbMemAlloc(136));
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(CountLines(log, "FILE_REMOVE without a record"), 2) << log;
  REMOVE_FILE_INFO full;
  // Fills the path to its last byte, with no closing zero. Type and channel are set afterwards
  // because the fill covers them too.
  memset(&full, 'a', sizeof full);
  full.type = 1;
  full.ch = 1;
  void* payload = bbMemAlloc(sizeof full);
  memcpy(payload, &full, sizeof full);
  Run(252, 136, payload);
  auto calls = FakeCallsNamed("RECORD_VVR_RecRemove");
  ASSERT_EQ(calls.size(), 1u);
  // The path field is 136 - 8 = 128 bytes long, so 127 characters are kept and the last place goes
  // to the closing zero.
  EXPECT_EQ(calls[0].bytes, std::string(127, 'a'));
  // A short record is taken as far as it goes.
  FakeReset();
  // Eight bytes hold the type and the channel alone. The path must then come out empty and not
  // from memory behind the block.
  void* shortOne = bbMemAlloc(8);
  int32_t head[2] = {4, 2};
  memcpy(shortOne, head, sizeof head);
  Run(252, 8, shortOne);
  calls = FakeCallsNamed("RECORD_VVR_RecRemove");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ints, (std::vector<int>{4, 2}));
  EXPECT_EQ(calls[0].bytes, "");
  EXPECT_EQ(bbMemLiveBlocks(), before);
}

TEST_F(ControlTest, UnhandledIdsAreLoggedAndDropped) {
  long before = bbMemLiveBlocks();
  // 223, 224 and 236 lie inside the range of record messages but have no handler. The others lie
  // outside it, among them 4001, which means something only on the controller's side.
  for (int32_t id : {223, 224, 236, 200, 256, 0, -1, 101, 4001}) {
    SCOPED_TRACE(id);
    FakeReset();
    std::string log = Run(id, 16, bbMemAlloc(16));
    EXPECT_TRUE(HasLine(log, "[RECORD] Ui msg : Unknown msg : " + std::to_string(id))) << log;
    EXPECT_TRUE(Lines().empty());
  }
  EXPECT_EQ(bbMemLiveBlocks(), before) << "a stray payload is freed";
}

// The edit prepares the record in force, the call list must match the whole journal, and a null
// line leaves the log unchecked.
struct SimpleCase {
  int32_t id;
  std::function<void(ROADREC_INFO&)> before;
  std::vector<std::string> calls;
  const char* line;
};

// What the other record messages call, with the record they find.
TEST_F(ControlTest, OtherRecordMessages) {
  auto none = [](ROADREC_INFO&) {};
  auto parkTimelapse = [](ROADREC_INFO& i) {
    i.recordMode = 1;
    i.timelapse.timelapsePark = 1;
  };
  auto park = [](ROADREC_INFO& i) { i.recordMode = 1; };
  auto event = [](ROADREC_INFO& i) { i.eventStatus = 3; };
  auto recording = [](ROADREC_INFO& i) { i.recordStatus = 1; };
  // Many ids appear twice to show their condition. 211 saves only when parked in timelapse, 232
  // stops only a running event, 233 acts only in park mode, and 237 needs a running recording. 225
  // and 226 stop the timelapse before their event, but 227 does not, even when parked in
  // timelapse. An empty list stands for a message that calls nothing in the pipeline.
  const std::vector<SimpleCase> cases = {
      {211, parkTimelapse, {"RECORD_VVR_TimelapseSaveStart"}, "(timelapseDrive:0,timelapsePark:1)"},
      {211, none, {}, "(timelapseDrive:0,timelapsePark:0)"},
      {214, none, {"RECORD_VVR_ClockChange 1"}, "record msg : RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_UP"},
      {215, none, {"RECORD_VVR_ClockChange 0"}, nullptr},
      {216, none, {"RECORD_VVR_SetParkTimelapseLoopRecord 0"}, "[RECORD] RecordSetParkTimelapseLoopRecord : DISABLE"},
      {217, none, {"RECORD_VVR_Drive_Stop"}, nullptr},
      {218, none, {"RECORD_VVR_Drive_Start"}, nullptr},
      {219, none, {}, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_MOTION_RECORD_TO_READY"},
      {220, none, {}, nullptr},
      {221, none, {}, nullptr},
      {222, none, {}, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_READY_TO_RECORD"},
      {225, none, {"RECORD_VVR_EventFlush", "RecordEventStart 1,0"}, nullptr},
      {225, parkTimelapse, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 1,0"}, nullptr},
      {225, park, {"RECORD_VVR_EventFlush", "RecordEventStart 1,0"}, nullptr},
      {226, parkTimelapse, {"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush", "RecordEventStart 3,0"}, nullptr},
      {226, none, {"RECORD_VVR_EventFlush", "RecordEventStart 3,0"}, nullptr},
      {227, parkTimelapse, {"RECORD_VVR_EventFlush", "RecordEventStart 2,0"}, nullptr},
      {228, none, {"RecordSnapshot"}, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_SNAPSHOT"},
      {231, none, {"RecordTimelapseNextFile"}, nullptr},
      {232, event, {"RECORD_VVR_EventStop"}, nullptr},
      {232, none, {}, nullptr},
      {233, park, {"RECORD_VVR_RecParkEvtTypeIsAI"}, nullptr},
      {233, none, {}, nullptr},
      {237, recording, {"RECORD_VVR_Live_Display_Stop 1"}, nullptr},
      {238, recording, {"RECORD_VVR_Live_Display_Stop 0"}, nullptr},
      {237, none, {}, "[RECORD] LiveDisplayStop Error. Recording status is not record.(status:0)"},
      {240, none, {}, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_PREVIEW_ON"},
      {241, none, {}, nullptr},
      {245, none, {"RecordSetAdasScale 245"}, nullptr},
      {246, none, {"RecordSetAdasScale 246"}, nullptr},
      {247, none, {"RecordSetAdasStartStop 247"}, nullptr},
      {248, none, {"RecordSetAdasStartStop 248"}, nullptr},
      {249, none, {"RecordSetAdasStartStop 249"}, nullptr},
      {250, none, {"RecordSetAdasStartStop 250"}, nullptr},
      {251, none, {"RecordSetAdasStartStop 251"}, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_ADAS_STOP"},
      {253, none, {Report(1008)}, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_SD_INDEX_FULL"},
      {255, none, {"RECORD_NET_StreamReset"}, nullptr},
  };
  for (const SimpleCase& c : cases) {
    SCOPED_TRACE(c.id);
    const int noRear[3] = {0, 0, 0};
    // Edits stay in the record from one case to the next, so each case starts again from the
    // default record.
    RecordBuildDefaultInfo(noRear, 0);
    Edit(c.before);
    // Comes after the setup, so the journal holds only what the message itself causes.
    FakeReset();
    std::string log = Run(c.id);
    EXPECT_EQ(Lines(), c.calls);
    if (c.line) {
      EXPECT_EQ(CountLines(log, c.line), 1) << log;
    }
  }
}

TEST_F(ControlTest, ReadyChangesSetTheirStatus) {
  Edit([](ROADREC_INFO& i) {
    i.recordMode = 1;
    i.eventStatus = 2;
    i.snapshotStatus = 4;
  });
  Run(217);
  ROADREC_INFO i = Info();
  EXPECT_EQ(i.recordMode, 0);
  EXPECT_EQ(i.snapshotStatus, 0);
  EXPECT_EQ(i.recordStatus, 1);
  // The 2 that is left here is also what the next part needs: 218 must clear the event, and the
  // second edit does not set it again.
  EXPECT_EQ(i.eventStatus, 2) << "217 leaves the event";
  Edit([](ROADREC_INFO& x) {
    x.recordMode = 1;
    x.snapshotStatus = 4;
  });
  Run(218);
  i = Info();
  EXPECT_EQ(i.recordMode, 0);
  EXPECT_EQ(i.eventStatus, 0);
  EXPECT_EQ(i.snapshotStatus, 0);
  EXPECT_EQ(i.recordStatus, 1);
  // Sets an event again because 218 has just cleared it, so that the 0 after 232 really comes from
  // 232.
  Edit([](ROADREC_INFO& x) { x.eventStatus = 1; });
  Run(232);
  EXPECT_EQ(Info().eventStatus, 0);
}

TEST_F(ControlTest, PictureInPictureAndAudioComeFromThePendingRecord) {
  ROADREC_INFO pending = ControllerRecord();
  pending.pip.pipType = 3;
  pending.pip.pipPosition = 2;
  pending.pip.front = PIP_RECT{1, 2, 3, 4, 5, 6, 7, 8, 9};
  pending.pip.rear[2] = PIP_RECT{9, 8, 7, 6, 5, 4, 3, 2, 1};
  pending.micVolume = 42;
  pending.micMute = 1;
  // A marker: if a picture message took over the whole pending record instead of its own part,
  // this 5 would show up in the record in force.
  pending.driveDuration = 5;
  SetPending(pending);
  Edit([](ROADREC_INFO& i) { i.recordStatus = 1; });
  for (int32_t id : {234, 235}) {
    FakeReset();
    std::string log = Run(id);
    EXPECT_EQ(CountLines(log, "(pipType:3,pipPosition:2)"), 1) << log;
    EXPECT_EQ(Lines(), std::vector<std::string>{"RECORD_VVR_SetDisplay 1"});
  }
  ROADREC_INFO i = Info();
  // Compares the whole picture block at once, so the rectangles are covered along with type and
  // position.
  EXPECT_EQ(memcmp(&i.pip, &pending.pip, sizeof i.pip), 0);
  EXPECT_NE(i.driveDuration, 5) << "only the picture fields";
  FakeReset();
  std::string log = Run(239);
  EXPECT_EQ(CountLines(log, "(volume:42,mute:1)"), 1) << log;
  // Volume and mute travel in one number, with mute in bit 8. The shift binds tighter than the or,
  // so this is 42 + 256 = 298.
  EXPECT_EQ(Lines(), std::vector<std::string>{"RECORD_VVR_SetAudioEncoder " + std::to_string(42 | 1 << 8)});
  EXPECT_EQ(Info().micVolume, 42);
  EXPECT_EQ(Info().micMute, 1);
}

TEST_F(ControlTest, LiveChannelChangeTakesTheStreamCopy) {
  StreamInfo stream{};
  // The channel comes from the stream information set beforehand, as the message itself has no
  // payload.
  stream.video = 2;
  RecordSetStreamInfo(stream);
  std::string log = Run(254);
  EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_WIFI_LIVE_CHANGE ch(2)")) << log;
  EXPECT_EQ(Lines(), std::vector<std::string>{"RECORD_VVR_SetLiveChannel 2"});
}

TEST_F(ControlTest, AutoStartStopAndDriveParkPostTheirCommands) {
  Edit([](ROADREC_INFO& i) {
    i.recordMode = 1;
    i.driveDuration = 4321;
  });
  // With no recording running, 242 posts a start. It first copies the record in force to the
  // pending one with record mode 0, so the start takes these settings but drives, while the mode
  // in force stays 1.
  std::string log = Run(242);
  ROADREC_INFO pending;
  RecordCopyPendingInfo(&pending);
  EXPECT_EQ(pending.recordMode, 0);
  EXPECT_EQ(pending.driveDuration, 4321);
  EXPECT_EQ(CountLines(log, "[RECORD] +++++++++++++++"), 2);
  EXPECT_TRUE(HasLine(log, "[RECORD] Auto Start/Stop"));
  // Now a recording counts as running, so the same message posts the stop, 202.
  Edit([](ROADREC_INFO& i) { i.recordStatus = 1; });
  Run(242);
  // The mode is still 1 here, so the first 244 posts the change to drive, 209. After the edit to 0
  // the second one posts the change to park, 210.
  Run(244);
  Edit([](ROADREC_INFO& i) { i.recordMode = 0; });
  log = Run(244);
  EXPECT_TRUE(HasLine(log, "[RECORD] Auto Drive/Park"));
  EXPECT_EQ(Only({"post"}), (std::vector<std::string>{"post 200,201,0,0", "post 200,202,0,0", "post 200,209,0,0",
                                                      "post 200,210,0,0"}));
  // The posts were only checked through the journal, so they are taken off the queue and freed
  // here.
  FreePosts(DrainPosts(200));
}

TEST_F(ControlTest, NameLinesOfTheCommands) {
  // 201-213 at level 0, the others at 1.
  SetRecordLevel(0);
  Edit([](ROADREC_INFO& i) { i.recordStatus = 0; });
  // At level 0 the name of 208 is logged, while 214 and 231 stay silent. The second half runs
  // those two again at level 1, where each name appears once.
  std::string log = Run(208) + Run(214) + Run(231);
  EXPECT_TRUE(HasLine(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_LIVE_STOP")) << log;
  EXPECT_EQ(CountLines(log, "CLOCK_UP"), 0);
  EXPECT_EQ(CountLines(log, "TIMELAPSE_NEXT_FILE"), 0);
  SetRecordLevel(1);
  log = Run(214) + Run(231);
  EXPECT_EQ(CountLines(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_CLOCK_UP"), 1);
  EXPECT_EQ(CountLines(log, "[RECORD] record msg : RECORD_MSG_ID_ROADREC_ENCODING_TIMELAPSE_NEXT_FILE"), 1);
}

}  // namespace
