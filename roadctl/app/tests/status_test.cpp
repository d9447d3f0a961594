// The CPU information value, the usage print, the CPU-usage thread, the log,
// the timer callback and the GPS announce skip.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_testkit.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::CountLines;
using ctltest::Lines;
using ctltest::StdoutCapture;

// Gives the status functions input files on a simulated board and checks both the printed lines
// and the stored values. A test writes the CPU information, memory or CPU counter file, calls the
// reader or lets the thread sample it, then compares the captured output with GetBlackBoxAppInfo()
// or AppGetUsage(). The other tests cover which log levels are printed, whole log lines from
// parallel threads and the message that the timer callback posts.
class StatusTest : public ::testing::Test {
 protected:
  AppTestBoard board_;
};

// value is expected both as the return value and in the stored cpuInfo. error tells whether the
// log must complain about the content; a missing file gives 0 without that complaint.
struct CpuInfoCase {
  const char* content;  // null: no file
  int value;
  bool error;
};

TEST_F(StatusTest, ReadCpuInfo) {
  // The first line is read as hexadecimal, with blanks and a 0x prefix allowed, so "10" gives 16.
  // Eight digits fill the 32-bit value and ffffffff comes out as -1, while 100000000 needs a 33rd
  // bit and is refused.
  const CpuInfoCase cases[] = {
      {nullptr, 0, false}, {"ff", 255, false},    {"FF\n", 255, false},     {"0x1a\n", 26, false},
      {"  10  \n", 16, false}, {"0\n", 0, false}, {"ffffffff", -1, false},  {"7fffffff", 0x7fffffff, false},
      {"", 0, true},         {"zz", 0, true},     {"12 34", 0, true},       {"100000000", 0, true},
      {"-1", 0, true},       {"ff\nee\n", 255, false},
  };
  for (const CpuInfoCase& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    if (c.content)
      board_.WriteFile("/tmp/cpu_info.txt", c.content);
    else
      unlink(board_.Host("/tmp/cpu_info.txt").c_str());
    // No case expects this value, so a refused file must store 0 and not just leave the field
    // alone.
    GetBlackBoxAppInfo()->cpuInfo = 12345;
    StdoutCapture out;
    EXPECT_EQ(AppReadCPUInfo(), c.value);
    std::string text = out.Take();
    EXPECT_EQ(GetBlackBoxAppInfo()->cpuInfo, c.value);
    EXPECT_NE(text.find("[APP] Load CPU Info : " + std::to_string(c.value) + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("holds no hexadecimal number") != std::string::npos, c.error) << text;
  }
  // A first line longer than 128 bytes is refused, never cut.
  board_.WriteFile("/tmp/cpu_info.txt", std::string(127, '0') + "12\n");
  StdoutCapture out;
  // The line has 129 digits. Cut after 128 it would end in a 1 and read as 1, so the 0 shows a
  // refusal.
  EXPECT_EQ(AppReadCPUInfo(), 0);
}

// Builds memory information with sizes in kB. MemAvailable and SwapCached are lines that the
// expected sums leave out, though the second one's name ends like Cached.
std::string Meminfo(long total, long free_kb, long buffers, long cached, long cma_total, long cma_free) {
  return "MemTotal:       " + std::to_string(total) + " kB\nMemFree:        " + std::to_string(free_kb) +
         " kB\nMemAvailable:   1 kB\nBuffers:        " + std::to_string(buffers) +
         " kB\nCached:         " + std::to_string(cached) + " kB\nSwapCached:     0 kB\nCmaTotal:       " +
         std::to_string(cma_total) + " kB\nCmaFree:        " + std::to_string(cma_free) + " kB\n";
}

// used and total are in MB and must agree with the MEM line when read back through AppGetUsage().
// Both are 0 when the line reports an error.
struct MemCase {
  std::string meminfo;
  std::string line;  // the MEM line
  int used, total;
};

TEST_F(StatusTest, DisplayUsage) {
  // The percentage comes from the truncated MB figures: 3M of 4M gives 75. A total of 1023 kB
  // truncates to 0 MB and takes the error line instead of being divided by, as does text without
  // any known key.
  const MemCase cases[] = {
      // The simulator's board: (118676 - 38212)/1024 - 2084/1024 - 25932/1024 = 78 - 2 - 25.
      {board_.ReadFile("/proc/meminfo"), "[APP] MEM: 51M/115M 44% (CMA 28M/48M)", 51, 115},
      // Each division truncates on its own: (4096-1024)/1024 - 1023/1024 - 1023/1024 = 3, not 1.
      {Meminfo(4096, 1024, 1023, 1023, 0, 0), "[APP] MEM: 3M/4M 75% (CMA 0M/0M)", 3, 4},
      {Meminfo(1023, 0, 0, 0, 0, 0), "[APP] MEM: total mem error:0", 0, 0},
      {"garbage\n\n:::\n", "[APP] MEM: total mem error:0", 0, 0},
      // Lines after CmaFree are not read.
      {Meminfo(2048, 1024, 0, 0, 2048, 1024) + "MemTotal: 999999 kB\n", "[APP] MEM: 1M/2M 50% (CMA 1M/2M)", 1, 2},
  };
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // Printed with three digits, so 35 appears as 035.
  info->temperature = 35;
  info->voltage = 12.6f;
  info->gpsSnr = 40;
  for (const MemCase& c : cases) {
    SCOPED_TRACE(c.line);
    board_.WriteFile("/proc/meminfo", c.meminfo);
    StdoutCapture out;
    AppDisplayUsage(0);
    EXPECT_EQ(Lines(out.Take()), (std::vector<std::string>{"[APP] Temp:035 'C. Volt:12.6 V GPS:40 dB", c.line}));
    AppUsage usage = AppGetUsage();
    EXPECT_EQ(usage.memUsed, c.used);
    EXPECT_EQ(usage.memTotal, c.total);
  }
}

TEST_F(StatusTest, DisplayUsageReadsAtMost45Lines) {
  std::string text = "MemTotal: 4096 kB\nMemFree: 2048 kB\nCmaTotal: 2048 kB\n";
  for (int i = 0; i < 42; ++i) text += "Filler" + std::to_string(i) + ": 1 kB\n";
  board_.WriteFile("/proc/meminfo", text + "CmaFree: 1024 kB\n");  // line 46
  StdoutCapture out;
  AppDisplayUsage(0);
  EXPECT_NE(out.Take().find("[APP] MEM: 2M/4M 50% (CMA 2M/2M)\n"), std::string::npos);
  board_.WriteFile("/proc/meminfo", text.substr(0, text.rfind("Filler41")) + "CmaFree: 1024 kB\n");  // line 45
  StdoutCapture again;
  AppDisplayUsage(0);
  EXPECT_NE(again.Take().find("[APP] MEM: 2M/4M 50% (CMA 1M/2M)\n"), std::string::npos);
}

TEST_F(StatusTest, CpuUsageThreadSamplesAndStops) {
  // The counters grow by 30 user, 20 system and 50 idle jiffies a step,
  // whenever the thread reads them; each file is put in place whole.
  auto write_step = [&](int step) {
    board_.WriteFile("/proc/stat.new", "cpu  " + std::to_string(100 + 30 * step) + " 0 " +
                                           std::to_string(100 + 20 * step) + " " + std::to_string(800 + 50 * step) +
                                           " 0 0 0 0\n");
    // rename() replaces the old file in one step, so the thread finds either the old counters or
    // the new ones, not half a line.
    rename(board_.Host("/proc/stat.new").c_str(), board_.Host("/proc/stat").c_str());
  };
  // Usage is the difference between two readings, so counters have to be in place before the
  // thread starts.
  write_step(0);
  AppSetCpuUsagePeriod(20);
  StdoutCapture out;
  AppStart();
  int step = 0;
  EXPECT_TRUE(ctltest::WaitFor([&] {
    // Each poll moves the counters on by 100 jiffies in all. However many steps fall between two
    // samples, the shares stay at 30, 20 and 50 per cent.
    write_step(++step);
    return out.Peek().find("[APP] cpu: USR 30% / SYS 20% (50%)\n") != std::string::npos;
  }));
  GetBlackBoxAppInfo()->temperature = 0;
  AppDisplayUsage(0);
  AppUsage usage = AppGetUsage();
  EXPECT_EQ(usage.cpuUser, 30);
  EXPECT_EQ(usage.cpuSys, 20);
  // The thread is stopped here while the board and its files still exist.
  AppDestroy(1);
  DeInit();
}

TEST_F(StatusTest, AppDebugLevelRules) {
  // printed holds those levels from -1 to 3 whose message must appear.
  struct LevelCase {
    const char* env;  // null: unset
    std::set<int> printed;
  };
  // A message appears when its level is not above the set one: "2" lets -1 to 2 through and "-2"
  // none of them. An unset variable and the non-number "abc" both act as level 0.
  const LevelCase cases[] = {
      {nullptr, {-1, 0}}, {"0", {-1, 0}}, {"2", {-1, 0, 1, 2}}, {"-1", {-1}}, {"-2", {}}, {"abc", {-1, 0}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env)
      setenv("BB_DEBUG_APP", c.env, 1);
    else
      unsetenv("BB_DEBUG_APP");
    AppDebugReload();
    StdoutCapture out;
    for (int level = -1; level <= 3; ++level) AppDebug(level, "level %d\n", level);
    std::vector<std::string> expected;
    for (int level : c.printed) expected.push_back("[APP] level " + std::to_string(level));
    EXPECT_EQ(Lines(out.Take()), expected);
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit the last
  // case's value.
  unsetenv("BB_DEBUG_APP");
  AppDebugReload();
}

TEST_F(StatusTest, AppDebugThreadsNeverMixTheirLines) {
  StdoutCapture out;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Each thread writes its own letter, so a line mixed from two threads can't match the
      // expected body.
      std::string body(200, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) AppDebug(0, "%d %s %d\n", t, body.c_str(), i);
    });
  for (auto& th : threads) th.join();
  std::vector<std::string> lines = Lines(out.Take());
  ASSERT_EQ(lines.size(), 800u);
  for (const std::string& line : lines) {
    ASSERT_EQ(line.compare(0, 6, "[APP] "), 0) << line;
    int t = line[6] - '0';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, 4);
    // The six characters of the prefix are followed by the thread digit and a space, so the body
    // starts at index 8.
    EXPECT_EQ(line.substr(8, 200), std::string(200, static_cast<char>('a' + t))) << line;
  }
  // A message longer than the line is cut and still ends its line.
  StdoutCapture cut;
  AppDebug(0, "%s", std::string(3000, 'x').c_str());
  std::string text = cut.Take();
  // The limit counts the prefix and the newline: 6 + 1017 + 1 = 1024.
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(StatusTest, TimerCallbackPostsTheTimerId) {
  ASSERT_EQ(SystemMessageInit(kPrivateKeyRoadCtl, "RoadCtl"), 1);
  // The callback passes on any id, even 34 and -1 from outside the table; sorting those out is
  // left to the handling of the message.
  for (int id : {0, 7, 33, 34, -1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(AppTimerCallback(id), 1);
    SYSTEM_MESSAGE m{};
    ASSERT_GT(SystemMessageReceive(&m, APP_MSG_TYPE_UI, 1), 0);
    EXPECT_EQ(m.type, 100);
    EXPECT_EQ(m.id, 223);
    EXPECT_EQ(m.param1, id);
    EXPECT_EQ(m.param2, 0);
    EXPECT_EQ(m.payload, nullptr);
  }
  SystemMessageRemove();
}

TEST_F(StatusTest, GpsAnnounceSkipAndTheEmptyOperations) {
  StdoutCapture out;
  EXPECT_EQ(AppGetPrivateState().gpsFixAnnounced, 0);
  AppGpsAnnounceSkip();
  EXPECT_EQ(AppGetPrivateState().gpsFixAnnounced, 1);
  AppSetCPUNormalSpeed();
  AppSetCPULowSpeed();
  EXPECT_EQ(AppKmsg(), 0);
  // The whole output is compared, so the two CPU speed calls and AppKmsg() must print nothing.
  EXPECT_EQ(out.Take(), "[APP] GPS Announce skip : 1\n");
  EXPECT_STREQ(GetModelName(), "TZ84");
}

}  // namespace
