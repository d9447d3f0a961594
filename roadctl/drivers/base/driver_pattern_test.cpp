// The shape every driver shares: identity, debug levels, the worker loop and
// its enable flag, and a failed thread creation.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "app_testkit.h"
#include "drivers/base/driver.h"

namespace {

using ctltest::StdoutCapture;

// A threaded driver that counts its passes.
class CProbe : public CDriver {
 public:
  // The debug level is read from the environment here, so a test has to set the variable before it
  // builds the probe.
  CProbe(const char* name, bool baseAlive = false) : CDriver(30, name, "BB_DEBUG_PROBE", baseAlive) {
    PrintIdentity();
    Init();
  }
  // Joins the worker while passes still exists; in the base destructor it would be too late.
  ~CProbe() override { Destroy(); }
  int Init() override { return StartThread<CProbe>(1); }
  void Pass() {
    passes.fetch_add(1);
    DrvDebug(3, "pass detail\n");
  }
  int Level() const { return debugLevel; }
  int Enabled() const { return enable; }
  std::atomic<int> passes{0};
};

// A driver without a thread whose Enable checks alive (the Wi-Fi module's).
class CNoThread : public CDriver {
 public:
  // Init is inherited and starts nothing, so alive stays 0, and flagOnly is left false.
  CNoThread() : CDriver(31, "NoThread Driver", "BB_DEBUG_PROBE") {}
  int Enabled() const { return enable; }
};

struct LevelCase {
  const char* value;  // nullptr: unset
  int level;
  bool detail;  // the level-3 line shows
};

TEST(DriverPattern, DebugLevelFromTheClassVariable) {
  // Text that is no number counts as 0, like an unset variable. Level -1 silences the identity
  // line, but an error line at -1 still shows.
  const LevelCase cases[] = {{nullptr, 0, false}, {"3", 3, true}, {"abc", 0, false}, {"-1", -1, false}};
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      setenv("BB_DEBUG_PROBE", c.value, 1);
    } else {
      unsetenv("BB_DEBUG_PROBE");
    }
    StdoutCapture out;
    {
      CProbe probe("Probe Driver");
      EXPECT_EQ(probe.Level(), c.level);
      // The count goes up before the detail line is written, so a count of 2 proves that the first
      // pass has written its line.
      probe.Enable();
      while (probe.passes.load() < 2) std::this_thread::yield();
      probe.DrvDebug(-1, "error line\n");
    }
    // Taken after the inner scope, so the text includes the destruction lines and the worker has
    // been joined.
    std::string text = out.Take();
    EXPECT_EQ(text.find("Probe Driver, ID:30, Dbg:" + std::to_string(c.level) + "\n") != std::string::npos,
              c.level >= 0);
    EXPECT_NE(text.find("error line"), std::string::npos);
    EXPECT_EQ(text.find("pass detail") != std::string::npos, c.detail);
    // Destruction lines are level 2.
    EXPECT_EQ(text.find("~Probe Driver") != std::string::npos, c.level >= 2);
  }
  unsetenv("BB_DEBUG_PROBE");
}

TEST(DriverPattern, OnlyEnabledDriversPass) {
  CProbe probe("Probe Driver");
  // About twenty periods of 1 ms, time enough for a wrongly running pass to show.
  usleep(20000);
  EXPECT_EQ(probe.passes.load(), 0);
  probe.Enable();
  while (probe.passes.load() < 3) std::this_thread::yield();
  // Disable does not wait for a pass already under way, so the flag is checked and not the count.
  probe.Disable();
  EXPECT_EQ(probe.Enabled(), 0);
}

TEST(DriverPattern, EnableAndDisableAfterExitChangeNothing) {
  // Both alive flags are tried, since Exit takes the mutex and signals the condition only for the
  // base's.
  for (bool baseAlive : {false, true}) {
    SCOPED_TRACE(baseAlive);
    CProbe probe("Probe Driver", baseAlive);
    EXPECT_EQ(probe.isAlive(), 1);
    probe.Enable();
    EXPECT_EQ(probe.Exit(), 1);
    EXPECT_EQ(probe.isAlive(), 0);
    EXPECT_EQ(probe.Enabled(), 0);
    StdoutCapture out;
    EXPECT_EQ(probe.Enable(), 0);
    EXPECT_EQ(probe.Enabled(), 0);
    EXPECT_EQ(probe.Disable(), 0);
    std::string text = out.Take();
    EXPECT_NE(text.find("thread enable error - already destroy\n"), std::string::npos);
    EXPECT_NE(text.find("thread disable error - already destroy\n"), std::string::npos);
  }
}

TEST(DriverPattern, EnableWithoutThreadKeepsTheFlagClear) {
  CNoThread drv;
  StdoutCapture out;
  EXPECT_EQ(drv.Enable(), 0);
  EXPECT_EQ(drv.Enabled(), 0);
  EXPECT_NE(out.Take().find("thread enable error - already destroy"), std::string::npos);
}

TEST(DriverPattern, SleepEndsWhenAliveClears) {
  CProbe probe("Probe Driver");
  EXPECT_EQ(probe.Sleep(3), 1);
  std::atomic<int> result{-1};
  // A full sleep would take a minute; Exit ends it.
  std::thread sleeper([&] { result.store(probe.Sleep(60000)); });
  // Gives the sleeper time to get into its loop. The result is 0 even if it starts later, because
  // Sleep checks alive before its first step.
  usleep(5000);
  probe.Exit();
  sleeper.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(probe.Sleep(5), 0);
}

// Sets errno as well as returning the error, as StartWorker logs errno and keeps the returned
// value.
int FailCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  errno = EAGAIN;
  return EAGAIN;
}

TEST(DriverPattern, FailedThreadCreationKeepsTheErrorAndNeverWorks) {
  DriverSetThreadCreateForTest(FailCreate);
  StdoutCapture out;
  {
    CProbe probe("Probe Driver");
    // The constructor has already made its attempt, so the real creation can come back at once.
    DriverSetThreadCreateForTest(nullptr);
    EXPECT_EQ(probe.threadErrorCode(), EAGAIN);
    // Enabling works because alive was set before the failed attempt, yet no thread exists to make
    // a pass.
    EXPECT_EQ(probe.Enable(), 1);
    EXPECT_EQ(probe.Enabled(), 1);
    usleep(20000);
    EXPECT_EQ(probe.passes.load(), 0);
  }
  std::string text = out.Take();
  EXPECT_NE(text.find("thread - create error:" + std::to_string(EAGAIN) + "(" + strerror(EAGAIN) + ")"),
            std::string::npos);
  DriverSetThreadCreateForTest(nullptr);
}

// The name block is 128 bytes, so 127 of the 200 characters fit with the closing null.
TEST(DriverPattern, NameIsCutAt127Characters) {
  std::string longName(200, 'n');
  CProbe probe(longName.c_str());
  EXPECT_EQ(std::string(probe.GetName()), longName.substr(0, 127));
  EXPECT_EQ(probe.GetId(), 30);
}

}  // namespace
