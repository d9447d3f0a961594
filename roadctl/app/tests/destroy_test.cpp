// AppStart's threads and AppDestroy, and the stand-in threads they run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "recording_seam.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::FindLine;
using ctltest::Lines;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;
using ctltest::WaitFor;

// Every test gets its own board and recording seam. As members they are built before SetUp and
// destroyed only after TearDown, so AppDestroy(1) and DeInit still run with both in place.
class DestroyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body, but gtest still runs TearDown.
    ASSERT_EQ(IPCMessageInit(1, "RoadCtl"), 1);
    ASSERT_EQ(SystemMessageInit(kPrivateKeyRoadCtl, "RoadCtl"), 1);
  }
  void TearDown() override {
    // Several bodies have already called AppDestroy(1) by now, so a repeated full destroy has to
    // work. For a body that stopped early or called only AppDestroy(0), this is the call that ends
    // the threads.
    AppDestroy(1);
    DeInit();
  }
  AppTestBoard board_;
  RecordingSeam seam_;
};

TEST_F(DestroyTest, FullDestroyStopsTheThreads) {
  StdoutCapture out;
  AppStart();
  ASSERT_TRUE(AppIpcThreadShouldRun());
  AppDestroy(1);
  std::vector<std::string> lines = Lines(out.Take());
  EXPECT_FALSE(AppIpcThreadShouldRun());
  int stop = FindLine(lines, "[APP] stop IPC App Thread");
  int destroyed = FindLine(lines, "[APP] IPC App Destroy");
  // Must hold before the next check: with stop at -1, any position found for the destroy line
  // would pass as later.
  ASSERT_GE(stop, 0);
  EXPECT_GT(destroyed, stop);
  EXPECT_GE(FindLine(lines, "[ADAS] App Adas Destroy"), 0);
  // The list is compared whole, so an extra, missing or reordered seam call fails too.
  EXPECT_EQ(seam_.Calls(), (std::vector<std::string>{"AppAdasCreateThread()", "AppPlayStopWait(0)",
                                                      "AppAdasDestroyThread()", "AppAdasDeInit()",
                                                      "AppRecordDeinit()"}));
}

// The power-off step's AppDestroy(0) leaves the IPC and ADAS threads running.
TEST_F(DestroyTest, HalfDestroyKeepsTheIpcThread) {
  StdoutCapture out;
  AppStart();
  AppDestroy(0);
  EXPECT_TRUE(AppIpcThreadShouldRun());
  // The log line for the unknown id 1234 can only come from a thread that still receives after
  // AppDestroy(0).
  IPC_MESSAGE m{};
  m.type = IPC_MSG_TYPE_ROADCTL;
  m.id = 1234;
  ASSERT_EQ(IPCMessageSend(m), 1);
  EXPECT_TRUE(ctltest::WaitForText(out, "[APP] app ipc msg : Unknown msg - 1234\n"));
  // Ends the threads while out is still in scope; TearDown would do so only after the capture is
  // gone.
  AppDestroy(1);
}

// The ADAS stand-in frees what it drops.
TEST_F(DestroyTest, AdasThreadDropsAndFreesItsPosts) {
  StdoutCapture out;
  // Taken before AppStart and before the payload exists, so the count can return to it only once
  // the payload is freed and the start itself has left no block behind.
  long before = bbMemLiveBlocks();
  AppStart();
  void* payload = bbMemAlloc(16);
  ASSERT_EQ(SystemMessageSend(APP_MSG_TYPE_ADAS, 1001, 1, 16, payload), 1);
  // The free happens on the ADAS thread, hence the polling instead of a direct comparison.
  ASSERT_TRUE(WaitFor([&] { return bbMemLiveBlocks() == before; }));
  AppDestroy(1);
  EXPECT_NE(out.Take().find("[ADAS] app adas msg : Unknown msg - 1001\n"), std::string::npos);
}

TEST_F(DestroyTest, PlayerFlagEndsTheRootsPlayer) {
  pid_t player = board_.StartPeer("roadplay");
  ASSERT_EQ(AppIsRunning("roadplay"), player);
  GetBlackBoxAppInfo()->play = 1;
  StdoutCapture out;
  AppDestroy(1);
  std::vector<std::string> lines = Lines(out.Take());
  EXPECT_EQ(GetBlackBoxAppInfo()->play, 0);
  EXPECT_EQ(AppIsRunning("roadplay"), -1);
  EXPECT_EQ(board_.WaitExit(player), -2) << "KillApp reaps its own child";
  int text = FindLine(lines, "[APP]  Player Run. Kill player process. ");
  // At least 1 and not 0, because the line before it is read next.
  ASSERT_GE(text, 1);
  EXPECT_EQ(lines[text - 1], "[APP] " + std::string(34, '+'));
  EXPECT_EQ(lines[text + 1], "[APP] " + std::string(34, '+'));
}

TEST_F(DestroyTest, SettingFlagDropsAnUnappliedChange) {
  // With true a change is pending and the destroy must cancel it and print the crash box; with
  // false only the setting flag is cleared and no box may appear.
  for (bool update : {true, false}) {
    SCOPED_TRACE(update);
    GetBlackBoxAppInfo()->setting = 1;
    if (update) {
      ASSERT_EQ(SetSettingUpdate(), 1);
    }
    StdoutCapture out;
    AppDestroy(0);
    std::vector<std::string> lines = Lines(out.Take());
    EXPECT_EQ(GetBlackBoxAppInfo()->setting, 0);
    EXPECT_EQ(IsSettingUpdate(), 0);
    EXPECT_GE(FindLine(lines, "[APP] Gui Setting."), 0);
    int crash = FindLine(lines, "[APP]  App Setting Crash. Setting Update Cancel. ");
    EXPECT_EQ(crash >= 0, update);
    if (update) {
      ASSERT_GE(crash, 1);
      EXPECT_EQ(lines[crash - 1], "[APP] " + std::string(43, '+'));
      EXPECT_EQ(lines[crash + 1], "[APP]  (Power off(or reset) on Gui Setting)      ");
      EXPECT_EQ(lines[crash + 2], "[APP] " + std::string(43, '+'));
    }
  }
  // Without the flag the settings-changed flag stays.
  ASSERT_EQ(SetSettingUpdate(), 1);
  // The setting flag is still 0 here from the loop's last pass.
  StdoutCapture out;
  AppDestroy(0);
  EXPECT_EQ(IsSettingUpdate(), 1);
  ClearSettingUpdate();
}

TEST_F(DestroyTest, SettingsAreSavedOnlyWithTheCardReady) {
  SettingBackupLoad();
  int id = 0;
  // Picks a value that differs from the default, so there is a real change to save: a default of 0
  // gives 1, anything else gives 0.
  int value = GetSettingDefaultValue(id) == 0 ? 1 : 0;
  ASSERT_EQ(SaveSettingValue(id, value), 1);
  StdoutCapture out;
  AppDestroy(0);
  EXPECT_FALSE(board_.Exists("/mnt/userdata/sysenv.dat"));
  // Only the card status changes between the two calls, which ties the file's appearance to it.
  GetBlackBoxAppInfo()->sdStatusBits = 0x01;
  AppDestroy(0);
  EXPECT_TRUE(board_.Exists("/mnt/userdata/sysenv.dat"));
}

// Unlike the player test no flag is set first: AppDestroy(0) alone has to end roadrec.
TEST_F(DestroyTest, RecorderIsEnded) {
  pid_t rec = board_.StartPeer("roadrec");
  StdoutCapture out;
  AppDestroy(0);
  EXPECT_EQ(AppIsRunning("roadrec"), -1);
  EXPECT_EQ(board_.WaitExit(rec), -2) << "KillApp reaps its own child";
}

}  // namespace
