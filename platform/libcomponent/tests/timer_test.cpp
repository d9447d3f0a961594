// The timer service.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "libcomponent/libcomponent.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimers = 6;

// What the callbacks saw. The callback is a plain function, as in the programs.
std::atomic<int> g_calls[kTimers];
// Set when a callback arrives with an id outside 0 to kTimers - 1. No test clears it, so one bad
// id fails the TearDown of later tests as well.
std::atomic<bool> g_on_wrong_thread{false};
std::atomic<int> g_action{0};  // what the callback of timer 0 does
std::atomic<bool> g_inside{false};
std::mutex g_times_lock;
std::vector<Clock::time_point> g_ends;    // when callbacks of timer 0 returned
std::vector<Clock::time_point> g_starts;  // when callbacks of timer 0 began

enum Action { kCount, kKillSelf, kKillAll, kStartOther, kDestroy, kSlowOnce, kSlow };

// Runs for every expiry. For timer 0 it notes the start, does what g_action asks, then notes the
// end, so an entry in g_ends means that the action is over too. g_times_lock is free during the
// action, which lets a test look at g_ends while a callback sleeps.
void OnTimer(int id) {
  if (id < 0 || id >= kTimers) {
    g_on_wrong_thread = true;
    return;
  }
  if (id == 0) {
    std::lock_guard<std::mutex> lock(g_times_lock);
    g_starts.push_back(Clock::now());
  }
  g_inside = true;
  int calls = ++g_calls[id];
  if (id == 0) {
    switch (g_action.load()) {
      case kKillSelf:
        KillTimer(0);
        break;
      case kKillAll:
        KillAllTimer();
        break;
      case kStartOther:
        // Only the first call starts timer 1. Timer 0 goes on every 5 ms, and starting timer 1
        // again each time would keep resetting its phase.
        if (calls == 1) StartTimer(1, 5);
        break;
      case kDestroy:
        TimerDestroy();
        break;
      case kSlowOnce:
        if (calls == 2) usleep(400 * 1000);
        break;
      case kSlow:
        usleep(150 * 1000);
        break;
      default:
        break;
    }
    std::lock_guard<std::mutex> lock(g_times_lock);
    g_ends.push_back(Clock::now());
  }
  g_inside = false;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& c : g_calls) c = 0;
    g_action = kCount;
    {
      std::lock_guard<std::mutex> lock(g_times_lock);
      g_starts.clear();
      g_ends.clear();
    }
    ASSERT_EQ(TimerInit("Test", kTimers, OnTimer), 1);
  }
  void TearDown() override {
    // Destroyed first, so that no callback can still set the flag when it is read.
    TimerDestroy();
    EXPECT_FALSE(g_on_wrong_thread);
  }
  static bool Calls(int id, int n) {
    return WaitFor([&] { return g_calls[id] >= n; });
  }
};

// Waits until n callbacks of timer 0 have returned.
bool Returned(size_t n) {
  return WaitFor([&] {
    // Locked for each look and not for the whole wait, since OnTimer needs the lock to add the
    // entry that is awaited.
    std::lock_guard<std::mutex> lock(g_times_lock);
    return g_ends.size() >= n;
  });
}

TEST_F(TimerTest, FiresPeriodicallyUntilKilled) {
  ASSERT_EQ(StartTimer(2, 10), 1);
  EXPECT_NE(IsTimerStart(2), 0);
  ASSERT_TRUE(Calls(2, 3));
  ASSERT_EQ(KillTimer(2), 1);
  EXPECT_EQ(IsTimerStart(2), 0);
  int calls = g_calls[2];
  usleep(100 * 1000);
  EXPECT_EQ(g_calls[2], calls) << "a callback started after KillTimer returned";
  for (int id : {0, 1, 3, 4, 5}) EXPECT_EQ(g_calls[id], 0) << "timer " << id;
}

TEST_F(TimerTest, RestartTakesTheNewPeriodAndPhase) {
  // A long period shortened: it fires soon.
  ASSERT_EQ(StartTimer(1, 60 * 1000), 1);
  ASSERT_EQ(StartTimer(1, 10), 1);
  ASSERT_TRUE(Calls(1, 2));
  // A short period lengthened: nothing more fires for now.
  ASSERT_EQ(StartTimer(1, 60 * 1000), 1);
  int calls = g_calls[1];
  usleep(150 * 1000);
  EXPECT_EQ(g_calls[1], calls);
  EXPECT_NE(IsTimerStart(1), 0);
}

TEST_F(TimerTest, KillingAStoppedTimerDoesNothing) {
  // A good id that is not running counts as success, whereas an id out of range gives 0.
  EXPECT_EQ(KillTimer(3), 1);
  EXPECT_EQ(IsTimerStart(3), 0);
  ASSERT_EQ(StartTimer(4, 10), 1);
  EXPECT_EQ(KillTimer(3), 1);
  EXPECT_NE(IsTimerStart(4), 0);
  EXPECT_TRUE(Calls(4, 2));
}

TEST_F(TimerTest, BadIdsAndPeriodsAreRefused) {
  CaptureStdout out;
  // Three bad ids with a good period, then a good id with two bad periods; each refusal must print
  // its own line, which gives the 5 counted below.
  struct Case {
    int id;
    int ms;
  } cases[] = {{kTimers, 10}, {-1, 10}, {1000, 10}, {0, 0}, {0, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " ms " << c.ms);
    EXPECT_EQ(StartTimer(c.id, c.ms), 0);
    EXPECT_EQ(IsTimerStart(c.id), 0);
  }
  EXPECT_EQ(KillTimer(kTimers), 0);
  EXPECT_EQ(KillTimer(-1), 0);
  std::string log = out.Take();
  EXPECT_EQ(CountLines(log, "StartTimer("), 5) << log;
  EXPECT_EQ(CountLines(log, "KillTimer("), 2) << log;
  // A second service in the same process is refused.
  EXPECT_EQ(TimerInit("Other", 3, OnTimer), 0);
}

TEST_F(TimerTest, KillWaitsForARunningCallback) {
  g_action = kSlow;
  ASSERT_EQ(StartTimer(0, 10), 1);
  // The callback sleeps 150 ms once inside, so KillTimer is called while it still runs.
  ASSERT_TRUE(WaitFor([] { return g_inside.load(); }));
  ASSERT_EQ(KillTimer(0), 1);
  EXPECT_FALSE(g_inside) << "KillTimer returned while the callback ran";
  int calls = g_calls[0];
  // Longer than one 150 ms callback and a 10 ms period together, so another callback would have
  // begun by now.
  usleep(200 * 1000);
  EXPECT_EQ(g_calls[0], calls);
}

// Callbacks that use the service themselves neither deadlock nor fire again.
TEST_F(TimerTest, CallbackMayUseTheService) {
  struct Case {
    const char* what;
    Action action;
  } cases[] = {{"KillTimer of itself", kKillSelf}, {"KillAllTimer", kKillAll}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for both cases, so the count and the ends are reset here; with an old entry
    // in g_ends, Returned(1) would not wait.
    g_calls[0] = 0;
    {
      std::lock_guard<std::mutex> lock(g_times_lock);
      g_ends.clear();
    }
    g_action = c.action;
    ASSERT_EQ(StartTimer(0, 5), 1);
    ASSERT_TRUE(Returned(1));
    usleep(100 * 1000);
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(IsTimerStart(0), 0);
  }
  g_action = kStartOther;
  g_calls[0] = 0;
  // Replaced at once by the 5 ms start: a kept period of 1,000 s would leave timer 1 unstarted.
  ASSERT_EQ(StartTimer(0, 1000 * 1000), 1);
  ASSERT_EQ(StartTimer(0, 5), 1);
  EXPECT_TRUE(Calls(1, 3)) << "a timer started from a callback";
}

TEST_F(TimerTest, LateExpiryFiresOnceWithoutCatchingUp) {
  g_action = kSlowOnce;  // the second callback takes eight periods
  // Calls begin near 50 and 100 ms; the second ends near 500 ms, when the expiries from 150 ms on
  // have been missed. Making them up would bring a burst of calls right after it.
  ASSERT_EQ(StartTimer(0, 50), 1);
  ASSERT_TRUE(Calls(0, 5));
  ASSERT_EQ(KillTimer(0), 1);
  // Taken only after KillTimer, which waits for a running callback; that callback needs this lock
  // to finish.
  std::lock_guard<std::mutex> lock(g_times_lock);
  ASSERT_GE(g_ends.size(), 2u);
  Clock::time_point slow_end = g_ends[1];
  int soon = 0;
  for (Clock::time_point start : g_starts)
    if (start >= slow_end && start < slow_end + std::chrono::milliseconds(25)) ++soon;
  // One late call may come at once, and the next regular one may fall in the same 25 ms, half a
  // period.
  EXPECT_LE(soon, 2) << "missed expiries were made up";
}

// The test view: every call seen in order, a held service fires only on
// request, the period of what runs.
std::vector<std::string> g_seen;
void See(const char* call, int id, int period_ms) {
  g_seen.push_back(std::string(call) + "(" + std::to_string(id) + ", " + std::to_string(period_ms) + ")");
}

TEST_F(TimerTest, TestViewSeesCallsAndHoldsTheSchedule) {
  g_seen.clear();
  TimerTestSetObserver(See);
  // Held before the first start, or the 5 ms timer could fire before the checks.
  TimerTestHold(1);
  ASSERT_EQ(StartTimer(2, 5), 1);
  EXPECT_EQ(StartTimer(kTimers, 5), 0);  // refused calls are seen too
  ASSERT_EQ(StartTimer(3, 1000), 1);
  EXPECT_EQ(TimerTestPeriod(2), 5);
  EXPECT_EQ(TimerTestPeriod(3), 1000);
  EXPECT_EQ(TimerTestPeriod(4), 0);
  EXPECT_EQ(TimerTestPeriod(kTimers), 0);
  usleep(60 * 1000);
  EXPECT_EQ(g_calls[2], 0) << "a held service fired";
  EXPECT_EQ(TimerTestFire(2), 1);
  EXPECT_EQ(TimerTestFire(4), 0);
  EXPECT_EQ(TimerTestFire(-1), 0);
  // Read without waiting: the callback has run by the time TimerTestFire returns.
  EXPECT_EQ(g_calls[2], 1);
  EXPECT_EQ(g_calls[4], 0);
  ASSERT_EQ(KillTimer(3), 1);
  EXPECT_EQ(TimerTestFire(3), 0);
  TimerTestHold(0);
  EXPECT_TRUE(Calls(2, 3));
  ASSERT_EQ(KillAllTimer(), 1);
  EXPECT_EQ(TimerTestPeriod(2), 0);
  TimerTestSetObserver(nullptr);
  ASSERT_EQ(StartTimer(1, 10), 1);
  // A call without a period shows 0, and KillAllTimer shows -1 for the id.
  const std::vector<std::string> want = {"StartTimer(2, 5)", "StartTimer(6, 5)", "StartTimer(3, 1000)",
                                         "KillTimer(3, 0)", "KillAllTimer(-1, 0)"};
  EXPECT_EQ(g_seen, want);
}

TEST(Timer, NoCallbackAfterDestroy) {
  for (auto& c : g_calls) c = 0;
  g_action = kCount;
  ASSERT_EQ(TimerInit("Test", kTimers, OnTimer), 1);
  for (int id = 0; id < kTimers; ++id) ASSERT_EQ(StartTimer(id, 1 + id), 1);
  ASSERT_TRUE(WaitFor([] { return g_calls[kTimers - 1] >= 3; }));
  ASSERT_EQ(TimerDestroy(), 1);
  int before[kTimers];
  for (int id = 0; id < kTimers; ++id) before[id] = g_calls[id];
  usleep(100 * 1000);
  for (int id = 0; id < kTimers; ++id) EXPECT_EQ(g_calls[id], before[id]) << "timer " << id;
  // The calls stay harmless afterwards, and a new service may start.
  EXPECT_EQ(StartTimer(0, 10), 0);
  EXPECT_EQ(KillTimer(0), 0);
  EXPECT_EQ(KillAllTimer(), 0);
  EXPECT_EQ(IsTimerStart(0), 0);
  EXPECT_EQ(TimerDestroy(), 0);
  ASSERT_EQ(TimerInit("Again", 1, OnTimer), 1);
  EXPECT_EQ(TimerDestroy(), 1);
}

TEST(Timer, DestroyFromACallback) {
  for (auto& c : g_calls) c = 0;
  {
    std::lock_guard<std::mutex> lock(g_times_lock);
    g_ends.clear();
  }
  g_action = kDestroy;
  ASSERT_EQ(TimerInit("Test", kTimers, OnTimer), 1);
  ASSERT_EQ(StartTimer(0, 5), 1);
  ASSERT_EQ(StartTimer(1, 5), 1);
  // The end is noted after TimerDestroy has returned inside the callback, so this also shows that
  // it does not wait for its own caller.
  ASSERT_TRUE(Returned(1));
  usleep(100 * 1000);
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(IsTimerStart(1), 0);
  EXPECT_EQ(TimerDestroy(), 0);
}

// Relies on the other tests having destroyed their service, as it lives for the whole process.
TEST(Timer, CallsBeforeInitFail) {
  EXPECT_EQ(StartTimer(0, 10), 0);
  EXPECT_EQ(KillTimer(0), 0);
  EXPECT_EQ(KillAllTimer(), 0);
  EXPECT_EQ(IsTimerStart(0), 0);
  EXPECT_EQ(TimerDestroy(), 0);
  EXPECT_EQ(TimerInit("Test", 0, OnTimer), 0);
  EXPECT_EQ(TimerInit("Test", 3, nullptr), 0);
}

}  // namespace
