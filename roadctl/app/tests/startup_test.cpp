// The start-up order, seen through the recording seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_testkit.h"
#include "recording_seam.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::RecordingSeam;
using ctltest::StdoutCapture;

// Runs the complete AppStartUp() and checks the order of its steps and that queues, threads and
// timers work afterwards. Driver, signal and set-up calls pass through the recording seam, which
// gives one list to compare; the threads show themselves in the captured output. TearDown() runs
// even after a failed assertion and ends what the start-up began, AppDestroy() first and DeInit()
// second.
class StartUpTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AppDestroy(1);
    DeInit();
  }
  AppTestBoard board_;
  RecordingSeam seam_;
};

TEST_F(StartUpTest, Order) {
  char arg0[] = "roadctl";
  // Built like the arguments of main(): a writable string and a closing null entry that the count
  // of 1 leaves out.
  char* argv[] = {arg0, nullptr};
  StdoutCapture out;
  ASSERT_EQ(AppStartUp(1, argv), 1);
  std::string text = out.Take();
  const std::vector<std::string> expected = {
      "DeviceDrvPowerOn()",
      "FWInit()",
      "CatchSignal(9)",
      "CatchSignal(2)",
      "CatchSignal(15)",
      "CatchSignal(6)",
      "CatchSignal(11)",
      "CatchSignal(7)",
      "CatchSignal(8)",
      "CatchSignal(4)",
      "SettingSetDebeg(1, TZ84, APP-Config)",
      "IPCMessageInit(1, RoadCtl)",
      "SystemMessageInit(43214321, RoadCtl)",
      "TimerInit(App, 34)",
      "AppAdasDebugInit()",
      "AppAdasCreateMem()",
      "AppAdasPreInit()",
      "AppSettingBackupLoad()",
      "AppAdasCreateThread()",  // AppStart
      "DeviceDrvInit()",
      "AppDrvSettingInit()",
  };
  // Compared as a whole, so a step added to or moved within the start-up has to change here too.
  EXPECT_EQ(seam_.Calls(), expected);
  EXPECT_TRUE(board_.AllQueues());
  // AppStart's three threads.
  EXPECT_NE(text.find("[APP] IPC App Interface - create ok : pid - 0, tid - "), std::string::npos);
  EXPECT_NE(text.find("[ADAS] App Adas Interface - create ok : pid - 0, tid - "), std::string::npos);
  EXPECT_NE(text.find("[APP] AppMonitorCpuUsage - create ok : ret - 0, tid - "), std::string::npos);
  EXPECT_NE(text.find("blackbox normal mode.\n"), std::string::npos);
}

// The timers post to the state machine's queue as soon as they exist.
TEST_F(StartUpTest, TimersPostToTheStateMachine) {
  char arg0[] = "roadctl";
  char* argv[] = {arg0, nullptr};
  StdoutCapture out;
  ASSERT_EQ(AppStartUp(1, argv), 1);
  out.Take();
  // No state machine runs in this test, so the expiry stays in the queue until the loop below
  // picks it up.
  ASSERT_EQ(StartTimer(5, 20), 1);
  SYSTEM_MESSAGE m{};
  EXPECT_TRUE(ctltest::WaitFor([&] { return SystemMessageReceive(&m, 100, 1) > 0; }));
  KillTimer(5);
  // 223 is the message id shared by the timers; which timer expired is told by param1.
  EXPECT_EQ(m.id, 223);
  EXPECT_EQ(m.param1, 5);
}

}  // namespace
