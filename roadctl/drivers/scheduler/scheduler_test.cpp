// The scheduler's item stepped on the test clock (its thread idle): ids,
// one-shot and repeating items, `always`, the remaining time, the post under
// the item lock.
#include "drivers/scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/base/stepped_driver.h"
#include "libqjutil/qjutil_test_clock.h"

namespace {

using ctltest::StdoutCapture;

// Drives Pass by hand on a test clock that starts at 50000 ms, so each expiry falls on a known
// step. Run advances the clock, makes one pass and collects the posted ids. The last test swaps in
// a post function that probes the item lock, using file-level counters it must reset first.
constexpr int kEvent = 237;

CScheduler* g_checked = nullptr;
int g_lockedPosts = 0, g_posts = 0;
int CheckingPost(int32_t id) {
  ++g_posts;
  g_lockedPosts += g_checked->ItemLockedForTest();
  return id != 0;
}

class SchedulerTest : public drvtest::SteppedDriverTest {
 protected:
  SchedulerTest() {
    // The clock is started before the driver is built, because the constructor already reads it.
    Clock_TestStart(1000000, 50000);
    s_ = std::make_unique<CScheduler>(16, "Scheduler Driver");
  }
  ~SchedulerTest() override {
    // The driver goes first, while the post hook and the test clock are still in place.
    s_.reset();
    CScheduler::SetPostForTest(nullptr);
    Clock_TestStop();
  }
  static SCHEDULER_ITEM Item(int64_t interval, int repeat, int always, int event) {
    SCHEDULER_ITEM i{};
    i.interval = interval;
    i.active = 1;
    i.repeat = static_cast<uint8_t>(repeat);
    i.always = static_cast<uint8_t>(always);
    i.eventId = event;
    return i;
  }
  // Passes once a second for ms.
  std::vector<int> Run(int64_t ms) {
    std::vector<int> ids;
    // Clock first, then the pass: Run(1000) from 50000 makes one pass, at 51000.
    for (int64_t t = 0; t < ms; t += 1000) {
      Clock_TestAdvanceMs(1000);
      s_->Pass();
      for (const drvtest::Post& p : Posts()) ids.push_back(p.id);
    }
    return ids;
  }
  std::unique_ptr<CScheduler> s_;
};

TEST_F(SchedulerTest, OnlyItemZero) {
  SCHEDULER_ITEM i = Item(1000, 0, 0, kEvent);
  StdoutCapture out;
  EXPECT_EQ(s_->SetScheduler(1, i), 0);
  EXPECT_EQ(s_->GetScheduler(-1, &i), 0);
  EXPECT_EQ(s_->GetSchedulerExpire(2), 0);
  EXPECT_EQ(s_->ClearScheduler(3), 0);
  EXPECT_EQ(s_->GetSchedulerRemainTime(4), 0);
  EXPECT_EQ(s_->StopScheduler(5), 0);
  std::string text = out.Take();
  for (const char* line : {"SetScheduler - ID error:1", "GetScheduler - ID error:-1", "GetSchedulerExpire - ID error : 2",
                           "ClearScheduler - ID error:3", "GetSchedulerRemainTime - ID error:4",
                           "StopScheduler - ID error:5"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(SchedulerTest, OneShotFiresOnce) {
  s_->Enable();
  ASSERT_EQ(s_->SetScheduler(0, Item(1500, 0, 0, kEvent)), 1);
  SCHEDULER_ITEM got{};
  ASSERT_EQ(s_->GetScheduler(0, &got), 1);
  EXPECT_EQ(got.target, 50000 + 1500);
  // The target is 51500, so the pass at 51000 finds nothing and the one at 52000 fires.
  EXPECT_EQ(Run(1000), std::vector<int>{});
  EXPECT_EQ(Run(5000), std::vector<int>{kEvent});
  ASSERT_EQ(s_->GetScheduler(0, &got), 1);
  EXPECT_EQ(got.active, 0);
  EXPECT_EQ(got.expired, 1);
  EXPECT_EQ(s_->GetSchedulerExpire(0), 1);
}

TEST_F(SchedulerTest, EventZeroPostsNothing) {
  s_->Enable();
  ASSERT_EQ(s_->SetScheduler(0, Item(1000, 0, 0, 0)), 1);
  EXPECT_EQ(Run(3000), std::vector<int>{});
  // The item still expires; only the post is left out.
  EXPECT_EQ(s_->GetSchedulerExpire(0), 1);
}

TEST_F(SchedulerTest, RepeatingItemRearmsByItsInterval) {
  s_->Enable();
  ASSERT_EQ(s_->SetScheduler(0, Item(2000, 1, 0, kEvent)), 1);
  // Passes run from 51000 to 56000 and fire at 52000, 54000 and 56000, which leaves the target at
  // 58000.
  EXPECT_EQ(Run(6000), (std::vector<int>{kEvent, kEvent, kEvent}));
  SCHEDULER_ITEM got{};
  s_->GetScheduler(0, &got);
  EXPECT_EQ(got.target, 50000 + 4 * 2000);
  EXPECT_EQ(got.active, 1);
  EXPECT_EQ(got.expired, 0);
  ASSERT_EQ(s_->StopScheduler(0), 1);
  EXPECT_EQ(Run(6000), std::vector<int>{});
}

TEST_F(SchedulerTest, DisabledFiresOnlyAlwaysItems) {
  ASSERT_EQ(s_->SetScheduler(0, Item(1000, 0, 0, kEvent)), 1);
  EXPECT_EQ(Run(3000), std::vector<int>{});
  // Replaces the first item, which is still active past its target. The new target is 53000 +
  // 1000, so it fires at 54000.
  ASSERT_EQ(s_->SetScheduler(0, Item(1000, 0, 1, kEvent)), 1);
  EXPECT_EQ(Run(3000), std::vector<int>{kEvent});
}

TEST_F(SchedulerTest, RemainTimeIsTheTimePastTarget) {
  EXPECT_EQ(s_->GetSchedulerRemainTime(0), 0);
  ASSERT_EQ(s_->SetScheduler(0, Item(3000, 0, 0, kEvent)), 1);
  EXPECT_EQ(s_->GetSchedulerRemainTime(0), 0);
  // No Pass is made in this test, so the target stays at 53000: exactly on it the result is 0, and
  // 250 ms later it is 250.
  Clock_TestAdvanceMs(3000);
  EXPECT_EQ(s_->GetSchedulerRemainTime(0), 0);
  Clock_TestAdvanceMs(250);
  EXPECT_EQ(s_->GetSchedulerRemainTime(0), 250);
  ASSERT_EQ(s_->ClearScheduler(0), 1);
  EXPECT_EQ(s_->GetSchedulerRemainTime(0), 0);
}

TEST_F(SchedulerTest, PostIsMadeWithTheItemLockHeld) {
  // CheckingPost dereferences g_checked, so it is set before the hook is installed.
  g_checked = s_.get();
  g_lockedPosts = g_posts = 0;
  CScheduler::SetPostForTest(CheckingPost);
  s_->Enable();
  ASSERT_EQ(s_->SetScheduler(0, Item(1000, 0, 0, kEvent)), 1);
  Run(2000);
  EXPECT_EQ(g_posts, 1);
  EXPECT_EQ(g_lockedPosts, 1);
}

}  // namespace
