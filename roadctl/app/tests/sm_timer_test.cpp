// 223: the expiry of each "App" timer, by the timer table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_harness.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppHarness;
using ctltest::Posted;
using Calls = std::vector<std::string>;

// Feeds the message loop one timer expiry at a time and compares what it caused: log text,
// recorded calls, queued posts and the period the timer has left. SetUp() starts the harness,
// raises the log level to 4 and wipes what the start left behind. ExpireOne() wipes again, queues
// the expiry and runs a single message, so follow-up posts stay queued for the test to inspect.
// The tests go through unused ids, rows that do nothing, rows that stop their timer and post, and
// rows served by a replaceable handler.
class SmTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.Start();
    h_.SetLogLevel(4);
    h_.Calls().Clear();
    h_.ClearLog();
  }
  // One expiry, handled alone; what was posted by it is left queued.
  void ExpireOne(int32_t id) {
    // This also drops the StartTimer() call a test made just before, so the recorded list begins
    // with what the expiry did.
    h_.Calls().Clear();
    h_.ClearLog();
    h_.Expire(id);
    // A fatal failure leaves this helper but not the test that called it.
    ASSERT_EQ(h_.RunOne(), 1);
  }
  std::string TimerLine(long id) { return "[APP] app Ui msg : APP_MSG_ID_UI_TIMER - " + std::to_string(id) + "\n"; }
  AppHarness h_;
};

TEST_F(SmTimer, UnusedAndOutOfRangeIdsOnlyLog) {
  // 0, 1, 3 and 7 lie inside the table but are unused; -1 and 34 are its nearest misses on either
  // side, and the others would index far outside it.
  for (int32_t id : {0, 1, 3, 7, -1, 34, 100, -2147483647}) {
    SCOPED_TRACE(id);
    ExpireOne(id);
    EXPECT_EQ(h_.Log(), TimerLine(id) + "[APP] app TIMER event : Not used TIMER event - " + std::to_string(id) + "\n");
    EXPECT_TRUE(h_.Calls().All().empty());
    EXPECT_TRUE(h_.Queued().empty());
  }
}

TEST_F(SmTimer, TwentyTwentyTwoAndThirtyThreeDoNothing) {
  for (int32_t id : {20, 22, 33}) {
    SCOPED_TRACE(id);
    ExpireOne(id);
    // The timer line and nothing more: an unused id would add a "Not used" line here.
    EXPECT_EQ(h_.Log(), TimerLine(id));
    EXPECT_TRUE(h_.Calls().All().empty());
    EXPECT_TRUE(h_.Queued().empty());
  }
}

TEST_F(SmTimer, TimerTwoStopsItself) {
  // Started for real, so that Fire() has something to deliver and the period of 0 below shows that
  // the expiry stopped it.
  StartTimer(APP_TIMER_ID_RESERVED_2, 500);
  ASSERT_EQ(h_.Fire(APP_TIMER_ID_RESERVED_2), 1);
  h_.Calls().Clear();
  ASSERT_EQ(h_.RunOne(), 1);
  EXPECT_EQ(h_.Calls().All(), Calls{"KillTimer(2)"});
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_RESERVED_2), 0);
  EXPECT_EQ(h_.Fire(APP_TIMER_ID_RESERVED_2), 0);
  EXPECT_TRUE(h_.Queued().empty());
}

// One row: the timer and period to start, the single post its expiry must leave, and a key for the
// extra log lines. The key is not log text itself: "format", "park" and "reset" pick the lines
// built in the loop, and an empty key adds none.
struct StopPost {
  int32_t timer;
  int32_t period;
  Posted post;
  const char* lines;  // after the 223 line
};

TEST_F(SmTimer, StopAndPostRows) {
  const char* stars = "***************************************************************";
  const std::string star_line = std::string("[APP] ") + stars + "\n";
  // The card index shows up twice in the format row: as param1 of the post and as "SD1" in the
  // log.
  h_.Info().sdIndex = 1;
  const StopPost rows[] = {
      {APP_TIMER_ID_FCWS_END, 3000, {APP_MSG_ID_UI_FCWS_END, 0, 0, false}, ""},
      {APP_TIMER_ID_LDWS_END, 3000, {APP_MSG_ID_UI_LDWS_END, 0, 0, false}, ""},
      {APP_TIMER_ID_STOPGO_END, 3000, {APP_MSG_ID_UI_STOP_GO_END, 0, 0, false}, ""},
      {APP_TIMER_ID_FORMAT_WAIT, 30000, {APP_MSG_ID_UI_SD_FORMAT_BY_GUI, 1, 0, false}, "format"},
      {APP_TIMER_ID_PARK_TIMEOUT, 1800000, {APP_MSG_ID_UI_BATTERY_PARK_TIMEOUT, 0, 0, false}, "park"},
      {APP_TIMER_ID_AUTO_RESET, 120000, {APP_MSG_ID_UI_BATTERY_DC_OUT, 0, 0, false}, "reset"},
  };
  for (const StopPost& row : rows) {
    SCOPED_TRACE(row.timer);
    StartTimer(row.timer, row.period);
    ExpireOne(row.timer);
    EXPECT_EQ(h_.Calls().All(), Calls{"KillTimer(" + std::to_string(row.timer) + ")"});
    EXPECT_EQ(h_.TimerPeriod(row.timer), 0);
    EXPECT_EQ(h_.Queued(), std::vector<Posted>{row.post});
    std::string want = TimerLine(row.timer);
    std::string what = row.lines;
    if (what == "format")
      want += star_line + "[APP]  Need Format Wait timer is expired. start SD1 Format. \n" + star_line;
    else if (what == "park")
      want += star_line + "[APP]  Park Timeout \n" + star_line;
    else if (what == "reset")
      want += "[APP]  Auto Reset:Send DC-OUT \n";
    // The post's own line (level 3).
    if (row.post.param1)
      want += "[APP] APP_MSG_TYPE_UI param - " + std::to_string(row.post.id) + ", " + std::to_string(row.post.param1) + "\n";
    else
      want += "[APP] APP_MSG_TYPE_UI - " + std::to_string(row.post.id) + "\n";
    EXPECT_EQ(h_.Log(), want);
    // A post left behind would be first in the queue in the next round, and RunOne() would handle
    // it instead of the next expiry.
    h_.TakePosts();  // the posted message is its handler's business
  }
}

TEST_F(SmTimer, TwentyThreeEndsTheParkEventPause) {
  // Set by hand, so that the 0 below must come from the expiry.
  h_.State().parkEventPause = 1;
  StartTimer(APP_TIMER_ID_PARK_EVENT_ENABLE, 60000);
  ExpireOne(APP_TIMER_ID_PARK_EVENT_ENABLE);
  EXPECT_EQ(h_.State().parkEventPause, 0);
  EXPECT_EQ(h_.Calls().All(), Calls{"KillTimer(23)"});
  const std::string plus = "[APP] ++++++++++++++++++++++++\n";
  EXPECT_EQ(h_.Log(), TimerLine(23) + plus + "[APP]  Park Event Enable(0) \n" + plus);
  EXPECT_TRUE(h_.Queued().empty());
}

TEST_F(SmTimer, TwentyEightRefreshesTheSnapshotAndThirtyTwoShowsTheUsage) {
  ExpireOne(APP_TIMER_ID_INFO_UPDATE);
  // Index 0 makes the refresh the first call, so the history call has to follow it.
  EXPECT_EQ(h_.Calls().Find("AppInfoUpdate()"), 0);
  EXPECT_GE(h_.Calls().Find("history_set_drive("), 0);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_INFO_UPDATE), 1000) << "it keeps running";
  ExpireOne(APP_TIMER_ID_USAGE);
  EXPECT_NE(h_.Log().find("[APP] Temp:"), std::string::npos) << h_.Log();
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_USAGE), 5000);
}

// The rows left to other parts: their handler, or the line of a row not built.
AppUiAction Hook(int32_t id, POWER_OFF* result) {
  ctltest::RecordCall(0, "hook(%d)", id);
  // Every id is recorded; the alive time-out also fills in a result and asks the loop to return,
  // while the others continue.
  if (id == APP_TIMER_ID_ALIVE_TIMEOUT) {
    *result = POWER_OFF{7, 9};
    return APP_UI_RETURN;
  }
  return APP_UI_CONTINUE;
}

TEST_F(SmTimer, HookRowsGoToTheirHandler) {
  const int32_t hooks[] = {8, 9, 10, 14, 15, 16, 18, 19, 21, 24, 25, 26, 27, 29, 30, 31};
  for (int32_t id : hooks) {
    SCOPED_TRACE(id);
    // A row without a handler must log its name and id. One that has a handler is not run as it
    // stands, just with the replacement below.
    if (!AppTimerHandlerOf(id)) {
      ExpireOne(id);
      EXPECT_EQ(h_.Log(), TimerLine(id) + "[APP] app TIMER event : " + AppTimerIdName(id) + " - " +
                              std::to_string(id) + "\n");
    }
    h_.ReplaceTimerHandler(id, Hook);
    ExpireOne(id);
    EXPECT_EQ(h_.Calls().All(), Calls{"hook(" + std::to_string(id) + ")"});
  }
  // A hook may end the run.
  h_.ReplaceTimerHandler(APP_TIMER_ID_ALIVE_TIMEOUT, Hook);
  h_.Expire(APP_TIMER_ID_ALIVE_TIMEOUT);
  // RunOne() gives 2 when a handler ends the run and 1 when the loop may go on, which is why this
  // expiry doesn't go through ExpireOne().
  EXPECT_EQ(h_.RunOne(), 2);
  EXPECT_EQ(h_.result().command, 7);
  EXPECT_EQ(h_.result().subtype, 9);
}

TEST_F(SmTimer, TheTimerLineNeedsLevelFour) {
  // Timer 20 logs nothing but its timer line, so an empty log shows that the line is held back at
  // level 0.
  h_.SetLogLevel(0);
  ExpireOne(APP_TIMER_ID_RESERVED_20);
  EXPECT_EQ(h_.Log(), "");
}

}  // namespace
