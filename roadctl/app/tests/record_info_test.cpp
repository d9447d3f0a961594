// The record-information block: what AppRecordInfoInit puts into the
// controller's ROADREC_INFO from the settings, the snapshot and the drivers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app_harness.h"
#include "driver_doubles.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/app_record_info.h"
#include "drivers/manager/device_drv.h"
#include "sysenv_hooks.h"

namespace {

using ctltest::AppHarness;

// Writes the nine fields in one fixed order, so that two rectangles can be compared as strings and
// a failed check shows both in full instead of stopping at one field.
std::string Text(const PIP_RECT& r) {
  char t[96];
  snprintf(t, sizeof(t), "%d,%d,%d,%d,%d,%d,%d,%d,%d", r.startx, r.starty, r.width, r.height, r.enable, r.flip,
           r.top, r.lr, r.zoom);
  return t;
}

// Gathers the four rectangles in one value: the position functions write into front and rear, Of
// copies the same four out of a record, and both sides then go through Text. The picture type is
// not part of it and needs its own check.
struct Rects {
  PIP_RECT front;
  PIP_RECT rear[3];
};

std::string Text(const Rects& r) {
  return Text(r.front) + " | " + Text(r.rear[0]) + " | " + Text(r.rear[1]) + " | " + Text(r.rear[2]);
}
Rects Of(const ROADREC_INFO& r) { return {r.pip.front, {r.pip.rear[0], r.pip.rear[1], r.pip.rear[2]}}; }

class RecordInfoTest : public ::testing::Test {
 protected:
  // The order matters. The settings go back to their defaults before the record is prepared, and
  // the call list and the log are emptied last, so that positions count from the test's own fill.
  // SnapshotAndDriverValues relies on this when it expects the disk-size query at index 0.
  void SetUp() override {
    MakeDefaultSetting();  // what an earlier case in this process changed
    h_.Prepare();  // the record as the state machine starts it: zero, recordStatus -1
    h_.Calls().Clear();
    h_.ClearLog();
  }

  // Cameras at the inputs marked in connected, with those widths.
  void Rears(const std::vector<int>& connected, const std::vector<int>& width = {1920, 1920, 2560}) {
    // Both vectors need three entries, since operator[] does not check the index. A width is set
    // for unconnected inputs too: when a test then finds -1 there, it is because the fill did not
    // ask, not because the double had no answer.
    for (int s = 0; s < 3; ++s) {
      h_.Calls().Answer("DeviceDrvRearConnect(" + std::to_string(s) + ")", connected[s]);
      h_.Calls().Answer("CRearCam::GetDetectRearResolution(" + std::to_string(s) + ")", width[s]);
    }
  }

  // Returns a copy, so a later change to the harness's record does not reach the value a test is
  // still checking. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  ROADREC_INFO Fill(int init = 1, int liveOnly = 0) {
    EXPECT_EQ(AppRecordInfoInit(init, liveOnly), 1);
    return h_.Record();
  }

  bool Logged(const std::string& line) {
    return ctltest::FindLine(ctltest::Lines(h_.Log()), "[APP] " + line) >= 0;
  }
  // Gives the position of the line in the log, negative when it is not found. Tests start the
  // search at an earlier hit through from, and compare positions to prove that lines follow one
  // another directly.
  int LineAt(const std::string& line, int from = 0) {
    return ctltest::FindLine(ctltest::Lines(h_.Log()), "[APP] " + line, from);
  }

  AppHarness h_;
};

// ---- The rear scan, over input patterns and modes ----

struct RearCase {
  const char* name;
  std::vector<int> connected;
  int mode;     // recordMode of the snapshot
  int rearUse;  // setting 6
  int rearNum;
  // Expected number per input, counted up over the connected ones, with 0 where there is no
  // camera. Inputs {1, 0, 1} give {1, 0, 2}: input 2 is the second camera found.
  std::vector<int> index;
  // Expected width per input, -1 where none is known. The snapshot's copy holds 0 in that place,
  // so the two are compared by different rules in the test.
  std::vector<int> resolution;
};

// gtest finds this by the argument's namespace and uses it to print a parameter. Without it a
// failure would show the bytes of the struct instead of the case's name.
void PrintTo(const RearCase& c, std::ostream* os) { *os << c.name; }

class RearScanTest : public RecordInfoTest, public ::testing::WithParamInterface<RearCase> {};

// Sets the three inputs, the mode and the rear setting, runs one fill and then follows the camera
// count through what depends on it: the rear fields, the snapshot, the layout, the file sizes and
// the closing log lines.
TEST_P(RearScanTest, FillsTheRearFieldsAndWhatDependsOnThem) {
  const RearCase& c = GetParam();
  Rears(c.connected);
  h_.Info().recordMode = c.mode;
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_REAR_USE, c.rearUse), 1);
  ROADREC_INFO r = Fill();
  EXPECT_EQ(r.recordMode, c.mode);
  EXPECT_EQ(r.rearNum, c.rearNum);
  // The setting counts outside drive mode only. Inputs {1, 0, 1} with setting 0 keep both cameras
  // in mode 0 but end with none in mode 1.
  bool disabled = c.mode != 0 && c.rearUse == 0;
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE("input " + std::to_string(s));
    EXPECT_EQ(r.rearConnect[s], disabled ? 0 : c.connected[s]);
    EXPECT_EQ(r.rearIndex[s], c.index[s]) << "the running count, not the input + 1";
    EXPECT_EQ(r.rearResolution[s], c.resolution[s]);
    EXPECT_EQ(h_.Info().rearResolution[s], c.resolution[s] < 0 ? 0 : c.resolution[s]);
    // The resolution is asked only of connected inputs.
    bool asked = h_.Calls().Find("CRearCam::GetDetectRearResolution(" + std::to_string(s) + ")") >= 0;
    // Compared with the connection and not with disabled: the scan runs in full, resolution
    // queries included, before parking without rear use drops what it found.
    EXPECT_EQ(asked, c.connected[s] != 0);
  }
  EXPECT_EQ(Logged("Park Rear Cam Disable."), disabled);
  // The live layout and the file sizes follow the cameras in the record.
  Rects want{};
  // The count left in the record decides, not the inputs. In AllParkRearUseOff three cameras are
  // connected, yet the count is 0, so the default layout for channel 0 is expected.
  if (c.rearNum > 0) {
    EXPECT_EQ(r.pip.pipType, GetPIPTypeValue(c.rearNum));
    GetPipPositionValue(c.rearNum, &want.front, want.rear);
  } else {
    EXPECT_EQ(r.pip.pipType, 2) << "the front alone";
    GetPipDefaultPositionValue(0, &want.front, want.rear);
  }
  EXPECT_EQ(Text(Of(r)), Text(want));
  ROADREC_FIXEDSIZE sizes{};
  // The front camera is added to the rear ones, so AllDrive asks for the sizes of four cameras and
  // NoneDrive for those of one.
  GetRecordFixedSize(0, c.rearNum + 1, &sizes, nullptr);
  EXPECT_EQ(memcmp(&r.fixedSize, &sizes, sizeof(sizes)), 0) << "sizes for " << c.rearNum + 1 << " cameras";
  // The rear table closes the fill.
  char init[128], line[128];
  snprintf(init, sizeof(init), "init:1,liveOnly:0,pipType:%d,pipPosition:0,tempOn:0,adas:0,offReason:0,wdr:0",
           r.pip.pipType);
  snprintf(line, sizeof(line), "Total:%d,rearConnect[2]:%d,rearIndex[2]:%d,rearResolution[2]:%d", c.rearNum,
           r.rearConnect[2], c.index[2], c.resolution[2]);
  int at = LineAt(init);
  ASSERT_GE(at, 0) << h_.Log();
  // The init line comes first and the lines of inputs 0, 1 and 2 follow directly, which puts input
  // 2 at + 3. The search starts at the init line because parking without rear use prints an
  // earlier table as well.
  EXPECT_EQ(LineAt(line, at), at + 3);
}

// The patterns with a hole at input 1 tell a running count from a position, and the pairs with
// rear use off show that the setting acts in park mode but not in drive. The names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RearScanTest,
    ::testing::Values(
        RearCase{"NoneDrive", {0, 0, 0}, 0, 1, 0, {0, 0, 0}, {-1, -1, -1}},
        RearCase{"Input0Drive", {1, 0, 0}, 0, 1, 1, {1, 0, 0}, {1920, -1, -1}},
        RearCase{"Inputs0And2Drive", {1, 0, 1}, 0, 1, 2, {1, 0, 2}, {1920, -1, 2560}},
        RearCase{"Input1Drive", {0, 1, 0}, 0, 1, 1, {0, 1, 0}, {-1, 1920, -1}},
        RearCase{"AllDrive", {1, 1, 1}, 0, 1, 3, {1, 2, 3}, {1920, 1920, 2560}},
        RearCase{"Inputs0And2DriveRearUseOff", {1, 0, 1}, 0, 0, 2, {1, 0, 2}, {1920, -1, 2560}},
        RearCase{"Inputs1And2ParkRearUseOn", {0, 1, 1}, 1, 1, 2, {0, 1, 2}, {-1, 1920, 2560}},
        RearCase{"Inputs0And2ParkRearUseOff", {1, 0, 1}, 1, 0, 0, {0, 0, 0}, {-1, -1, -1}},
        RearCase{"AllParkRearUseOff", {1, 1, 1}, 1, 0, 0, {0, 0, 0}, {-1, -1, -1}},
        RearCase{"NoneParkRearUseOff", {0, 0, 0}, 1, 0, 0, {0, 0, 0}, {-1, -1, -1}}),
    [](const ::testing::TestParamInfo<RearCase>& info) { return std::string(info.param.name); });

TEST_F(RecordInfoTest, ParkWithoutRearUsePrintsTheCamerasItDrops) {
  Rears({1, 0, 1});
  h_.Info().recordMode = 1;
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_REAR_USE, 0), 1);
  Fill();
  int disable = LineAt("Park Rear Cam Disable.");
  ASSERT_GE(disable, 0);
  // The table printed right after the notice still holds the scan's result, Total:2, with input 0
  // at + 1 and input 2 at + 3. The zeros show up later, in the closing table, so the dropped
  // cameras can be read from the log.
  EXPECT_EQ(LineAt("Total:2,rearConnect[0]:1,rearIndex[0]:1,rearResolution[0]:1920", disable), disable + 1);
  EXPECT_EQ(LineAt("Total:2,rearConnect[2]:1,rearIndex[2]:2,rearResolution[2]:2560", disable), disable + 3);
  EXPECT_GE(LineAt("Total:0,rearConnect[2]:0,rearIndex[2]:0,rearResolution[2]:-1", disable), 0);
}

// The scan returns the last resolution value it handled and not a count: inputs {0, 1, 1} give
// 2560 while rearNum is 2. A caller who wants the number of cameras must read the record.
TEST_F(RecordInfoTest, RearScanAloneAndItsHelpers) {
  Rears({0, 1, 1});
  EXPECT_EQ(AppCheckRearCam(), 2560) << "the last value read: input 2's resolution";
  EXPECT_EQ(h_.Record().rearNum, 2);
  EXPECT_EQ(h_.Record().rearIndex[2], 2);
  // The second scan runs over the results of the first. Input 1 was connected before and must now
  // print as 0, 0 and -1, and the total must be 1, so nothing of the earlier scan may stay behind.
  Rears({1, 0, 0});
  EXPECT_EQ(AppCheckRearCam(), 0) << "the last value read: input 2 not connected";
  h_.ClearLog();
  AppPrintRearCamInfo(0);
  EXPECT_TRUE(Logged("Total:1,rearConnect[0]:1,rearIndex[0]:1,rearResolution[0]:1920"));
  EXPECT_TRUE(Logged("Total:1,rearConnect[1]:0,rearIndex[1]:0,rearResolution[1]:-1"));
  // The double still reports input 0 as connected, so the zeros below show that this helper
  // empties the rear fields without looking at the inputs. The width becomes -1 in the record and
  // 0 in the snapshot.
  EXPECT_EQ(AppInitRearCam(), 1);
  EXPECT_EQ(h_.Record().rearNum, 0);
  EXPECT_EQ(h_.Record().rearConnect[0], 0);
  EXPECT_EQ(h_.Record().rearResolution[0], -1);
  EXPECT_EQ(h_.Info().rearResolution[0], 0);
  // 9 is a marker that differs from the expected 0, so the check proves that the helper writes the
  // field.
  h_.Record().fixedSizeType = 9;
  EXPECT_EQ(AppFixedSizeCheck(), 1);
  EXPECT_EQ(h_.Record().fixedSizeType, 0);
}

// Connection and resolution come from different sources. DeviceDrvRearConnect still answers
// without the rear driver object, so three cameras are counted, while their widths stay at -1
// because there is no object to ask.
TEST_F(RecordInfoTest, WithoutTheRearDriverNoResolutionIsAsked) {
  Rears({1, 1, 1});
  rearCamDrv = nullptr;
  ROADREC_INFO r = Fill();
  EXPECT_EQ(r.rearNum, 3);
  EXPECT_EQ(r.rearResolution[0], -1);
  EXPECT_EQ(h_.Calls().Find("CRearCam::"), -1);
}

// ---- Motion ----

TEST_F(RecordInfoTest, MotionOnlyWhenParkingRecordsMotion) {
  // Motion needs park type 0 and split 0 together. The first two rows differ in mode alone and
  // both expect motion, and each of the last three breaks at least one of the two conditions.
  struct Case {
    int parkType, split, mode;
    bool motion;
  } cases[] = {{0, 0, 1, true}, {0, 0, 0, true}, {1, 0, 1, false}, {0, 3, 1, false}, {1, 3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("park type " + std::to_string(c.parkType) + ", split " + std::to_string(c.split));
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, c.parkType), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, c.split), 1);
    h_.Info().recordMode = c.mode;
    // Starting from 0xFF makes the zeros below meaningful: a byte that the fill skips would still
    // read 255.
    memset(&h_.Record(), 0xFF, sizeof(ROADREC_INFO));
    h_.ClearLog();
    ROADREC_INFO r = Fill();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    if (!c.motion) {
      // Bytes 108 to 147 are the 40 bytes of the motion block. They are read raw, so that the gap
      // at 109 to 111 is covered along with the named fields.
      for (int i = 108; i < 148; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
      EXPECT_TRUE(Logged("Front(0/0) Motion Event Disable"));
      for (int s = 0; s < 3; ++s) EXPECT_TRUE(Logged("Rear[" + std::to_string(s) + "](0/0) Motion Event Disable"));
    } else {
      ROADREC_MOTION want{};
      GetMotionThresoldValue(&want);
      EXPECT_EQ(memcmp(&r.motion, &want, sizeof(want)), 0);
      EXPECT_TRUE(Logged("Front(6/10) Motion Event Enable"));
      EXPECT_TRUE(Logged("Rear[2](6/10) Motion Event Enable"));
    }
    // Between two lines of "+".
    int first = LineAt("++++++++++++++++++++++++++++++++++++++++");
    ASSERT_GE(first, 0);
    // Four lines stand between the two rulers, one for the front and three for the rear inputs,
    // which puts the second ruler at first + 5.
    EXPECT_EQ(LineAt("++++++++++++++++++++++++++++++++++++++++", first + 1), first + 5);
  }
}

TEST_F(RecordInfoTest, MotionSetUpAlone) {
  // Front and rear get different values, so a mix-up of the two would show. Sense 0 switches the
  // front off, while sense 3 leaves the rear on with 3 as its first parameter; the default front
  // sense 2 gives 6 instead.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_MOTION_SENSE, 0), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_REAR_MOTION_SENSE, 3), 1);
  EXPECT_EQ(AppInitMotion(), 1);
  EXPECT_EQ(h_.Record().motion.frontMotionSense, 0);
  EXPECT_EQ(h_.Record().motion.rearMotionEnable, 1);
  EXPECT_EQ(h_.Record().motion.rearMotionParam[1][0], 3);
  EXPECT_TRUE(Logged("Front(0/0) Motion Event Disable"));
  EXPECT_TRUE(Logged("Rear[1](3/10) Motion Event Enable"));
}

// ---- Night vision, ADAS, live-only, fixed values ----

TEST_F(RecordInfoTest, NightVisionByForceModeTypeAndSetting) {
  struct Case {
    // The forced option wins and prints no line. Otherwise night vision is off in mode 0 even with
    // the setting at 1, and follows the setting in mode 1. The types change only the word in the
    // line: driveType counts in mode 0, parkType in mode 1, as the last row with both set shows.
    int forced, mode, driveType, parkType, setting;
    uint8_t nightVision;
    const char* line;  // null: no night-vision line
  } cases[] = {
      {1, 0, 0, 0, 0, 1, nullptr},
      {1, 1, 0, 1, 0, 1, nullptr},
      {0, 0, 0, 0, 1, 0, "\033[1;32m[normal night vision off in driving!!]\033[0m"},
      {0, 0, 1, 0, 1, 0, "\033[1;32m[timelapse night vision off in driving!!]\033[0m"},
      {0, 1, 0, 0, 1, 1, "[normal night vision on in parking!!]"},
      {0, 1, 0, 0, 0, 0, "[normal night vision off in parking!!]"},
      {0, 1, 0, 1, 1, 1, "[timelapse night vision on in parking!!]"},
      {0, 1, 1, 1, 0, 0, "[timelapse night vision off in parking!!]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "forced");
    h_.State().options.forcedNightVision = c.forced;
    h_.Info().recordMode = c.mode;
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_DRIVE_MODE, c.driveType), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, c.parkType), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_NIGHT_VISION, c.setting), 1);
    // A value the fill must overwrite; with 0 here, the check of parkIR would pass even if the
    // field were left alone.
    h_.Record().parkIR = 7;
    h_.ClearLog();
    ROADREC_INFO r = Fill();
    EXPECT_EQ(r.nightVision, c.nightVision);
    EXPECT_EQ(r.parkIR, 0);
    std::string log = h_.Log();
    if (c.line)
      EXPECT_TRUE(Logged(c.line)) << log;
    else
      EXPECT_EQ(log.find("night vision"), std::string::npos) << log;
  }
}

TEST_F(RecordInfoTest, AdasWhenLaneOrStopAndGoIsOn) {
  struct Case {
    int ldws, stopGo;
    uint8_t adas;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetAdasTypeValue(SYSENV_ID_ADAS_LDWS, c.ldws), 1);
    ASSERT_EQ(SetAdasTypeValue(SYSENV_ID_ADAS_STOP_GO, c.stopGo), 1);
    // This one is on in all four rows, so the row {0, 0} with its expected 0 shows that it does
    // not raise the flag by itself.
    ASSERT_EQ(SetAdasTypeValue(SYSENV_ID_ADAS_FCWS, 1), 1);
    EXPECT_EQ(Fill().adas, c.adas) << c.ldws << "/" << c.stopGo;
  }
}

TEST_F(RecordInfoTest, LaneSetUpFromTheAdasRecord) {
  ADAS_INFO* a = AppGetAdasInfo();
  // The pointer leads to the controller's own ADAS data, so the changes below outlast the fill
  // unless they are taken back. Other cases depend on that: StepsInOrderWithTheirLogLines expects
  // the angles and positions to print as 0.
  ADAS_INFO saved = *a;
  a->ldwsLeftAngle = 31;
  a->ldwsRightAngle = 149;
  a->heightOffset = 80;
  a->vertexBoxVgap = 81;
  a->vertexBoxHgap = 90;
  a->ldwsDebug = 2;
  a->bonnetY = 360;
  a->centerX = 400;
  a->stopngoDebug = 3;
  a->horizonY = 77;  // not part of the record
  ROADREC_INFO r = Fill();
  *a = saved;
  const ROADREC_ADAS_PARAM& p = r.adasParam;
  EXPECT_EQ(p.ldwsLeftAngle, 31);
  EXPECT_EQ(p.ldwsRightAngle, 149);
  EXPECT_EQ(p.heightOffset_init, 80);
  EXPECT_EQ(p.vertex_box_vgap, 81);
  EXPECT_EQ(p.vertex_box_hgap, 90);
  EXPECT_EQ(p.ldwsDebug, 2);
  EXPECT_EQ(p.bonnetY, 360);
  EXPECT_EQ(p.centerX, 400);
  EXPECT_EQ(p.stopngoDebug, 3);
  EXPECT_TRUE(Logged("record adas Langle:31, Rangle:149, Bonnet:360, Center:400"));
}

TEST_F(RecordInfoTest, LiveOnlyTakesChannelZerosRectangles) {
  Rears({1, 1, 0});
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_ZOOM, 1), 1);
  // Any non-zero value means live-only. 1, 5 and -1 must give the same rectangles, those of
  // channel 0, and the value itself appears unchanged in the log line.
  for (int liveOnly : {1, 5, -1}) {
    ROADREC_INFO r = Fill(1, liveOnly);
    Rects want{};
    GetPipLiveOnlyPositionValue(0, &want.front, want.rear);
    EXPECT_EQ(Text(Of(r)), Text(want));
    // The rear scan runs in live-only too: both connected cameras are counted although the rear
    // rectangles stay empty.
    EXPECT_EQ(r.rearNum, 2);
    EXPECT_TRUE(Logged("init:1,liveOnly:" + std::to_string(liveOnly) + ",pipType:0,pipPosition:0,tempOn:0,adas:0,"
                       "offReason:0,wdr:0"));
  }
  EXPECT_EQ(Text(h_.Record().pip.rear[0]), "0,0,0,0,0,0,0,0,0") << "no rear picture";
}

// The values the fill always writes, and the gaps, from a record of 0xFF bytes.
TEST_F(RecordInfoTest, FixedValuesAndGapsOverAFilledRecord) {
  memset(&h_.Record(), 0xFF, sizeof(ROADREC_INFO));
  ROADREC_INFO r = Fill();
  EXPECT_EQ(r.fixedSizeType, 0);
  EXPECT_EQ(r.memoryManage, 0);
  EXPECT_EQ(r.fixedEnable, 1);
  EXPECT_EQ(r.offReason, 0);
  EXPECT_EQ(r.parkIR, 0);
  EXPECT_EQ(r.reserved380, 0);
  EXPECT_EQ(r.reserved392, 0);
  struct Gap {
    // Byte positions in ROADREC_INFO that must read 0 after the fill. They are tied to the layout
    // of the struct: adding, removing or resizing a field moves the ones behind it, and this table
    // has to move with them.
    int from, to;  // inclusive
  } gaps[] = {{33, 35},   {43, 43},   {98, 99},   {109, 111}, {149, 151}, {427, 427}, {467, 467}, {507, 515},
              {519, 519}, {522, 523}, {689, 691}, {701, 703}, {706, 707}, {725, 727}};
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
  for (const Gap& g : gaps)
    for (int i = g.from; i <= g.to; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  // The recorder's own fields stay as they were.
  for (size_t off : {offsetof(ROADREC_INFO, version), offsetof(ROADREC_INFO, realParkMode),
                     offsetof(ROADREC_INFO, recordStatus), offsetof(ROADREC_INFO, eventStatus),
                     offsetof(ROADREC_INFO, snapshotStatus), offsetof(ROADREC_INFO, userDataRate),
                     offsetof(ROADREC_INFO, userDataEnable), offsetof(ROADREC_INFO, returnMute)})
    EXPECT_EQ(bytes[off], 0xFF) << "offset " << off;
}

TEST_F(RecordInfoTest, SnapshotAndDriverValues) {
  h_.Info().recordMode = 1;
  h_.Info().tempOn = 1;
  h_.Info().gpsSenseLog = 1;
  // Two bits are set here, and the second card then gets the drive ratio 60 that the first one
  // has. In StepsInOrderWithTheirLogLines, which leaves the bits alone, the ratios of SD1 print as
  // 0.
  h_.Info().sdStatusBits = 0x03;
  ctltest::SetDiskSize(SD_INFO{30436, 32, 21007});
  h_.Calls().Answer("CMic::GetVolume", 37);
  h_.Calls().Answer("CMic::GetMute", 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEED_UNIT, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_HDR, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_DRIVE_MODE, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, 1), 1);
  ROADREC_INFO r = Fill();
  EXPECT_EQ(r.recordMode, 1);
  EXPECT_EQ(r.tempOn, 1);
  EXPECT_EQ(r.gpsTest, 1);
  EXPECT_EQ(r.sdInfo.totalMB, 30436);
  EXPECT_EQ(r.sdInfo.clusterKB, 32);
  EXPECT_EQ(r.sdInfo.freeMB, 21007);
  EXPECT_EQ(r.micVolume, 37);
  EXPECT_EQ(r.micMute, 1);
  EXPECT_EQ(r.speedUnit, 1);
  EXPECT_EQ(r.frontWDR, 1);
  EXPECT_EQ(r.timelapse.timelapseDrive, 1);
  EXPECT_EQ(r.timelapse.timelapsePark, 1);
  EXPECT_EQ(r.sdRatio[1].ratioDrive, 60) << "card 2 present";
  EXPECT_TRUE(Logged("SD1 ratio - Drive:60, Event:20, Park:10, Manual:0/10, EJpeg:0, UJpeg:100"));
  EXPECT_TRUE(Logged("init:1,liveOnly:0,pipType:2,pipPosition:0,tempOn:1,adas:0,offReason:0,wdr:1"));
  EXPECT_EQ(h_.Calls().Find("CSDcard::GetDiskSize(0)"), 0) << "the first thing asked";
}

// Each output of the frame-rate queries goes to its own field.
TEST_F(RecordInfoTest, RatesGoToTheirOwnFields) {
  ROADREC_INFO r = Fill();
  for (int ch = 0; ch < 4; ++ch) {
    // The same four variables take the results of three queries in turn, so the checks for one
    // query must stand before the next call overwrites them.
    int a, b, c, d;
    GetDriveFPSValue(ch, &a, &b, &c, &d);
    EXPECT_EQ(r.fps.driveCapFPS[ch], a);
    EXPECT_EQ(r.fps.driveEncFPS[ch], b);
    EXPECT_EQ(r.timelapse.timelapseDriveCapFPS[ch], c);
    EXPECT_EQ(r.timelapse.timelapseDriveEncFPS[ch], d);
    GetParkFPSValue(ch, &a, &b, &c, &d);
    EXPECT_EQ(r.fps.parkCapFPS[ch], a);
    EXPECT_EQ(r.fps.parkEncFPS[ch], b);
    EXPECT_EQ(r.timelapse.timelapseParkCapFPS[ch], c);
    EXPECT_EQ(r.timelapse.timelapseParkEncFPS[ch], d);
    GetDriveTimelapseGOP_P_Value(ch, &a, &b);
    EXPECT_EQ(r.timelapse.timelapseDriveGOP[ch], a);
    EXPECT_EQ(r.timelapse.timelapseDrivePCnt[ch], b);
    EXPECT_EQ(r.timelapse.timelapseParkPlayFPS[ch], GetParkTimelapsePlayFPSValue(ch));
  }
  // Guards the test itself. If two tables held equal numbers, swapped fields would pass unnoticed;
  // for channel 0 the rates are 30 for normal drive, 2 for time-lapse drive and 1 for time-lapse
  // park.
  EXPECT_NE(r.fps.driveCapFPS[0], r.timelapse.timelapseDriveCapFPS[0]) << "the tables tell the fields apart";
  EXPECT_NE(r.timelapse.timelapseDriveCapFPS[0], r.timelapse.timelapseParkCapFPS[0]);
}

// ---- The clock ----

TEST_F(RecordInfoTest, ClockOnlyWithInit) {
  // 0x5A marks the clock fields. With init 0 the fill must neither write them nor ask the clock
  // driver, so the whole pattern has to survive.
  memset(&h_.Record().rtcTm, 0x5A, sizeof(WIRE_TM));
  ROADREC_INFO r = Fill(0);
  const uint8_t* t = reinterpret_cast<const uint8_t*>(&r.rtcTm);
  for (size_t i = 0; i < sizeof(WIRE_TM); ++i) EXPECT_EQ(t[i], 0x5A) << "left as it was";
  EXPECT_EQ(h_.Calls().Find("CRtc::GetTime"), -1);
  r = Fill(1);
  // The clock double stands at 5 March 2024, 06:07:08, a Tuesday. The record keeps the conventions
  // of struct tm: 2024 - 1900 = 124, and weekday 2 counted from Sunday as 0.
  EXPECT_EQ(r.rtcTm.tm_year, 124) << "years since 1900";
  EXPECT_EQ(r.rtcTm.tm_mon, 2) << "March, counted from 0";
  EXPECT_EQ(r.rtcTm.tm_mday, 5);
  EXPECT_EQ(r.rtcTm.tm_hour, 6);
  EXPECT_EQ(r.rtcTm.tm_min, 7);
  EXPECT_EQ(r.rtcTm.tm_sec, 8);
  EXPECT_EQ(r.rtcTm.tm_wday, 2);
  EXPECT_EQ(r.rtcTm.tm_zone, 0u);
  int rtc = h_.Calls().Find("CRtc::GetTime");
  EXPECT_GT(rtc, h_.Calls().Find("CMic::GetMute")) << "the clock is read last";
}

// Without drivers: no card sizes, no cameras, the microphone by the voice
// setting and the board's clock.
TEST_F(RecordInfoTest, WithoutDrivers) {
  ctltest::RemoveDriverDoubles();
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_VOICE_RECORD, 0), 1);
  Rears({1, 1, 1});  // the manager's stand-in still answers; no rear driver to ask
  // The board's clock moves on during the test, so the time in the record is held between two
  // readings, with one second to spare on either side because mktime gives whole seconds.
  time_t before = Clock_GetSystemTime();
  ROADREC_INFO r = Fill();
  time_t after = Clock_GetSystemTime();
  // The doubles go back in straight after the fill, before the checks, so that a failing one does
  // not leave the process without them.
  ctltest::InstallDriverDoubles();
  EXPECT_EQ(r.sdInfo.totalMB, 0);
  EXPECT_EQ(r.micVolume, 100);
  EXPECT_EQ(r.micMute, 1) << "voice recording off";
  struct tm t = WireTmToTm(r.rtcTm);
  time_t got = mktime(&t);
  EXPECT_GE(got, before - 1);
  EXPECT_LE(got, after + 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_VOICE_RECORD, 1), 1);
  ctltest::RemoveDriverDoubles();
  r = Fill();
  ctltest::InstallDriverDoubles();
  EXPECT_EQ(r.micMute, 0);
}

// The settings applied at card-ready mute the microphone when voice recording
// is off, so that the block's mute follows the setting.
TEST_F(RecordInfoTest, SettingsApplyMutesTheMicrophoneWhenVoiceRecordingIsOff) {
  for (int voice : {1, 0}) {
    SCOPED_TRACE(voice);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_VOICE_RECORD, voice), 1);
    // Cleared after the setting is saved, so that the calls checked below come from
    // AppNewSettingApply. Both directions are checked in both rounds, which also rules out a mute
    // followed by an unmute.
    h_.Calls().Clear();
    AppNewSettingApply(1);
    EXPECT_EQ(h_.Calls().Find("CMic::Mute()") >= 0, voice == 0);
    EXPECT_EQ(h_.Calls().Find("CMic::Unmute()") >= 0, voice == 1);
  }
}

// ---- Order and log lines ----

TEST_F(RecordInfoTest, StepsInOrderWithTheirLogLines) {
  ROADREC_INFO r = Fill();
  // The drivers and services in the order of the steps.
  std::vector<std::string> order = {"CSDcard::GetDiskSize(0)", "DeviceDrvRearConnect(0)", "DeviceDrvRearConnect(2)",
                                    "AppGetAdasInfo()",        "CMic::GetVolume()",       "CMic::GetMute()",
                                    "CRtc::GetTime()"};
  // Starting at -1 makes the first search begin at index 0. Later ones begin behind the previous
  // hit, so a call that came too early does not count.
  int at = -1;
  for (const std::string& call : order) {
    int next = h_.Calls().Find(call, at + 1);
    EXPECT_GT(next, at) << call;
    at = next;
  }
  std::vector<std::string> lines = {
      "Front(6/10) Motion Event Enable",
      "resolution Cap(1920X1080)Drv(1920X1080)Prk(1920X1080) Cap(1920X1080)Drv(1920X1080)Prk(1920X1080) "
      "Cap(1920X1080)Drv(1920X1080)Prk(1920X1080)",
      "fps DRIVE capfps:30/30/30,encfps:30/30/30 PARK capfps:30/30/30,encfps:30/30/30",
      "duration DRIVE(60sec),EVENT(10sec,20sec),PARK(10sec,20sec),USER(10sec,50sec),PARKEVENT(10sec,20sec)",
      "timelapse DRIVE(0,900sec) capfps:2/2/2,encfps:2/2/2,playfps:30/30/30,gop:30/30/30,pcnt:29/29/29",
      "timelapse PARK(0,1800sec) capfps:1/1/1,encfps:1/1/1,playfps:30/30/30,gop:30/30/30,pcnt:29/29/29",
      "SD0 ratio - Drive:60, Event:20, Park:10, Manual:0/10, EJpeg:0, UJpeg:100",
      "SD0 enable - Drive:1, Event:1, Park:1, Manual:1, EJpeg:0, UJpeg:1",
      "SD0 ratioParkEvent:10, parkEvtEnable:1",
      "SD1 ratio - Drive:0, Event:0, Park:0, Manual:0/0, EJpeg:0, UJpeg:0",
      "SD1 enable - Drive:0, Event:0, Park:0, Manual:0, EJpeg:0, UJpeg:0",
      "SD1 ratioParkEvent:0, parkEvtEnable:0",
      "record adas Langle:0, Rangle:0, Bonnet:0, Center:0",
      "\033[1;32m[normal night vision off in driving!!]\033[0m",
      "init:1,liveOnly:0,pipType:2,pipPosition:0,tempOn:0,adas:0,offReason:0,wdr:0",
      "Total:0,rearConnect[0]:0,rearIndex[0]:0,rearResolution[0]:-1",
      "Total:0,rearConnect[1]:0,rearIndex[1]:0,rearResolution[1]:-1",
      "Total:0,rearConnect[2]:0,rearIndex[2]:0,rearResolution[2]:-1",
  };
  int line = -1;
  for (const std::string& text : lines) {
    int next = LineAt(text, line + 1);
    EXPECT_GT(next, line) << text << "\nin:\n" << h_.Log();
    // The position moves on only after a hit. One line that is missing then gives one failure, and
    // the lines behind it are still searched from the last good place.
    if (next > line) line = next;
  }
  EXPECT_EQ(r.recordStatus, -1) << "the recorder has not reported";
}

// ---- Bad settings ----

TEST_F(RecordInfoTest, CorruptedSettingsReadAsTheirDefaults) {
  // The hook stores the numbers as they are, and the fill has to cope with them when it reads. The
  // expected results are those of the defaults: sense 1000 reads as 2, which gives the first
  // motion parameter 6.
  SysenvTestSetRawValue(SYSENV_ID_VIDEO_BITRATE, 77);
  SysenvTestSetRawValue(SYSENV_ID_MEMORY_ASSIGN, -4);
  SysenvTestSetRawValue(SYSENV_ID_PIP_TYPE, 200);
  SysenvTestSetRawValue(SYSENV_ID_FRONT_MOTION_SENSE, 1000);
  // One camera is needed here: with the front alone the picture type is 2 whatever the setting
  // says, and the 0 expected below would not come from the setting.
  Rears({1, 0, 0});
  ROADREC_INFO r = Fill();
  EXPECT_EQ(r.bitrate.driveFrontBitrate, 7000000);
  EXPECT_EQ(r.bitrate.parkRearBitrate, 5000000);
  EXPECT_EQ(r.sdRatio[0].ratioDrive, 60);
  EXPECT_EQ(r.sdRatio[0].parkEnable, 1);
  EXPECT_EQ(r.pip.pipType, 0);
  EXPECT_EQ(r.motion.frontMotionSense, 2);
  EXPECT_EQ(r.motion.frontMotionParam[0], 6);
}

}  // namespace
