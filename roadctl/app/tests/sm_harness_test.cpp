// The harness itself: the shared queues read back by type, the doubles and
// stand-ins with scripted results, queued posts, the board root.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_harness.h"
#include "drivers/led/led.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_services.h"
#include "drivers/manager/device_drv.h"

namespace {

using ctltest::AppHarness;
using ctltest::Posted;

// Checks the test harness by using it directly: typed messages are sent and taken back, recorded
// calls are given scripted answers, posts are queued and inspected, timers are fired by hand and a
// file is written under a board root. Each test builds its own AppHarness and compares what that
// object recorded. Tests that post UI messages or start timers call Start() first.
TEST(SmHarness, SharedQueuesReadBackByType) {
  AppHarness h;
  for (int32_t type : {3000, 4000, 5000, 7000, 8000, 9000}) {
    IPC_MESSAGE m;
    memset(&m, 0, sizeof(m));
    m.type = type;
    m.id = type + 1;
    m.size = 4;
    memcpy(m.data, &type, 4);
    ASSERT_GT(IPCMessageSend(m), 0) << type;
  }
  // The take order differs from the send order, so TakeIpc() must select by type: 9000 was sent
  // last and is taken first. The second take of a type must be empty, since a take removes what it
  // returns.
  for (int32_t type : {9000, 3000, 7000, 4000, 8000, 5000}) {
    SCOPED_TRACE(type);
    std::vector<IPC_MESSAGE> got = h.TakeIpc(type);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, type + 1);
    EXPECT_EQ(got[0].size, 4);
    EXPECT_TRUE(h.TakeIpc(type).empty());
  }
}

TEST(SmHarness, DoublesAndStandInsRecordAndAnswerAsScripted) {
  AppHarness h;
  ASSERT_NE(ledDrv, nullptr);
  EXPECT_EQ(ledDrv->SetStatusMode(5), 1);
  // The double answers 1 until a result is scripted; the same call then returns the scripted 0 and
  // is still recorded.
  h.Calls().Answer("CLed::SetStatusMode", 0);
  EXPECT_EQ(ledDrv->SetStatusMode(6), 0);
  EXPECT_EQ(FWUpgradeFileCheck(), 0);
  h.Calls().Answer("FWUpgradeFileCheck", 1);
  EXPECT_EQ(FWUpgradeFileCheck(), 1);
  // A prompt request, then what reached the player's double.
  EXPECT_EQ(AppPlayWav(4, 1), 1);
  DeviceDrvStopWithRecord();
  EXPECT_EQ(h.LedModes(), (std::vector<int>{5, 6}));
  EXPECT_EQ(h.Prompts(), (std::vector<int>{4}));
  EXPECT_EQ(h.Calls().All(),
            (std::vector<std::string>{"CLed::SetStatusMode(5)", "CLed::SetStatusMode(6)", "FWUpgradeFileCheck()",
                                      "FWUpgradeFileCheck()", "AppPlayWav(4, 1)", "CSpeaker::GetVolume()",
                                      "CAudio::HighPriorityPlay(4, -1, -1, 50)", "DeviceDrvStopWithRecord()"}));
  // The process frame's LED service goes to the LED driver.
  EXPECT_EQ(Seam().LedStatusMode(4), 0);
  EXPECT_EQ(h.LedModes().back(), 4);
  // Without a driver object the service still answers 0, and the last recorded mode stays 4.
  ledDrv = nullptr;
  EXPECT_EQ(Seam().LedStatusMode(3), 0);
  EXPECT_EQ(h.LedModes().back(), 4);
}

TEST(SmHarness, QueuedShowsPostsAndKeepsThem) {
  AppHarness h;
  h.Start();
  // Swapped for a handler that just continues, so that Run() below starts no format.
  h.ReplaceHandler(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, [](const SYSTEM_MESSAGE&, POWER_OFF*) { return APP_UI_CONTINUE; });
  AppUiCommand(APP_MSG_ID_UI_LCD_ON);
  AppUiParamCommand(APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 2);
  AppUi2ParamCommand(APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, 3, 4);
  h.PostData(APP_MSG_ID_UI_SD_STATUS, "abcd", 4);
  // Each entry is id, param1, param2 and whether a payload came along; the data post shows its
  // length 4 as param2.
  const std::vector<Posted> want = {{253, 0, 0, false}, {209, 2, 0, false}, {256, 3, 4, false}, {205, 0, 4, true}};
  EXPECT_EQ(h.Queued(), want);
  // Reading twice shows that looking at the queue leaves it as it was; Run() then drains it and
  // returns the number handled.
  EXPECT_EQ(h.Queued(), want);
  EXPECT_EQ(h.Run(), 4);
  EXPECT_TRUE(h.Queued().empty());
}

TEST(SmHarness, TimersAreHeldUntilFired) {
  AppHarness h;
  h.Start();
  StartTimer(APP_TIMER_ID_RESERVED_22, 1);
  // Long enough for many expiries at a period of 1, so an empty queue shows that they are held.
  usleep(30 * 1000);
  EXPECT_TRUE(h.Queued().empty());
  EXPECT_EQ(h.Fire(APP_TIMER_ID_RESERVED_22), 1);
  EXPECT_EQ(h.Fire(APP_TIMER_ID_AUTO_RESET), 0);  // not running
  EXPECT_EQ(h.Queued(), (std::vector<Posted>{{223, 22, 0, false}}));
}

TEST(SmHarness, FilesLiveUnderTheTestsBoardRoot) {
  AppHarness h;
  h.board().WriteFile("/mnt/mmc/.CONFIG/park.txt", "1\n");
  EXPECT_TRUE(h.board().Exists("/mnt/mmc/.CONFIG/park.txt"));
  EXPECT_EQ(h.board().Host("/mnt/mmc/.CONFIG/park.txt").compare(0, h.board().root().size(), h.board().root()), 0);
  EXPECT_NE(h.board().root(), "");
}

}  // namespace
