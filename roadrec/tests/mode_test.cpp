// The mode and event layer: drive/park changes, the event state machine with
// its file-closed reports, snapshots, time-lapse segments, the motion report,
// the ADAS controls and the queries, over a fake pipeline; the record thread
// is the real one.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "board/board.h"
#include "board/board_clock.h"
#include "common/ipc_ids.h"
#include "control_fixture.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_mode.h"
#include "roadrec/record_msg.h"

namespace {

// Table-driven tests that put the shared recorder state into a chosen shape, call one control
// function, and compare its result with the state left behind, the messages to the controller and
// the ordered calls on the fake pipeline. State() writes the status fields and then clears the
// fake's call list, so it has to come before the call under test; Logged() and Pipeline() gather
// what that call printed and did. Most tests call the function directly, while those using Run()
// go through the record thread, which adds steps of its own. motionReportTime lies outside
// ROADREC_INFO, so tests that depend on it set it themselves.
class RecordModeTest : public ControlTest {
 protected:
  // roadrecInfo with these status fields.
  void State(int recordStatus, int recordMode, int timelapsePark, int eventStatus, int snapshotStatus = 0) {
    // Fields not named here keep what an earlier case gave them, so a test that needs image
    // settings, the drive time-lapse flag or the off reason sets them in its own Edit after this
    // call.
    Edit([&](ROADREC_INFO& i) {
      i.recordStatus = recordStatus;
      i.recordMode = recordMode;
      i.timelapse.timelapsePark = static_cast<uint8_t>(timelapsePark);
      i.eventStatus = eventStatus;
      i.snapshotStatus = snapshotStatus;
    });
    // Drops the calls recorded so far. The tests compare whole lists, so a line left over from the
    // previous case would fail the next one.
    FakeReset();
  }
  // Runs f with the log captured; the log.
  template <class F>
  static std::string Logged(F f) {
    Capture out;
    f();
    return out.Take();
  }
  // Keeps the lines that start with the prefix, in call order. The fake's list also holds posted
  // messages and reports, which this filters out so that a test can compare the pipeline calls
  // alone; tests that care about the order between reports and calls use Lines() or IndexOf()
  // instead.
  static std::vector<std::string> Pipeline(const std::string& prefix = "RECORD_VVR_") {
    std::vector<std::string> lines;
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) lines.push_back(l);
    return lines;
  }
};

// Takes exactly size bytes and does not stop at a terminator, so a message that counted a trailing
// zero in its size would compare unequal to the plain name.
std::string Text(const IPC_MESSAGE& m) {
  return std::string(reinterpret_cast<const char*>(m.data), static_cast<size_t>(m.size));
}

// ---- Mode changes ----

struct DriveParkCase {
  const char* name;
  int (*change)(void);
  const char* pipeline;
  // The argument expected in RECORD_VVR_SetBitrate: 1 for the changes into park, 0 for those back
  // to drive.
  int bitrate;
  // The mode expected afterwards. The test starts from 1 - recordMode, so a change that failed to
  // write the mode is noticed.
  int recordMode;
};

TEST_F(RecordModeTest, DriveParkChangesResetMotionTimeThenImageThenBitRates) {
  const DriveParkCase cases[] = {
      {"DriveToMotion", RecordChangeDriveToMotion, "RECORD_VVR_DriveToMotion", 1, 1},
      {"DriveToTimelapse", RecordChangeDriveToTimelapse, "RECORD_VVR_DriveToTimelapse", 1, 1},
      {"DriveToTimelapseNoSave", RecordChangeDriveToTimelapseNoSave, "RECORD_VVR_DriveToTimelapseNoSave", 1, 1},
      {"MotionToDrive", RecordChangeMotionToDrive, "RECORD_VVR_MotionToDrive", 0, 0},
      {"TimelapseToDrive", RecordChangeTimelapseToDrive, "RECORD_VVR_TimelapseToDrive", 0, 0},
  };
  for (const DriveParkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with values that differ from the expected ones: status 2 must become 1, event 2 and
    // snapshot 4 must become 0.
    State(2, 1 - c.recordMode, 0, 2, 4);
    // Three different values, so that a swapped pair shows up. They are packed one per byte with
    // night vision lowest: 1 + (2 << 8) + (3 << 16) = 0x030201, the argument expected below.
    Edit([](ROADREC_INFO& i) {
      i.nightVision = 1;
      i.parkIR = 2;
      i.frontWDR = 3;
    });
    motionReportTime.store(1234);
    // Stays -1 if the pipeline call is not made, so the check for 0 proves both that the call
    // happened and that the time was cleared before it.
    int timeAtCall = -1;
    // Runs inside the fake call, which is the one moment at which the order of the time reset and
    // the mode change can be seen.
    FakeSetAction(c.pipeline, [&timeAtCall] { timeAtCall = motionReportTime.load(); });
    EXPECT_EQ(c.change(), 1);
    EXPECT_EQ(timeAtCall, 0);
    // The whole list in order: the image settings travel with the mode change, and the bit rate is
    // set after it.
    EXPECT_EQ(Pipeline(), (std::vector<std::string>{std::string(c.pipeline) + " " + std::to_string(0x030201),
                                                    "RECORD_VVR_SetBitrate " + std::to_string(c.bitrate)}));
    ROADREC_INFO info = Info();
    EXPECT_EQ(info.recordMode, c.recordMode);
    EXPECT_EQ(info.eventStatus, 0);
    EXPECT_EQ(info.snapshotStatus, 0);
    EXPECT_EQ(info.recordStatus, 1);
    // The action holds a reference to timeAtCall, which ends with this pass of the loop, so it is
    // removed here.
    FakeSetAction(c.pipeline, nullptr);
  }
}

struct ReadyCase {
  const char* name;
  int (*change)(void);
  const char* pipeline;
  int recordMode;
  // The record-to-ready change in drive is the one row that keeps an open event status; the other
  // five clear it.
  int eventStatus;  // after a change from 3
};

TEST_F(RecordModeTest, RecordReadyChangesLeaveMotionTimeAndBitRates) {
  const ReadyCase cases[] = {
      {"DriveRecordToReady", RecordChangeDriveRecordToReady, "RECORD_VVR_Drive_Stop", 0, 3},
      {"DriveReadyToRecord", RecordChangeDriveReadyToRecord, "RECORD_VVR_Drive_Start", 0, 0},
      {"MotionRecordToReady", RecordChangeMotionRecordToReady, "RECORD_VVR_Motion_Stop", 1, 0},
      {"MotionReadyToRecord", RecordChangeMotionReadyToRecord, "RECORD_VVR_Motion_Start", 1, 0},
      {"TimelapseRecordToReady", RecordChangeTimelapseRecordToReady, "RECORD_VVR_Timelapse_Stop", 1, 0},
      {"TimelapseReadyToRecord", RecordChangeTimelapseReadyToRecord, "RECORD_VVR_Timelapse_Start", 1, 0},
  };
  for (const ReadyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode starts as the opposite of the expected one even for changes that stay within a
    // mode, which shows that the function writes the mode and does not rely on finding it right.
    State(2, 1 - c.recordMode, 0, 3, 4);
    motionReportTime.store(99);
    EXPECT_EQ(c.change(), 1);
    // Comparing the full list also proves that no bit rate call was made.
    EXPECT_EQ(Pipeline(), (std::vector<std::string>{c.pipeline}));
    EXPECT_EQ(motionReportTime.load(), 99);
    ROADREC_INFO info = Info();
    EXPECT_EQ(info.recordMode, c.recordMode);
    EXPECT_EQ(info.eventStatus, c.eventStatus);
    EXPECT_EQ(info.snapshotStatus, 0);
    EXPECT_EQ(info.recordStatus, 1);
  }
  // Starting the time-lapse save is a step taken while still in drive: the pipeline is told, but
  // the mode stays 0.
  State(1, 0, 1, 0);
  EXPECT_EQ(RecordChangeDriveToTimelapseSaveStart(), 1);
  EXPECT_EQ(Pipeline(), (std::vector<std::string>{"RECORD_VVR_TimelapseSaveStart"}));
  EXPECT_EQ(Info().recordMode, 0);
}

// Sends the request as a message, so the thread picks the change function and reports when it is
// done. With timelapsePark 0 the choice is motion park, and the report carries the state after the
// change, hence recordMode 1.
TEST_F(RecordModeTest, DriveToParkThroughTheRecordThreadReportsThePark) {
  Recording(0, 0);
  Run(RECORD_MSG_ID_ROADREC_ENCODING_DRIVE_TO_PARK);
  std::vector<IPC_MESSAGE> sent = ToController();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_TO_PARK_DONE);
  EXPECT_EQ(RecordOf(sent[0]).recordMode, 1);
  EXPECT_EQ(Pipeline(), (std::vector<std::string>{"RECORD_VVR_DriveToMotion 0", "RECORD_VVR_SetBitrate 1"}));
}

// ---- Event start ----

struct StartCase {
  const char* what;
  int recordStatus, recordMode, timelapsePark, eventStatus;
  // kind is 1 for the G-sensor, 2 for motion and 3 for manual. force overrides a busy event status
  // but not the checks on recording, mode or kind: forced motion in time-lapse park and the forced
  // unknown kind 5 are still refused.
  int kind, force;
  int pipelineResult;
  int result;
  // In the refused rows this equals the starting eventStatus, since a refusal must not touch a
  // running event.
  int statusAfter;
  int report;      // 0: none
  // The pipeline's kind is not the same number as the event kind: an impact is 1 in drive but 8 in
  // park, while motion stays 2 and manual stays 3.
  int vvrKind;     // 0: no pipeline call
  // Null where the log is not checked.
  const char* line;
};

TEST_F(RecordModeTest, EventStartRefusesOrStartsByKindModeAndStatus) {
  const StartCase cases[] = {
      {"not recording", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
       "Event 1 Start Error. Recording status is not record.(status:0)"},
      {"live view", 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, "Event 3 Start Error. Recording status is not record.(status:2)"},
      {"gsensor drive", 1, 0, 0, 0, 1, 0, 0, 1, 1, 1095, 1, "Event Start - Gsensor"},
      {"gsensor park", 1, 1, 0, 0, 1, 0, 0, 1, 1, 1095, 8, "Event End"},
      {"gsensor time-lapse park", 1, 1, 1, 0, 1, 0, 0, 1, 1, 1095, 8, nullptr},
      {"gsensor busy", 1, 0, 0, 3, 1, 0, 0, 0, 3, 0, 0, "Event Gsensor Start Error.(status:3)"},
      {"gsensor forced", 1, 0, 0, 2, 1, 1, 0, 1, 1, 1095, 1, nullptr},
      {"motion drive", 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
       "Event Motion Start Error. Recording status is not park. (mode:0)"},
      {"motion time-lapse", 1, 1, 1, 0, 2, 1, 0, 0, 0, 0, 0,
       "Event Motion Start Error. Timelapse don't support motion(1)."},
      {"motion park", 1, 1, 0, 0, 2, 0, 0, 1, 2, 1100, 2, "Event Start - Motion"},
      {"motion busy", 1, 1, 0, 1, 2, 0, 0, 0, 1, 0, 0, "Event Motion Start Error.(status:1)"},
      {"motion forced", 1, 1, 0, 3, 2, 1, 0, 1, 2, 1100, 2, nullptr},
      {"manual", 1, 0, 0, 0, 3, 0, 0, 1, 3, 1097, 3, "Event Start - Manual"},
      {"manual park", 1, 1, 0, 0, 3, 0, 0, 1, 3, 1097, 3, nullptr},
      {"manual busy", 1, 0, 0, 1, 3, 0, 0, 0, 1, 0, 0, "Event Manual Start Error.(status:1)"},
      {"manual forced", 1, 0, 0, 1, 3, 1, 0, 1, 3, 1097, 3, nullptr},
      {"unknown kind", 1, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0, "Event Start Error - 5"},
      {"pipeline fails", 1, 0, 0, 0, 1, 0, -1, 0, 1, 1095, 1, "Event End - Fail"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    State(c.recordStatus, c.recordMode, c.timelapsePark, c.eventStatus);
    // Set for each row, because the last row makes the pipeline fail with -1. That row returns 0,
    // yet the status is 1 and the report is out, as both come before the pipeline call.
    FakeSetValue("RECORD_VVR_EventStart", c.pipelineResult);
    // No row expects -9, so a result that was not assigned cannot pass by chance.
    int result = -9;
    std::string log = Logged([&] { result = RecordEventStart(c.kind, c.force); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Info().eventStatus, c.statusAfter);
    if (c.line) {
      EXPECT_TRUE(HasLine(log, std::string("[RECORD] ") + c.line)) << log;
    }
    std::vector<IPC_MESSAGE> sent = ToController();
    // A refused start leaves no trace outside the log: neither a message nor a pipeline call.
    if (c.report == 0) {
      EXPECT_TRUE(sent.empty());
      EXPECT_TRUE(Pipeline().empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, c.report);
    EXPECT_EQ(RecordOf(sent[0]).eventStatus, c.statusAfter);
    EXPECT_EQ(Pipeline(), (std::vector<std::string>{"RECORD_VVR_EventStart " + std::to_string(c.vvrKind)}));
    // The started report goes out before the pipeline's event starts.
    EXPECT_LT(IndexOf(Report(c.report)), IndexOf("RECORD_VVR_EventStart "));
  }
}

// Called directly in the table above, RecordEventStart makes just the EventStart 8 call in the
// same state. The stop and flush that close the running time-lapse segment come from the thread's
// handling of the message, and they have to come before the new event.
TEST_F(RecordModeTest, ImpactInTimelapseParkEndsTheSegmentAndStartsAParkEvent) {
  State(1, 1, 1, 0);
  Run(RECORD_MSG_ID_ROADREC_ENCODING_GSENSOR);
  EXPECT_EQ(Pipeline(), (std::vector<std::string>{"RECORD_VVR_EventStop", "RECORD_VVR_EventFlush",
                                                  "RECORD_VVR_EventStart 8"}));
  EXPECT_EQ(Sent(1000), (std::vector<int>{IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STARTED}));
  EXPECT_EQ(Info().eventStatus, 1);
}

// ---- File closes ----

struct CloseCase {
  // closeKind is the pipeline's number for the kind of file: 2 and 32 belong to G-sensor events, 4
  // to motion or time-lapse, 8 to user events and 16 to a jpeg.
  int closeKind, channel;
  // A close ends an event when the two match, as kind 2 does with status 1. Kind 2 with status 3
  // is logged, sends no report and leaves the status at 3. For kind 4, timelapsePark decides
  // first: with 1 it reports 1104 and the event status 2 stays, with 0 it reports 1101 and clears
  // it.
  int eventStatus, timelapsePark, snapshotStatus;
  int report;  // then 1118; 0: no report
  int eventAfter, snapshotAfter;
  const char* line;
};

TEST_F(RecordModeTest, FileClosesEndTheMatchingStateAndReportTheName) {
  const CloseCase cases[] = {
      {0, 1, 1, 0, 0, 0, 1, 0, "Invalid File Close(1)"},
      {1, 1, 2, 0, 4, 1115, 2, 4, "Infinite File Close(1)"},
      {2, 1, 1, 0, 0, 1096, 0, 0, "GSensor Event File Close(1, status:1)"},
      {2, 1, 3, 0, 0, 0, 3, 0,
       ">>>>> GSensor Event is finished. but event status is not gsensor. What?(status:3) <<<<<"},
      {4, 1, 2, 1, 0, 1104, 2, 0, "TimeLapse File Close(1)"},
      {4, 1, 2, 0, 0, 1101, 0, 0, "Motion Event File Close(1, status:2)"},
      {4, 1, 0, 0, 0, 0, 0, 0,
       ">>>>> Motion Event is finished. but event status is not motion. What?(status:0) <<<<<"},
      {8, 1, 3, 0, 0, 1098, 0, 0, "User Event File Close(1, status:3)"},
      {8, 1, 1, 0, 0, 0, 1, 0, ">>>>> User Event is finished. but event status is not user. What?(status:1) <<<<<"},
      {16, 1, 0, 0, 4, 1103, 0, 0, "User Jpeg File Close(16, channel:1, status:0, snap:4)"},
      {16, 2, 0, 0, 4, 0, 0, 4, ">>>>> Rear Cam[2] User Jpeg is finished"},
      {16, 1, 0, 0, 0, 0, 0, 0,
       ">>>>> User Jpeg is finished. but jpeg status is not jpeg. What?(status:0). Check 2Ch. <<<<<"},
      {32, 1, 1, 0, 0, 1096, 0, 0, "Park GSensor Event File Close(1, status:1)"},
      {32, 1, 2, 0, 0, 0, 2, 0,
       ">>>>> Park GSensor Event is finished. but event status is not gsensor. What?(status:2) <<<<<"},
      {64, 1, 1, 0, 4, 0, 1, 4, nullptr},
      {-1, 1, 2, 0, 0, 0, 2, 0, nullptr},
  };
  // The same name serves every row, the jpeg ones included, so the report must follow from
  // closeKind and not from the extension.
  const char kName[] = "/mnt/mmc/Event/20240102_030405_E_FO_1.avi";
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.closeKind) + "/" + std::to_string(c.channel) + "/" + std::to_string(c.eventStatus));
    State(1, 1, c.timelapsePark, c.eventStatus, c.snapshotStatus);
    int result = 0;
    std::string log = Logged([&] { result = RecordEventStop(c.closeKind, c.channel, kName); });
    // The result is 1 for unknown and mismatched kinds too, so a caller cannot tell from it
    // whether a report was sent.
    EXPECT_EQ(result, 1);
    if (c.line) {
      EXPECT_TRUE(HasLine(log, std::string("[RECORD] ") + c.line)) << log;
    }
    std::vector<IPC_MESSAGE> sent = ToController();
    ROADREC_INFO info = Info();
    EXPECT_EQ(info.eventStatus, c.eventAfter);
    EXPECT_EQ(info.snapshotStatus, c.snapshotAfter);
    if (c.report == 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // The close report with the file name goes first, then the update with the full state. The
    // update is built after the status change, so it already shows eventAfter.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, c.report);
    EXPECT_EQ(Text(sent[0]), kName);
    EXPECT_EQ(sent[1].id, IPC_MSG_ID_ROADCTL_ENCODING_UPDATE);
    EXPECT_EQ(RecordOf(sent[1]).eventStatus, c.eventAfter);
  }
}

// ---- Snapshots ----

struct SnapshotCase {
  int recordStatus, eventStatus;
  int captureResult;
  int result;
  // The kind passed to the capture: 1 while a G-sensor event runs, otherwise 3.
  int captureKind;  // 0: no capture
  // Stays 4 after a good capture, because the snapshot ends when its file closes. A failed capture
  // will have no file to close, so the status goes back to 0 at once, though the function still
  // returns 1.
  int snapshotAfter;
  const char* line;
};

TEST_F(RecordModeTest, SnapshotReportsAroundTheCapture) {
  const SnapshotCase cases[] = {
      {0, 0, 0, 0, 0, 0, "Snapshot Start Error. Recording status is not record.(status:0)"},
      {1, 0, 0, 1, 3, 4, "Snapshot - End"},
      {1, 1, 0, 1, 1, 4, nullptr},
      {1, 2, 0, 1, 3, 4, nullptr},  // during motion: a motion capture would get no file
      {1, 0, -1, 1, 3, 0, "Snapshot - RECORD_VVR_Jpeg_Capture(-1) Error"},
  };
  for (const SnapshotCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.recordStatus) + "/" + std::to_string(c.eventStatus) + "/" +
                 std::to_string(c.captureResult));
    State(c.recordStatus, 0, 0, c.eventStatus);
    FakeSetValue("RECORD_VVR_Jpeg_Capture", c.captureResult);
    int snapshotAtCapture = -1;
    // Reads the status from inside the capture call. It must already be open there, so that a file
    // closing straight away finds a snapshot to end.
    FakeSetAction("RECORD_VVR_Jpeg_Capture", [&] { snapshotAtCapture = RecordSnapshotStatusNow(); });
    int result = -9;
    std::string log = Logged([&] { result = RecordSnapshot(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Info().snapshotStatus, c.snapshotAfter);
    if (c.line) {
      EXPECT_TRUE(HasLine(log, std::string("[RECORD] ") + c.line)) << log;
    }
    // Checks Lines() and not Pipeline(), so a stray report would fail this as well.
    if (c.captureKind == 0) {
      EXPECT_TRUE(Lines().empty());
      continue;
    }
    EXPECT_EQ(snapshotAtCapture, kSnapshotOpen);
    // The stopped report 1103 follows the capture even when that failed, so a started report 1102
    // is not left unanswered.
    EXPECT_EQ(Lines(), (std::vector<std::string>{Report(1102), "RECORD_VVR_Jpeg_Capture " +
                                                                   std::to_string(c.captureKind),
                                                 Report(1103)}));
  }
}

TEST_F(RecordModeTest, SnapshotEndsWhenTheFrontJpegCloses) {
  State(1, 0, 0, 0);
  RecordSnapshot();
  // Takes the messages sent by the snapshot itself out of the queue, so that the reads below see
  // just what the file closes send.
  ToController();
  // Channel 2 is the rear camera. Its jpeg must not end the snapshot, whichever of the two files
  // closes first.
  RecordEventStop(kCloseKindJpeg, 2, "/mnt/mmc/Manual/20240102_030405_M_RO_1.jpg");
  EXPECT_TRUE(ToController().empty());
  EXPECT_EQ(RecordSnapshotStatusNow(), kSnapshotOpen);
  RecordEventStop(kCloseKindJpeg, 1, "/mnt/mmc/Manual/20240102_030405_M_FO_1.jpg");
  std::vector<IPC_MESSAGE> sent = ToController();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].id, IPC_MSG_ID_ROADCTL_ENCODING_SNAPSHOT_STOPPED);
  EXPECT_EQ(Text(sent[0]), "/mnt/mmc/Manual/20240102_030405_M_FO_1.jpg");
  EXPECT_EQ(RecordSnapshotStatusNow(), 0);
}

// ---- Time-lapse segments ----

struct NextFileCase {
  // The checks run in this order, status, then mode, then timelapsePark, and each refused row
  // fails exactly one of them.
  int recordStatus, recordMode, timelapsePark;
  int result;
  const char* line;
};

TEST_F(RecordModeTest, TimelapseNextFileOnlyInTimelapsePark) {
  const NextFileCase cases[] = {
      {0, 1, 1, 0, "Timelapse Next File Error. Recording status is not record.(status:0)"},
      {1, 0, 1, 0, "Timelapse Next File Error. Recording status is not park. (mode:0)"},
      {1, 1, 0, 0, "Timelapse Next File Error. Recording mote is not timelapse. (timelapsePark:0)"},
      {1, 1, 1, 1, "Timelapse Next File"},
  };
  for (const NextFileCase& c : cases) {
    SCOPED_TRACE(c.line);
    State(c.recordStatus, c.recordMode, c.timelapsePark, 0);
    int result = -9;
    std::string log = Logged([&] { result = RecordTimelapseNextFile(); });
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(HasLine(log, std::string("[RECORD] ") + c.line)) << log;
    // The next segment is opened with an event start of kind 2, the number that motion uses
    // outside time-lapse.
    EXPECT_EQ(Lines(), c.result ? std::vector<std::string>{"RECORD_VVR_EventStart 2"} : std::vector<std::string>{});
  }
  FakeReset();
  // The request form posts one message and makes no pipeline call, leaving the work to whoever
  // reads the queue.
  EXPECT_EQ(RecordRequestTimelapseNextFile(), 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"post 200,231,0,0"}));
}

// ---- Motion ----

TEST_F(RecordModeTest, MotionIsReportedOncePerSecondAndTheTimeResetsWhenTheClockGoesBack) {
  State(1, 1, 0, 0);
  motionReportTime.store(0);
  // Reads the board clock, which carries the offset written further down, and not the host's
  // clock.
  auto seconds = [] {
    struct timespec ts;
    BoardClockNow(&ts);
    return ts.tv_sec;
  };
  // Two detections inside one second give one report (tried again when the
  // second turned between them).
  std::string log;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Each try starts afresh, or the report from a failed try would be counted along with this
    // one.
    motionReportTime.store(0);
    FakeReset();
    time_t before = seconds();
    log = Logged([] {
      RecordMotionEventCheck(0, 40);
      RecordMotionEventCheck(1, 60);
    });
    // The same second before and after proves that both detections fell inside it. The first is
    // reported and the second skipped.
    if (seconds() == before) break;
  }
  EXPECT_EQ(Sent(1000), (std::vector<int>{IPC_MSG_ID_ROADCTL_ENCODING_MOTION_REQUEST}));
  EXPECT_NE(log.find("Motion Detected - channel:0, stat:0(gen:0, curr:"), std::string::npos) << log;
  EXPECT_NE(log.find("[RECORD] Motion Detected. Skip.(gen:"), std::string::npos) << log;
  const int32_t reported = motionReportTime.load();
  ToController();

  // Moves the board clock back one hour, given in nanoseconds: -3600 * 1000000000. The LL suffixes
  // keep the product from overflowing an int.
  ASSERT_EQ(BoardClockWriteOffset(BoardRoot(), -3600LL * 1000000000LL), 1);
  FakeReset();
  log = Logged([] { RecordMotionEventCheck(0, 40); });
  // The detection that finds the clock behind the stored time is used up by the reset: it stores
  // the new time and sends no report.
  EXPECT_TRUE(Sent(1000).empty());
  EXPECT_TRUE(HasLine(log, "[RECORD] Motion detect interval time is reversed. reset detect time.")) << log;
  EXPECT_LT(motionReportTime.load(), reported);
  // From the reset time on, the next second reports again.
  motionReportTime.store(motionReportTime.load() - 1);
  FakeReset();
  RecordMotionEventCheck(0, 40);
  EXPECT_EQ(Sent(1000), (std::vector<int>{IPC_MSG_ID_ROADCTL_ENCODING_MOTION_REQUEST}));
}

struct MotionSkipCase {
  int recordStatus, recordMode, eventStatus, detected;
  // Whether the skip line is expected. Zero detection, the last row, is dropped silently, while
  // the other rows log the same line whatever the reason.
  bool line;
};

TEST_F(RecordModeTest, MotionIsSkippedOutsideAnIdleParkRecording) {
  const MotionSkipCase cases[] = {
      {1, 1, 2, 50, true}, {1, 1, 1, 50, true}, {1, 0, 0, 50, true},
      {0, 1, 0, 50, true}, {2, 1, 0, 50, true}, {1, 1, 0, 0, false},
  };
  for (const MotionSkipCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.recordStatus) + "/" + std::to_string(c.recordMode) + "/" +
                 std::to_string(c.eventStatus) + "/" + std::to_string(c.detected));
    State(c.recordStatus, c.recordMode, 0, c.eventStatus);
    motionReportTime.store(0);
    int result = 0;
    std::string log = Logged([&] { result = RecordMotionEventCheck(2, c.detected); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(Lines().empty());
    // A skipped detection must not store its time, or it would hold back a real report within the
    // same second.
    EXPECT_EQ(motionReportTime.load(), 0);
    std::string line = "[RECORD] Some event is not finished. Motion Event Skip - channel:2, stat:" +
                       std::to_string(c.eventStatus);
    // Compares with the flag, so the line must be missing where it is not expected.
    EXPECT_EQ(HasLine(log, line), c.line) << log;
  }
}

// ---- ADAS ----

struct AdasCase {
  int recordStatus, recordMode;
  // Ids 245 and 246 choose the scaler size, passed on as 0 and 1. Ids 247 to 250 become start/stop
  // types 1 to 4, and 251, which stops ADAS altogether, becomes 0.
  int id;
  const char* call;  // nullptr: none
  const char* line;
};

TEST_F(RecordModeTest, AdasControlsOnlyInDrive) {
  const AdasCase cases[] = {
      {1, 0, 245, "RECORD_VVR_SetAdasScaleType 0", "RecordSetAdasScale : LDWS"},
      {2, 0, 246, "RECORD_VVR_SetAdasScaleType 1", "RecordSetAdasScale : Stop&Go"},
      {1, 1, 245, nullptr, "RecordSetAdasScale : To change ADAS scaler size is possible in DRIVE mode."},
      {0, 0, 246, nullptr, "RecordSetAdasScale : To change ADAS scaler size is possible in DRIVE mode."},
      {1, 0, 247, "RECORD_VVR_SetAdasStartStop 1", "RecordSetAdasStartStop : LDWS start"},
      {1, 0, 248, "RECORD_VVR_SetAdasStartStop 2", "RecordSetAdasStartStop : LDWS stop"},
      {2, 0, 249, "RECORD_VVR_SetAdasStartStop 3", "RecordSetAdasStartStop : Stop&Go start"},
      {1, 0, 250, "RECORD_VVR_SetAdasStartStop 4", "RecordSetAdasStartStop : Stop&Go stop"},
      {1, 0, 251, "RECORD_VVR_SetAdasStartStop 0", "RecordSetAdasStartStop : adas stop"},
      {1, 0, 252, nullptr, "RecordSetAdasStartStop : type error:252"},
      {1, 1, 247, nullptr, "RecordSetAdasStartStop : To change ADAS start/stop is possible in DRIVE mode. type:247"},
      {0, 0, 251, nullptr, "RecordSetAdasStartStop : To change ADAS start/stop is possible in DRIVE mode. type:251"},
  };
  for (const AdasCase& c : cases) {
    SCOPED_TRACE(c.line);
    State(c.recordStatus, c.recordMode, 0, 0);
    int result = 0;
    // The two functions split the id range at 246. Both return 1 even when they refuse, so the log
    // and the call list are what tell the rows apart.
    std::string log = Logged([&] { result = c.id <= 246 ? RecordSetAdasScale(c.id) : RecordSetAdasStartStop(c.id); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(HasLine(log, std::string("[RECORD] ") + c.line)) << log;
    EXPECT_EQ(Lines(), c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  FakeReset();
  // The report is two ints in argument order, 8 bytes in total; 3 and 0 differ, so a swap would be
  // seen.
  RecordAdasReport(3, 0);
  std::vector<IPC_MESSAGE> sent = ToController();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE);
  EXPECT_EQ(sent[0].size, 8);
  EXPECT_EQ(IntAt(sent[0], 0), 3);
  EXPECT_EQ(IntAt(sent[0], 1), 0);
}

// ---- Queries ----

TEST_F(RecordModeTest, PipelineEventStatusAsEventKind) {
  // Pairs of pipeline status and event kind. 2 and 32 both map to 1, as drive and park impacts are
  // the same kind to callers; 1 and 64 count as no event, and 16 has no kind and passes through
  // unchanged.
  const int cases[][2] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {32, 1}, {64, 0}, {16, 16}, {0, 0}};
  for (const auto& c : cases) {
    FakeSetValue("RECORD_VVR_EventGetStatus", c[0]);
    EXPECT_EQ(RecordEventGetStatus(), c[1]) << c[0];
  }
}

TEST_F(RecordModeTest, QueriesReadTheStatusOfTheMode) {
  State(2, 1, 1, 0);
  Edit([](ROADREC_INFO& i) {
    // The drive flag is off and the park flag on, so the answer shows which one was read: park
    // mode gives 1 here, and drive mode below gives 0 although timelapsePark is still 1.
    i.timelapse.timelapseDrive = 0;
    i.offReason = 3;
  });
  // Status 2 counts as recording as well as 1.
  EXPECT_EQ(RecordIsRecord(), 1);
  EXPECT_EQ(RecordIsDrive(), 0);
  EXPECT_EQ(RecordIsTimelapse(), 1);
  EXPECT_EQ(RecordGetOffReason(), 3);
  State(0, 0, 1, 0);
  EXPECT_EQ(RecordIsRecord(), 0);
  EXPECT_EQ(RecordIsDrive(), 1);
  EXPECT_EQ(RecordIsTimelapse(), 0);
}

}  // namespace
