// CPU-usage samples from /proc/stat fixtures in a board root of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "board/board.h"
#include "libjnxutil/libjnxutil.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

// Each test gets its own root_, and board paths resolve below it, so "/proc/stat" is a file the
// test writes and not the kernel's.
class CpuUsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }

  // Replaces the whole file. The lines after the first stand for the rest of a real file and must
  // not influence a sample.
  void WriteStat(const std::string& first_line) {
    std::ofstream out(root_.Host("/proc/stat"), std::ios::trunc);
    out << first_line << "\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n";
  }

  sim::TempRoot root_;
};

// The two first lines, the result expected from JNXUTIL_UsageCpuGet and the expected shares.
// Shares of -1 mean the output must stay untouched.
struct SampleCase {
  const char* before;
  const char* after;
  int result;
  int user, system, total;
};

// In the four-field case the deltas are 10, 0, 10 and 60, so 80 in total: user is 1000 / 80 = 12
// after truncation and the busy share 2000 / 80 = 25. In the reset case user falls from 500 to 10
// and counts as 0, which leaves 90 idle jiffies as the whole total.
TEST_F(CpuUsageTest, SharesOfTheTimeBetweenTwoReadings) {
  const SampleCase cases[] = {
      // user+nice 30, system+irq+softirq 20, idle+iowait 50 of 100 jiffies.
      {"cpu  100 0 100 1000 0 0 0 0 0 0", "cpu  120 10 115 1045 5 3 2 0 0 0", 1, 30, 20, 50},
      // All idle.
      {"cpu  5 5 5 5", "cpu  5 5 5 105", 1, 0, 0, 0},
      // Steal time counts as busy but neither user nor system; shares truncate.
      {"cpu  0 0 0 0 0 0 0 0", "cpu  1 0 1 1 0 0 0 0", 1, 33, 33, 66},
      {"cpu  0 0 0 0 0 0 0 0", "cpu  0 0 0 2 0 0 0 1", 1, 0, 0, 33},
      // An old kernel's four fields.
      {"cpu  10 0 10 80", "cpu  20 0 20 140", 1, 12, 12, 25},
      // No time passed: no sample.
      {"cpu  7 7 7 7 7 7 7 7", "cpu  7 7 7 7 7 7 7 7", 0, -1, -1, -1},
      // A counter reset counts as no time for that counter.
      {"cpu  500 0 0 0", "cpu  10 0 0 90", 1, 0, 0, 0},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    WriteStat(c.before);
    JNXUTIL_CPU_HANDLE* h = JNXUTIL_UsageCpuOpen();
    ASSERT_NE(h, nullptr);
    WriteStat(c.after);
    // Preset to values no sample gives, so a call that returns 0 but still writes is noticed.
    JNXUTIL_CPU_USAGE u = {{'x'}, -1, -1, -1};
    EXPECT_EQ(JNXUTIL_UsageCpuGet(h, &u), c.result);
    EXPECT_EQ(u.user, c.user);
    EXPECT_EQ(u.system, c.system);
    EXPECT_EQ(u.total, c.total);
    if (c.result == 1) {
      EXPECT_STREQ(u.name, "cpu");
    }
    EXPECT_EQ(JNXUTIL_UsageCpuClose(h), 1);
  }
}

// The second reading adds 25 system and 75 idle jiffies to the first, hence 25 percent. Measured
// from the opening instead, the total would be 200 and user would still show 25.
TEST_F(CpuUsageTest, EachSampleCoversTheTimeSinceTheLastOne) {
  WriteStat("cpu  0 0 0 0");
  JNXUTIL_CPU_HANDLE* h = JNXUTIL_UsageCpuOpen();
  ASSERT_NE(h, nullptr);
  JNXUTIL_CPU_USAGE u;
  WriteStat("cpu  50 0 0 50");
  ASSERT_EQ(JNXUTIL_UsageCpuGet(h, &u), 1);
  EXPECT_EQ(u.user, 50);
  WriteStat("cpu  50 0 25 125");
  ASSERT_EQ(JNXUTIL_UsageCpuGet(h, &u), 1);
  EXPECT_EQ(u.user, 0);
  EXPECT_EQ(u.system, 25);
  EXPECT_EQ(u.total, 25);
  JNXUTIL_UsageCpuClose(h);
}

TEST_F(CpuUsageTest, UnreadableCountersAreRefused) {
  std::filesystem::remove(root_.Host("/proc/stat"));
  EXPECT_EQ(JNXUTIL_UsageCpuOpen(), nullptr) << "no /proc/stat in the root";
  // None yields a name and four numbers: "intr 1 2 3" stops at four conversions, "cpu  1 2" at
  // three and "cpu abc def ghi jkl" at one.
  for (const char* bad : {"", "intr 1 2 3", "cpu  1 2", "cpu abc def ghi jkl"}) {
    SCOPED_TRACE(bad);
    WriteStat(bad);
    EXPECT_EQ(JNXUTIL_UsageCpuOpen(), nullptr);
  }
  WriteStat("cpu  1 1 1 1");
  JNXUTIL_CPU_HANDLE* h = JNXUTIL_UsageCpuOpen();
  ASSERT_NE(h, nullptr);
  JNXUTIL_CPU_USAGE u;
  EXPECT_EQ(JNXUTIL_UsageCpuGet(h, nullptr), -1);
  EXPECT_EQ(JNXUTIL_UsageCpuGet(nullptr, &u), -1);
  // The counters vanish while the handle is open: the sample fails, but the handle stays valid and
  // must still be closed.
  std::filesystem::remove(root_.Host("/proc/stat"));
  EXPECT_EQ(JNXUTIL_UsageCpuGet(h, &u), -1);
  JNXUTIL_UsageCpuClose(h);
  EXPECT_EQ(JNXUTIL_UsageCpuClose(nullptr), 1);
}

}  // namespace
