// The shared status blocks, the 2105 field dump, the park-event record and
// the play-list scan's entry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui_testkit.h"
#include "roadui/gui_log.h"
#include "roadui/gui_status_block.h"
#include "test_support.h"

namespace {

// Looks at raw bytes, so padding and reserved fields count as well as the named ones.
bool AllZero(const void* p, size_t size) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < size; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The level is read from the environment by GuiDebugInit, so setting the variable alone would not
// change a running process.
void SetGuiLevel(const char* level) {
  setenv("BB_DEBUG_GUI", level, 1);
  GuiDebugInit();
}

// Runs first in its process: nothing has written the blocks.
TEST(GuiStatusBlockTest, BlocksAreZeroBeforeAnyMessageAndStayAtOneAddress) {
  // The pointers are taken once and used to the end, which also proves that the clear works in
  // place on the memory callers already hold.
  ROADCTL_INFO* app = GetBlackBoxAppInfo();
  ROADPLAY_INFO* player = GetBlackBoxPlayerInfo();
  GPS_SENSITIVITY* gps = GetBlackBoxGPSSensitivityInfo();
  EXPECT_TRUE(AllZero(app, sizeof(*app)));
  EXPECT_TRUE(AllZero(player, sizeof(*player)));
  EXPECT_TRUE(AllZero(gps, sizeof(*gps)));
  EXPECT_EQ(app->gpsSenseLog, 0) << "a switch to the live screen stays the live screen";
  // The sizes are pinned: adding, removing or resizing a field can move the others and shows up
  // here.
  EXPECT_EQ(sizeof(*app), 356u);
  EXPECT_EQ(sizeof(*player), 380u);
  EXPECT_EQ(sizeof(*gps), 272u);

  // A non-zero pattern in every byte, so that zeros after the clear can only come from the clear.
  // The getters called in between must return the same blocks and not fresh ones.
  memset(app, 0x5A, sizeof(*app));
  memset(player, 0x5A, sizeof(*player));
  memset(gps, 0x5A, sizeof(*gps));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetBlackBoxAppInfo(), app);
    EXPECT_EQ(GetBlackBoxPlayerInfo(), player);
    EXPECT_EQ(GetBlackBoxGPSSensitivityInfo(), gps);
  }
  GuiStatusBlocksClear();
  EXPECT_TRUE(AllZero(app, sizeof(*app)));
  EXPECT_TRUE(AllZero(player, sizeof(*player)));
  EXPECT_TRUE(AllZero(gps, sizeof(*gps)));
}

TEST(GuiStatusBlockTest, TheFieldDumpPrintsEveryLineInOrderAtLevelFour) {
  ROADCTL_INFO info;
  memset(&info, 0, sizeof(info));
  // A version that fills its field without a NUL; the text after it is not
  // printed.
  memcpy(info.version, "V1.2.3-abcdefghijklm", sizeof(info.version));
  // Text placed in another field; the dump has no line for it, so an XX in the output would mean
  // that the version was printed past its end.
  memcpy(info.speedCamVersion, "XX", 2);
  info.powerStatus = 1;
  info.recordMode = 1;
  info.recordStatus = 1;
  // From here to rearConnected each value differs from the others, so a line that printed a
  // neighbouring field would be noticed.
  info.eventStatus = 3;
  info.play = 4;
  info.setting = 5;
  info.snapshotStatus = 6;
  info.parkEventGsensor = 7;
  info.parkEventMotion = 8;
  info.rearConnected = 200;  // a byte: no sign
  info.rearCount = 2;
  info.reserved239 = 0x7F;  // the byte after rearNum is not part of it
  info.gpsState = 2;
  // A float near 3733 has steps of 1/4096, about 0.00024. The nearest one to 3733.1234 is
  // 3733.12329, which is why the expected line ends in 1233.
  info.latitude = 3733.1234f;
  info.longitude = 12702.5f;
  info.speed = 61.25f;
  info.accStatus = 1;
  info.voltageType = 12;
  // Printed with one decimal, so 12.36 is rounded up to 12.4.
  info.voltage = 12.36f;
  info.sdStatus = 9;
  // These three values are exact in binary, so their four decimals involve no rounding.
  info.gX = -0.5f;
  info.gY = 0.0625f;
  info.gZ = 1.0f;
  info.rearStatusRaw[0] = 10;
  info.rearStatusRaw[1] = 11;
  info.rearStatusRaw[2] = 12;
  info.accRaw = 13;
  // A negative value, to show that this field keeps its sign, unlike the byte above that must
  // print as 200.
  info.dcRaw = -14;

  SetGuiLevel("4");
  CaptureStdout out;
  GuiAppInfoDebug(&info);
  std::vector<std::string> lines = Lines(out.Take());
  const std::vector<std::string> want = {
      "[GUI] app version      - V1.2.3-abcdefghijklm",
      "[GUI] app powerStatus  - 1",
      "[GUI] app recordMode   - 1",
      "[GUI] app recordStatus - 1",
      "[GUI] app eventStatus  - 3",
      "[GUI] app playEnter    - 4",
      "[GUI] app settingEnter - 5",
      "[GUI] app snapshotStatus-6",
      "[GUI] app parkGsensorEventNum- 7",
      "[GUI] app parkMotionEventNum - 8",
      "[GUI] app rearConnect  - 200",
      "[GUI] app rearNum      - 2",
      "[GUI] app gpsStatus    - 2",
      "[GUI] app gpsLatitude  - 3733.1233",
      "[GUI] app gpsLongitude - 12702.5000",
      "[GUI] app gpsSpeed     - 61.2500",
      "[GUI] app accStatus    - 1",
      "[GUI] app voltageType  - 12",
      "[GUI] app voltageLevel - 12.4",
      "[GUI] app sdStatus     - 9",
      "[GUI] app gsensorX     - -0.5000",
      "[GUI] app gsensorY     - 0.0625",
      "[GUI] app gsensorZ     - 1.0000",
      "[GUI] app rawRearStatus[0]- 10",
      "[GUI] app rawRearStatus[1]- 11",
      "[GUI] app rawRearStatus[2]- 12",
      "[GUI] app rawAccStatus - 13",
      "[GUI] app rawDcStatus  - -14",
  };
  // The whole list is compared, so order, labels and their uneven spacing are all fixed, and an
  // extra line fails as well.
  EXPECT_EQ(lines, want);

  SetGuiLevel("3");
  CaptureStdout quiet;
  GuiAppInfoDebug(&info);
  EXPECT_EQ(quiet.Take(), "") << "trace level 4 only";
  unsetenv("BB_DEBUG_GUI");
  // Reads the level again after the variable is gone; otherwise level 3 would stay in force for
  // the tests that follow.
  GuiDebugInit();
}

TEST(GuiStatusBlockTest, TheParkEventRecordIsAbsentUntilStoredThenRoundTrips) {
  // Holds only while no earlier test in the process has stored a record, since the clear does not
  // remove one.
  EXPECT_EQ(CheckParkEventInfoSave(), 0) << "nothing stored yet in this process";
  // Starting values other than zero, so the zeros checked below must have been written by the
  // call.
  int g = -1, m = -1;
  BB_TM start, end;
  memset(&start, 0x33, sizeof(start));
  GetParkEventInfo(&g, &m, &start, &end);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(m, 0);
  EXPECT_TRUE(AllZero(&start, sizeof(start)));

  // The last three numbers fill the structure's padding bytes. Both the start and the end time get
  // their own, so the byte comparison below also catches a copy made field by field.
  BB_TM in_start{2026, 12, 27, 6, 5, 4, {1, 2, 3}};
  BB_TM in_end{2026, 12, 27, 7, 8, 9, {4, 5, 6}};
  SetParkEventInfo(3, 5, in_start, in_end);
  EXPECT_EQ(CheckParkEventInfoSave(), 1);
  GetParkEventInfo(&g, &m, &start, &end);
  EXPECT_EQ(g, 3);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(memcmp(&start, &in_start, sizeof(BB_TM)), 0) << "copied whole, padding too";
  EXPECT_EQ(memcmp(&end, &in_end, sizeof(BB_TM)), 0);
  // Null is accepted for outputs the caller does not want; the remaining one is still filled in.
  GetParkEventInfo(nullptr, &m, nullptr, nullptr);
  EXPECT_EQ(m, 5);

  GuiStatusBlocksClear();
  // The record is kept apart from the status blocks, so clearing those must not lose it.
  EXPECT_EQ(CheckParkEventInfoSave(), 1) << "the start-up clear keeps the record";
}

TEST(GuiStatusBlockTest, PlayerFileScanSetsTheListTypeThenScans) {
  SetGuiLevel("0");
  CaptureStdout out;
  PlayerFileScan(2);
  EXPECT_EQ(Lines(out.Take()), (std::vector<std::string>{"[GUI] stand-in GuiPlayerSetListType(2)",
                                                         "[GUI] stand-in GuiPlayListFileScan"}));
  unsetenv("BB_DEBUG_GUI");
}

}  // namespace
