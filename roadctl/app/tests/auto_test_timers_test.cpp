// The test-automation timers: start and stop, restart, channel change, the
// automatic and random events, drive and park changes and the touch period.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler_fixture.h"
#include "roadctl/app_record.h"
#include "roadctl/app_timers.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

class AutoTestTimersTest : public HandlerTest {
 protected:
  AppOptionValues& Options() { return h_.State().options; }

  // The ids posted by each of n expiries of the timer.
  std::vector<int32_t> PostedByExpiries(int32_t timer, int n) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      Expire(timer);
      for (const Posted& p : Posts()) ids.push_back(p.id);
    }
    return ids;
  }
};

// 18: impact, manual, motion in park; impact, manual in drive; type 0x1000
// impacts only. Re-armed at every expiry, while stopped too.
TEST_F(AutoTestTimersTest, AutoEventCyclesByMode) {
  struct Case {
    int mode;
    int32_t type;
    std::vector<int32_t> posts;
  } cases[] = {
      {1, 0, {283, 277, 289, 283, 277, 289, 283}},
      {0, 0, {283, 277, 283, 277, 283}},
      {1, 0x1000, {283, 283, 283}},
      {0, 0x1000, {283, 283}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " type " + std::to_string(c.type));
    Recording(c.mode);
    Options().autoEventSec = 7;
    Options().autoEventType = c.type;
    Clear();
    EXPECT_EQ(PostedByExpiries(APP_TIMER_ID_AUTO_EVENT, static_cast<int>(c.posts.size())), c.posts);
    EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_AUTO_EVENT), 7000);
  }
  // The mode is printed under the label recordStatus.
  EXPECT_TRUE(Logged("[APP]  Auto Event(recordStatus:0, type:1000)\n"));

  h_.Info().recordStatus = 0;
  Options().autoEventSec = 3;
  KillTimer(APP_TIMER_ID_AUTO_EVENT);
  EXPECT_TRUE(PostedByExpiries(APP_TIMER_ID_AUTO_EVENT, 2).empty());
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_AUTO_EVENT), 3000);
}

// 26: the period lies in [minimum, maximum) s, drawn at each expiry; a
// maximum not above the minimum falls back to 10..50 s. Events as timer 18.
TEST_F(AutoTestTimersTest, RandomEventPeriodStaysInItsRange) {
  struct Case {
    int min;
    int max;
    int lo;  // the period's range, s
    int hi;
  } cases[] = {{3, 7, 3, 7}, {5, 6, 5, 6}, {30, 20, 10, 50}, {8, 8, 10, 50}, {0, 0, 10, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    Recording(1);
    Options().randomEventMinSec = c.min;
    Options().randomEventMaxSec = c.max;
    Options().autoEventType = 0;
    Clear();
    std::vector<int32_t> posts;
    for (int i = 0; i < 6; ++i) {
      Expire(APP_TIMER_ID_RANDOM_EVENT);
      int period = h_.TimerPeriod(APP_TIMER_ID_RANDOM_EVENT);
      EXPECT_GE(period, c.lo * 1000);
      EXPECT_LT(period, c.hi * 1000);
      EXPECT_EQ(period % 1000, 0);
      for (const Posted& p : Posts()) posts.push_back(p.id);
    }
    EXPECT_EQ(posts, (std::vector<int32_t>{283, 277, 289, 283, 277, 289}));
    EXPECT_EQ(Logged("[APP] AppTimerRandomEvent: maximum"), c.max <= c.min);
    EXPECT_TRUE(Logged("[APP]  Random Auto Event(recordStatus:1, type:0 duration:"));
  }
  // Stopped: re-armed, nothing posted.
  h_.Info().recordStatus = 0;
  Expire(APP_TIMER_ID_RANDOM_EVENT);
  EXPECT_TRUE(Posts().empty());
  EXPECT_GE(h_.TimerPeriod(APP_TIMER_ID_RANDOM_EVENT), 10000);
}

// 14: a stop while recording, a start while stopped, each re-arming the
// timer with its own period.
TEST_F(AutoTestTimersTest, AutoStartStopAlternates) {
  struct Case {
    int mode;
    int recordStatus;
    int32_t posted;
    int period;
    const char* line;
  } cases[] = {
      {0, 1, 267, 11000, " Auto StartStop:Start -> Stop \n"},
      {1, 1, 275, 11000, " Auto StartStop:Start -> Stop \n"},
      {0, 0, 263, 22000, " Auto StartStop:Stop -> Start \n"},
      {1, 0, 269, 22000, " Auto StartStop:Stop -> Start \n"},
  };
  Options().autoStartSec = 11;
  Options().autoStopSec = 22;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    h_.Info().recordMode = c.mode;
    h_.Info().recordStatus = c.recordStatus;
    Clear();
    Expire(APP_TIMER_ID_AUTO_STARTSTOP);
    EXPECT_EQ(Posts(), (std::vector<Posted>{{c.posted, 0, 0, false}}));
    EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_AUTO_STARTSTOP), c.period);
    EXPECT_TRUE(Logged(std::string("[APP] ") + c.line));
  }
}

// 15: a restart in drive; in park only without an automatic park change.
TEST_F(AutoTestTimersTest, AutoRestartSendsTheRestartOfTheMode) {
  struct Case {
    int mode;
    int parkSec;
    std::vector<int32_t> sent;
  } cases[] = {{0, 0, {4012}}, {0, 300, {4012}}, {1, 0, {4013}}, {1, 300, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.parkSec));
    Recording(c.mode);
    Options().autoParkSec = c.parkSec;
    Clear();
    Expire(APP_TIMER_ID_AUTO_RESTART);
    EXPECT_EQ(RecorderIds(), c.sent);
    EXPECT_TRUE(Logged("[APP]  Auto Re-start \n"));
    EXPECT_TRUE(Posts().empty());
  }
}

// 16: rear channel 1 flips only with a camera at rear input 0; channel 2 is
// cleared; the stop restarts recording in its mode.
TEST_F(AutoTestTimersTest, AutoChannelFlipsRearOneAndRestarts) {
  struct Case {
    int connected;
    int mode;
    uint8_t before[2];
    uint8_t after[2];
    int type;
  } cases[] = {
      {1, 0, {0, 1}, {1, 0}, 22},
      {1, 1, {1, 1}, {0, 0}, 23},
      {0, 0, {1, 1}, {1, 0}, 22},
      {0, 1, {0, 0}, {0, 0}, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.connected) + " in mode " + std::to_string(c.mode));
    Recording(c.mode);
    h_.State().StopRequestType = APP_STOP_NONE;
    h_.Record().rearConnect[0] = c.before[0];
    h_.Record().rearConnect[1] = c.before[1];
    h_.Calls().ClearAnswers();
    h_.Calls().Answer("DeviceDrvRearConnect(0)", c.connected);
    Clear();
    Expire(APP_TIMER_ID_AUTO_CHANNEL);
    EXPECT_EQ(h_.Record().rearConnect[0], c.after[0]);
    EXPECT_EQ(h_.Record().rearConnect[1], c.after[1]);
    EXPECT_EQ(h_.State().StopRequestType, c.type);
    EXPECT_EQ(RecorderIds(), std::vector<int32_t>{4002});
    EXPECT_TRUE(Logged("[APP]  Auto Channel Change: 1:" + std::to_string(c.after[0]) + ", 2:0 \n"));
  }
}

// 19: ignition off and on by turns while recording; re-armed always.
TEST_F(AutoTestTimersTest, AutoParkAlternatesIgnitionOffAndOn) {
  Recording(0);
  Options().autoParkSec = 40;
  Options().autoParkMode = 0;
  EXPECT_EQ(PostedByExpiries(APP_TIMER_ID_AUTO_PARK, 3), (std::vector<int32_t>{237, 236, 237}));
  EXPECT_TRUE(Logged("[APP]  Auto Change:Drive -> Park \n"));
  EXPECT_TRUE(Logged("[APP]  Auto Change:Park -> Drive \n"));
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_AUTO_PARK), 40000);

  h_.Info().recordStatus = 0;
  Options().autoParkSec = 5;
  EXPECT_TRUE(PostedByExpiries(APP_TIMER_ID_AUTO_PARK, 1).empty());
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_AUTO_PARK), 5000);
  // The turn is kept over the stop: the next change is back to drive.
  h_.Info().recordStatus = 1;
  EXPECT_EQ(PostedByExpiries(APP_TIMER_ID_AUTO_PARK, 1), std::vector<int32_t>{236});
}

// 27: re-armed and logged; nothing else happens.
TEST_F(AutoTestTimersTest, AutoTouchOnlyLogs) {
  Recording(1);
  Options().autoTouchSec = 12;
  Options().autoTouchX = 100;
  Options().autoTouchY = 200;
  Expire(APP_TIMER_ID_AUTO_TOUCH);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_AUTO_TOUCH), 12000);
  EXPECT_TRUE(Logged("[APP]  Auto Touch(recordStatus:1, 100 X 200)\n"));
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(RecorderIds().empty());
}

}  // namespace
