// Events, snapshots, motion detection, the mode changes and the trivial
// operations of the running recorder, through the recorder library's
// journal.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "roadrec/record_vvr_run.h"
#include "vvr_start_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Whether out holds the lines of text in their order; lines of other threads
// may come between them.
bool Has(const std::string& out, const std::string& text) {
  // An empty text returns true at once. The newline stays part of each line, so a text that ends
  // in one must match up to the end of a log line, while a text without it, such as
  // "DriveToTimelapse - End(", matches as a mere prefix. The search for a line starts behind the
  // previous match, which is what enforces the order.
  size_t at = 0, from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end + 1 - from);
    at = out.find(line, at);
    if (at == std::string::npos) return false;
    at += line.size();
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return true;
}

// The journal's result of the last status change (0 when there was none).
int LastStatusResult() {
  // The empty journal has to be ruled out first, since back() on an empty vector is undefined. The
  // 0 also serves the operations that change no status and return 0.
  auto calls = pvxbb_test::Calls("PVXBB_SetStatus");
  return calls.empty() ? 0 : calls.back().result;
}

// Every test starts from a recorder that is already recording, with an empty journal, so
// Sequence() shows only what the operation under test called.
class VvrModeTest : public VvrStartTest {
 protected:
  // A running drive recording with distinct motion thresholds per channel.
  void SetUp() override {
    VvrStartTest::SetUp();
    InitPipeline();
    ASSERT_EQ(StartPipeline(kVvrStartDrive), 0);
    // The thresholds are changed in a copy, so info_ keeps its own values. They become 11/12 for
    // the front and 21/22, 31/32 and 41/42 for the rears, all different, so that a swapped channel
    // or a swapped pair shows in the expected text.
    ROADREC_MOTION m = info_.motion;
    m.frontMotionParam[0] = 11;
    m.frontMotionParam[1] = 12;
    for (int k = 0; k < 3; ++k) {
      m.rearMotionParam[k][0] = 21 + 10 * k;
      m.rearMotionParam[k][1] = 22 + 10 * k;
    }
    // Set_MD_Param reports success with 1, not with 0 as the start of the pipeline does.
    ASSERT_EQ(RECORD_VVR_Set_MD_Param(m), 1);
    // This comes last, so that the calls made by the start do not appear in the sequences the
    // tests compare.
    pvxbb_test::Clear();
  }

  // recordVRParam is shared by the whole program and outlives a test case, so both snapshot flags
  // of every video entry are cleared before a case sets the one it needs.
  static void NoSnapshotFlags() {
    for (VVR_VIDEO_PARAM& v : recordVRParam.video) v.eventjpeg = v.userjpeg = 0;
  }
};

constexpr uint32_t kNight = 1;               // night vision
// The shift binds tighter than the or, so the value is 0x10001: bit 0 for night plus bit 16. The
// sequences expect the same picture setting for it as for a night change, so the upper bit must
// not disturb the choice.
constexpr uint32_t kNightWdr = 1 | 1 << 16;  // with front WDR
// Bit 0 is clear here although the value is not zero, which catches a night test written as "not
// zero": DriveToMotion must choose ISP 0, not 2.
constexpr uint32_t kParkIr = 1 << 8;         // park infrared only: a day picture
// Only the first threshold of each channel appears in the call: 11 of the front, then 21, 31 and
// 41 of the rears. The second values, such as 12 and 22, do not show here.
const char* const kMotionOn = "PVXBB_AdasControl motion 11/21/31/41";

// Every mode sequence in its call order; each returns its status result.
TEST_F(VvrModeTest, SequencesInOrder) {
  struct Case {
    const char* what;
    std::function<int()> run;
    Lines calls;
    // Because -1 is taken as the marker, this table cannot expect a real result of -1.
    int result;  // -1: that of the last status change
  };
  // The seamless change precedes the status change wherever both occur. Detection is switched on
  // after the status change but off before it, and a return to drive sets the picture before the
  // status. With the night bit the picture is ISP 2 for motion and drive and 3 for timelapse,
  // without it 0 and 1. The NoSave form differs from DriveToTimelapse only by seamless 0. All
  // cases run on one recorder, so each starts from the state its predecessor left.
  const Case cases[] = {
      {"Drive_Start", [] { return RECORD_VVR_Drive_Start(); }, {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 1"}, -1},
      {"Drive_Stop", [] { return RECORD_VVR_Drive_Stop(); }, {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16"}, -1},
      {"Motion_Start",
       [] { return RECORD_VVR_Motion_Start(); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16", kMotionOn},
       -1},
      {"Motion_Stop",
       [] { return RECORD_VVR_Motion_Stop(); },
       {"PVXBB_SetSeamless 1", "PVXBB_AdasControl off", "PVXBB_SetStatus 16"},
       -1},
      {"Timelapse_Start",
       [] { return RECORD_VVR_Timelapse_Start(); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 4", kMotionOn},
       -1},
      {"Timelapse_Stop leaves motion detection",
       [] { return RECORD_VVR_Timelapse_Stop(); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16"},
       -1},
      {"DriveToMotion night",
       [] { return RECORD_VVR_DriveToMotion(kNightWdr); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16", kMotionOn, "PVXBB_SetISP 2"},
       -1},
      {"DriveToMotion day",
       [] { return RECORD_VVR_DriveToMotion(kParkIr); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16", kMotionOn, "PVXBB_SetISP 0"},
       -1},
      {"MotionToDrive night",
       [] { return RECORD_VVR_MotionToDrive(kNight); },
       {"PVXBB_SetSeamless 1", "PVXBB_AdasControl off", "PVXBB_SetISP 2", "PVXBB_SetStatus 1"},
       -1},
      {"MotionToDrive day",
       [] { return RECORD_VVR_MotionToDrive(0); },
       {"PVXBB_SetSeamless 1", "PVXBB_AdasControl off", "PVXBB_SetISP 0", "PVXBB_SetStatus 1"},
       -1},
      {"DriveToTimelapse night",
       [] { return RECORD_VVR_DriveToTimelapse(kNight); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 4", "PVXBB_SetISP 3"},
       -1},
      {"TimelapseToDrive day",
       [] { return RECORD_VVR_TimelapseToDrive(0); },
       {"PVXBB_SetSeamless 1", "PVXBB_AdasControl off", "PVXBB_SetISP 0", "PVXBB_SetStatus 1"},
       -1},
      {"DriveToTimelapse day",
       [] { return RECORD_VVR_DriveToTimelapse(0); },
       {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 4", "PVXBB_SetISP 1"},
       -1},
      {"TimelapseToDrive night",
       [] { return RECORD_VVR_TimelapseToDrive(kNightWdr); },
       {"PVXBB_SetSeamless 1", "PVXBB_AdasControl off", "PVXBB_SetISP 2", "PVXBB_SetStatus 1"},
       -1},
      {"DriveToTimelapseNoSave night",
       [] { return RECORD_VVR_DriveToTimelapseNoSave(kNight); },
       {"PVXBB_SetSeamless 0", "PVXBB_SetStatus 4", "PVXBB_SetISP 3"},
       -1},
      {"DriveToTimelapseNoSave day",
       [] { return RECORD_VVR_DriveToTimelapseNoSave(0); },
       {"PVXBB_SetSeamless 0", "PVXBB_SetStatus 4", "PVXBB_SetISP 1"},
       -1},
      {"Park_Start", [] { return RECORD_VVR_Park_Start(); }, {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 4"}, -1},
      {"Park_Stop", [] { return RECORD_VVR_Park_Stop(); }, {"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16"}, -1},
      {"TimelapseSaveStart", [] { return RECORD_VVR_TimelapseSaveStart(); }, {"PVXBB_SetSeamless 1"}, 1},
      {"SetParkTimelapseLoopRecord",
       [] { return RECORD_VVR_SetParkTimelapseLoopRecord(0); },
       {"PVXBB_SetSeamless 0"},
       0},
      {"SetSeamless", [] { return RECORD_VVR_SetSeamless(1); }, {"PVXBB_SetSeamless 1"}, 0},
      {"MD_Start", [] { return RECORD_VVR_MD_Start(); }, {kMotionOn}, 0},
      {"MD_Stop", [] { return RECORD_VVR_MD_Stop(); }, {"PVXBB_AdasControl off"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the calls of the previous case would stand in front of the expected ones.
    pvxbb_test::Clear();
    // The operation runs before anything reads the journal, because LastStatusResult() must find
    // the status change it has just made.
    int result = c.run();
    EXPECT_EQ(Sequence(), c.calls);
    // The result is compared with the journal, so what is checked is that the operation passes on
    // the library's own answer, whatever that is.
    EXPECT_EQ(result, c.result == -1 ? LastStatusResult() : c.result);
  }
}

// Each sequence logs its start and end lines; a failed status change is
// logged with the operation's name and returned, and the sequence goes on.
TEST_F(VvrModeTest, SequenceLogLinesAndFailures) {
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_DriveToMotion(0), LastStatusResult()); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] DriveToMotion - Start\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] MD_Start - Start\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] DriveToMotion - End(" + std::to_string(LastStatusResult()) + ")\n")) << out;
  out = Output([] { RECORD_VVR_MotionToDrive(0); });
  // DriveToMotion above logs the start of MD_Start inside its own sequence; the way back logs the
  // scale type for record mode 0 after its start line. Both lines are searched as one text, so
  // their order counts.
  EXPECT_TRUE(Has(out, "[RECORD-VVR] MotionToDrive - Start\n[RECORD-VVR] SetMDScaleType. recordMode:0\n")) << out;
  out = Output([] { RECORD_VVR_DriveToTimelapseNoSave(0); });
  // The NoSave operation logs its start and end under the shared name DriveToTimelapse; only its
  // failure line, checked in the table below, carries its own name.
  EXPECT_TRUE(Has(out, "[RECORD-VVR] DriveToTimelapse - Start\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] DriveToTimelapse - End(")) << out;
  out = Output([] { RECORD_VVR_SetParkTimelapseLoopRecord(1); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_SetParkTimelapseLoopRecord : 1\n")) << out;

  // The failure line and the end line are kept apart because their names do not always agree, for
  // example JNXVR_Park_Start in the one and Park_Start in the other.
  struct Case {
    std::function<int()> run;
    const char* failure;
    const char* end;
  };
  // The -4 in these texts is the value of PVXBB_ERR_IO, which is injected for each case. It must
  // appear twice, in the failure line and again in the end line, since the end line repeats the
  // result being returned.
  const Case cases[] = {
      {[] { return RECORD_VVR_Drive_Start(); }, "RECORD_VVR_Drive_Start failed ret(-4)", "Drive_Start - End(-4)"},
      {[] { return RECORD_VVR_Drive_Stop(); }, "RECORD_VVR_Drive_Stop failed ret(-4)", "Drive_Stop - End(-4)"},
      {[] { return RECORD_VVR_Motion_Start(); }, "RECORD_VVR_Motion_Start failed ret(-4)", "Motion_Start - End(-4)"},
      {[] { return RECORD_VVR_Motion_Stop(); }, "RECORD_VVR_Motion_Stop failed ret(-4)", "Motion_Stop - End(-4)"},
      {[] { return RECORD_VVR_Timelapse_Start(); }, "RECORD_VVR_Timelapse_Start failed ret(-4)",
       "Timelapse_Start - End(-4)"},
      {[] { return RECORD_VVR_Timelapse_Stop(); }, "RECORD_VVR_Timelapse_Stop failed ret(-4)",
       "Timelapse_Stop - End(-4)"},
      {[] { return RECORD_VVR_Park_Start(); }, "JNXVR_Park_Start failed ret(-4)", "Park_Start - End(-4)"},
      {[] { return RECORD_VVR_Park_Stop(); }, "JNXVR_Park_Stop failed ret(-4)", "Park_Stop - End(-4)"},
      {[] { return RECORD_VVR_DriveToMotion(0); }, "RECORD_VVR_DriveToMotion failed ret(-4)",
       "DriveToMotion - End(-4)"},
      {[] { return RECORD_VVR_DriveToTimelapse(0); }, "RECORD_VVR_DriveToTimelapse failed ret(-4)",
       "DriveToTimelapse - End(-4)"},
      {[] { return RECORD_VVR_DriveToTimelapseNoSave(0); }, "RECORD_VVR_DriveToTimelapseNoSave failed ret(-4)",
       "DriveToTimelapse - End(-4)"},
      {[] { return RECORD_VVR_MotionToDrive(0); }, "RECORD_VVR_MotionToDrive failed ret(-4)",
       "MotionToDrive - End(-4)"},
      {[] { return RECORD_VVR_TimelapseToDrive(0); }, "RECORD_VVR_TimelapseToDrive failed ret(-4)",
       "TimelapseToDrive - End(-4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    // The failure is armed anew for each case, as the status change of the case before has used up
    // the last one.
    pvxbb_test::FailNext("PVXBB_SetStatus", PVXBB_ERR_IO);
    // The journal is not cleared in this loop, so the calls of a case are counted as growth over
    // this number.
    size_t before = pvxbb_test::Calls().size();
    out = Output([&] { EXPECT_EQ(c.run(), PVXBB_ERR_IO); });
    EXPECT_TRUE(Has(out, std::string("[RECORD-VVR] ") + c.failure + "\n")) << out;
    EXPECT_TRUE(Has(out, std::string("[RECORD-VVR] ") + c.end + "\n")) << out;
    // Strictly more than before + 1 means at least two new calls: from 10 entries the journal must
    // reach 12. An operation that gave up before its status change would add only one.
    EXPECT_GT(pvxbb_test::Calls().size(), before + 1) << "the seamless change and the status change ran";
  }
  // The motion detection of a failed change still runs.
  pvxbb_test::Clear();
  // The loop above only counts calls. This run compares the whole list, so it shows that detection
  // and the picture setting still follow a refused status change, in the usual order.
  pvxbb_test::FailNext("PVXBB_SetStatus", PVXBB_ERR_IO);
  RECORD_VVR_DriveToMotion(0);
  EXPECT_EQ(Sequence(), (Lines{"PVXBB_SetSeamless 1", "PVXBB_SetStatus 16", kMotionOn, "PVXBB_SetISP 0"}));
}

// Events by the event status: the status change and, where the front or
// first rear takes snapshots of that kind, the snapshot; other types are
// refused with 1 and change nothing.
TEST_F(VvrModeTest, EventStart) {
  struct Case {
    const char* what;
    int type;
    int channel;  // whose flag is set, -1 none
    // True sets eventjpeg and false sets userjpeg of the chosen channel; with channel -1 the value
    // has no effect.
    bool eventFlag;
    Lines calls;
    bool snapshot;
  };
  // Types 1, 2, 3 and 8 give the statuses 2, 4, 8 and 2. A snapshot carries the same number as its
  // status, so type 3 with a user flag gives status 8 and then capture 8. Type 1 looks at the
  // event flags and type 3 at the user flags, in channels 0 and 1 only. Type 2 takes none even
  // with the event flag set, and neither does type 8, although it shares status 2 with type 1.
  const Case cases[] = {
      {"impact", 1, -1, true, {"PVXBB_SetStatus 2"}, false},
      {"impact, front event snapshots", 1, 0, true, {"PVXBB_SetStatus 2", "PVXBB_CaptureJpeg 2 0"}, true},
      {"impact, rear event snapshots", 1, 1, true, {"PVXBB_SetStatus 2", "PVXBB_CaptureJpeg 2 0"}, true},
      {"impact, second rear event snapshots", 1, 2, true, {"PVXBB_SetStatus 2"}, false},
      {"impact, user snapshots only", 1, 0, false, {"PVXBB_SetStatus 2"}, false},
      {"motion", 2, 0, true, {"PVXBB_SetStatus 4"}, false},
      {"manual, front user snapshots", 3, 0, false, {"PVXBB_SetStatus 8", "PVXBB_CaptureJpeg 8 0"}, true},
      {"manual, rear user snapshots", 3, 1, false, {"PVXBB_SetStatus 8", "PVXBB_CaptureJpeg 8 0"}, true},
      {"manual, event snapshots only", 3, 0, true, {"PVXBB_SetStatus 8"}, false},
      {"impact while parked", 8, 0, true, {"PVXBB_SetStatus 2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A flag left by the case before would produce a snapshot that this case does not expect.
    NoSnapshotFlags();
    if (c.channel >= 0)
      (c.eventFlag ? recordVRParam.video[c.channel].eventjpeg : recordVRParam.video[c.channel].userjpeg) = 1;
    pvxbb_test::Clear();
    int result = 0;
    std::string out = Output([&] { result = RECORD_VVR_EventStart(c.type); });
    EXPECT_EQ(Sequence(), c.calls);
    // The first check ties the result to the status change, the second makes sure that this change
    // succeeded. The result of the snapshot is not part of it.
    EXPECT_EQ(result, LastStatusResult());
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Has(out, "[RECORD-VVR] EventStart Start - " + std::to_string(c.type) + "\n")) << out;
    // Comparing the two truth values also proves that the line is absent when no snapshot is due.
    EXPECT_EQ(Has(out, "[RECORD-VVR] *** EVENT JPEG ***\n"), c.snapshot) << out;
    EXPECT_TRUE(Has(out, "[RECORD-VVR] EventStart - End\n")) << out;
  }
  for (int type : {0, 4, 5, 6, 7, -1}) {
    SCOPED_TRACE(type);
    // Both flags of the front are set, so an empty journal shows that the type alone stops the
    // operation, before the status and before any snapshot.
    recordVRParam.video[0].eventjpeg = recordVRParam.video[0].userjpeg = 1;
    pvxbb_test::Clear();
    int result = 0;
    std::string out = Output([&] { result = RECORD_VVR_EventStart(type); });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(pvxbb_test::Calls().empty());
    EXPECT_TRUE(Has(out, "[RECORD-VVR] Event Start - invalid type:" + std::to_string(type) + "\n")) << out;
  }
}

// A failed status change of an event is logged and returned.
TEST_F(VvrModeTest, EventStartFailure) {
  pvxbb_test::FailNext("PVXBB_SetStatus", PVXBB_ERR_IO);
  // The end line must still follow the failure line, so the operation runs to its end after a
  // refused status change.
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_EventStart(1), PVXBB_ERR_IO); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_EventStart failed ret(-4)\n[RECORD-VVR] EventStart - End\n")) << out;
}

// An event snapshot is one JPEG file per channel, named and reported
// through the file layer's callbacks.
TEST_F(VvrModeTest, EventSnapshotFiles) {
  VvrStart().nameFiles = true;
  NoSnapshotFlags();
  // Only the front asks for event snapshots, yet files of two channels are awaited below: the flag
  // decides whether a snapshot is taken, not which channels are in it.
  recordVRParam.video[0].eventjpeg = 1;
  ASSERT_EQ(RECORD_VVR_EventStart(1), 0);
  // The files may be reported after EventStart has returned, so the test waits for them. The
  // assertion is needed as well, because the loop below would pass without checking anything if
  // the list were empty.
  ASSERT_TRUE(pvxbb_test::WaitFor([] { return VvrSnapshots().size() >= 2; }));
  for (const VvrFileNote& f : VvrSnapshots()) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.kind, 2);
    EXPECT_EQ(f.bad, 0);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test that does not scan the rest of the path.
    EXPECT_EQ(f.path.rfind("/mnt/mmc/Ejpg/", 0), 0u);
    struct stat st;
    EXPECT_EQ(BoardStat(f.path, &st), 1);
  }
}

// Snapshots by the event status.
TEST_F(VvrModeTest, JpegCapture) {
  struct Case {
    int type, kind;
  };
  // The mapping is wider than that of EventStart: types 4 and 7 are accepted too, and type 2,
  // which takes no snapshot as an event, gives kind 4 here.
  const Case cases[] = {{1, 2}, {7, 2}, {8, 2}, {2, 4}, {3, 8}, {4, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    pvxbb_test::Clear();
    int result = RECORD_VVR_Jpeg_Capture(c.type);
    // The capture must be the only call, so a snapshot asked for directly leaves the recording
    // status alone.
    EXPECT_EQ(Sequence(), Lines{"PVXBB_CaptureJpeg " + std::to_string(c.kind) + " 0"});
    EXPECT_EQ(result, pvxbb_test::Calls("PVXBB_CaptureJpeg").back().result);
  }
  for (int type : {0, 5, 6, 9, -1}) {
    SCOPED_TRACE(type);
    pvxbb_test::Clear();
    int result = 0;
    std::string out = Output([&] { result = RECORD_VVR_Jpeg_Capture(type); });
    // An unsupported type gives -1 here, while EventStart refuses one with 1; callers cannot share
    // one check for both.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(pvxbb_test::Calls().empty());
    std::string t = std::to_string(type);
    EXPECT_TRUE(Has(out, "[RECORD-VVR] RECORD_VVR_Jpeg_Capture (type: " + t + ") - type " + t + " is not supported!\n"))
        << out;
  }
  pvxbb_test::FailNext("PVXBB_CaptureJpeg", PVXBB_ERR_IO);
  EXPECT_EQ(RECORD_VVR_Jpeg_Capture(3), PVXBB_ERR_IO);
}

// The thresholds go into the four video entries; the word between the
// front and rear values is not read.
TEST_F(VvrModeTest, MotionThresholds) {
  // The structure is zeroed as a whole, so any field not set below is a known 0 instead of stack
  // content.
  ROADREC_MOTION m;
  memset(&m, 0, sizeof m);
  m.frontMotionSense = 1;
  m.frontMotionParam[0] = 5;
  m.frontMotionParam[1] = 6;
  m.rearMotionEnable = 0;  // not read: the rear values are stored all the same
  for (int k = 0; k < 3; ++k) {
    // The pairs are 7/70, 8/71 and 9/72. The two halves are far apart, so an exchanged pair cannot
    // pass by chance.
    m.rearMotionParam[k][0] = 7 + k;
    m.rearMotionParam[k][1] = 70 + k;
  }
  int result = 0;
  std::string out = Output([&] { result = RECORD_VVR_Set_MD_Param(m); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(RECORD_VVR_MotionParam(0).mdParam1, 5);
  EXPECT_EQ(RECORD_VVR_MotionParam(0).mdParam2, 6);
  // Entry 0 belongs to the front, so rear k is found at k + 1: rear 0 with 7/70 is read back from
  // channel 1.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(RECORD_VVR_MotionParam(k + 1).mdParam1, 7 + k);
    EXPECT_EQ(RECORD_VVR_MotionParam(k + 1).mdParam2, 70 + k);
  }
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Set_MD_Param - Start. Ch0:1/5/6\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Set_MD_Param - Start. Rear1:1/7/70\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Set_MD_Param - Start. Rear3:0/9/72\n")) << out;
  EXPECT_TRUE(Has(out, "[RECORD-VVR] Set_MD_Param - End\n")) << out;
  EXPECT_TRUE(pvxbb_test::Calls().empty()) << "nothing goes to the recorder";
  pvxbb_test::Clear();
  // Setting the thresholds only stores them; they reach the recorder when detection is started.
  // The call must therefore show the new first values 5, 7, 8 and 9, not those from SetUp.
  RECORD_VVR_MD_Start();
  EXPECT_EQ(Sequence(), Lines{"PVXBB_AdasControl motion 5/7/8/9"});
}

// The motion callback reads a channel's thresholds on the recorder's threads
// while the record thread sets them: each read is one whole pair, never half
// of an old one and half of a new one.
TEST_F(VvrModeTest, MotionThresholdsReadWholeWhileSet) {
  constexpr int32_t kLast = 20000;
  // The pair 0/0 already obeys the rule second = -first. The 21/22 that SetUp left in this channel
  // would be counted as torn if it were read before the first write.
  RECORD_VVR_SetMotionParam(1, VvrMotionParam{0, 0});
  std::thread writer([] {
    // Each pair sums to zero, so a mixture gives itself away: 8 from the new pair with -7 from the
    // old one fails the test below. Successive pairs differ in both halves, so every write is a
    // chance to catch one.
    for (int32_t n = 1; n <= kLast; ++n) RECORD_VVR_SetMotionParam(1, VvrMotionParam{n, -n});
  });
  int32_t seen = 0;
  int torn = 0;
  // The loop ends because kLast is the writer's final value and nothing overwrites it, so the
  // reader must see it sooner or later however many values it misses on the way.
  while (seen != kLast) {
    const VvrMotionParam p = RECORD_VVR_MotionParam(1);
    if (p.mdParam2 != -p.mdParam1) ++torn;
    seen = p.mdParam1;
  }
  // The thread must be joined before its object is destroyed, otherwise the program is terminated.
  // Torn reads are counted above and judged only after this point.
  writer.join();
  EXPECT_EQ(torn, 0);
}

// Motion detection on and off: the library's failures are logged and
// returned.
TEST_F(VvrModeTest, MotionDetectionFailures) {
  // The successful start comes first, with no failure line and an end line that shows 0. The -2 in
  // the later texts is the value of PVXBB_ERR_INVALID.
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_MD_Start(), 0); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] MD_Start - Start\n[RECORD-VVR] MD_Start - End(0)\n")) << out;
  pvxbb_test::FailNext("PVXBB_AdasControl", PVXBB_ERR_INVALID);
  out = Output([] { EXPECT_EQ(RECORD_VVR_MD_Start(), PVXBB_ERR_INVALID); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] JNXVR_MD_Start failed ret(-2)\n[RECORD-VVR] MD_Start - End(-2)\n")) << out;
  // The failure has to be armed again, as the start above has used the first one. Stopping reports
  // under its own names, but passes the code on in the same way.
  pvxbb_test::FailNext("PVXBB_AdasControl", PVXBB_ERR_INVALID);
  out = Output([] { EXPECT_EQ(RECORD_VVR_MD_Stop(), PVXBB_ERR_INVALID); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] JNXVR_MD_Stop failed ret(-2)\n[RECORD-VVR] MD_Stop - End(-2)\n")) << out;
}

// The trivial operations touch nothing of the recorder.
TEST_F(VvrModeTest, TrivialOperations) {
  std::string out = Output([] { EXPECT_EQ(RECORD_VVR_EventStop(), 0); });
  EXPECT_TRUE(Has(out, "[RECORD-VVR] EventStop Start\n[RECORD-VVR] EventStop - End(0)\n")) << out;
  EXPECT_EQ(RECORD_VVR_EventFlush(), 0);
  EXPECT_EQ(RECORD_VVR_EventGetStatus(), 0);
  EXPECT_EQ(RECORD_VVR_RecParkEvtTypeIsAI(), 0);
  EXPECT_EQ(RECORD_VVR_Jpeg_Capture_Memory(), 0);
  // This check covers the operations above it. The timelapse request below is observed through its
  // own counter, which must rise to exactly 1.
  EXPECT_TRUE(pvxbb_test::Calls().empty());
  EXPECT_EQ(RECORD_VVR_RequestTimelapseNextFile(), 0);
  EXPECT_EQ(VvrTimelapseRequests(), 1);
}

// Without a recorder handle every operation fails with the library's code
// and nothing crashes.
TEST_F(VvrStartTest, NoHandle) {
  // The failure must be armed before InitPipeline runs. That is why this test uses the plain start
  // fixture: the SetUp of VvrModeTest would already have started a recording.
  pvxbb_test::FailNext("PVXBB_Init", PVXBB_ERR_GENERAL);
  InitPipeline();
  // Everything below depends on the missing handle, so the test stops here if there is one.
  ASSERT_EQ(RECORD_VVR_GetHandle(), nullptr);
  // The start answers with the code for an invalid handle, not with the general error that made
  // the initialisation fail. The failure is reported once, as -1.
  EXPECT_EQ(StartPipeline(kVvrStartDrive), PVXBB_ERR_INVALID);
  EXPECT_EQ(VvrErrorReports(), std::vector<int>{-1});
  EXPECT_EQ(RECORD_VVR_EventStart(1), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_Jpeg_Capture(1), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_MD_Start(), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_MD_Stop(), PVXBB_ERR_INVALID);
  // The mode changes make several calls, and still the caller gets the invalid code instead of a
  // success from a later step.
  EXPECT_EQ(RECORD_VVR_DriveToMotion(kNight), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_MotionToDrive(0), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_Stop(), PVXBB_ERR_INVALID);
  EXPECT_EQ(RECORD_VVR_FastStop(), PVXBB_ERR_INVALID);
  // A start that failed must not have brought up the HTTP side.
  EXPECT_TRUE(VvrHttpStarts().empty());
}

}  // namespace
