// The watchdog driver on the simulator's watchdog model: what reaches the
// attribute files, pass by pass, and the real thread's refreshing.
#include "drivers/watchdog/watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "board/board.h"
#include "board/host_file.h"
#include "drivers/base/stepped_driver.h"
#include "drivers/manager/device_drv.h"
#include "sim/board.h"

namespace {

using ctltest::StdoutCapture;

constexpr char kDir[] = "/sys/devices/platform/ext-watchdog/";

// A write the simulator recorded: file and value.
struct Write {
  std::string file, value;
  bool operator==(const Write& o) const { return file == o.file && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Write& w) { return os << w.file << "=" << w.value; }

const Write kRefresh{"refresh", "1"};

class WatchdogTest : public ::testing::Test {
 protected:
  WatchdogTest() {
    sim::BoardOptions o;
    o.config.bootgrace_s = 3600;
    board_ = std::make_unique<sim::Board>(o);
    BoardSetRootForTest(board_->root());
  }
  ~WatchdogTest() override {
    d_.reset();
    DriverSetThreadCreateForTest(nullptr);
    board_.reset();
    BoardSetRootForTest("");
  }
  // A driver whose passes the test runs.
  void Stepped() {
    DriverSetThreadCreateForTest(drvtest::IdleThread);
    d_ = std::make_unique<CWatchdog>(11, "Watchdog Driver");
  }
  // Waits for the write and returns the writes from the mark up to it.
  std::vector<Write> Until(const Write& w) {
    std::vector<Write> seen;
    sim::Event e;
    bool found = board_->WaitEvent(
        [&](const sim::Event& ev) {
          if (ev.src != "watchdog" || !ev.Has("file")) return false;
          seen.push_back({ev.Str("file"), ev.Has("value") ? ev.Str("value") : "bad:" + ev.Str("bad")});
          return seen.back() == w;
        },
        20000, &mark_, &e);
    EXPECT_TRUE(found) << "no " << w;
    return seen;
  }
  // Past every write so far: a write of an interval of its own (25) and
  // its refresh seen.
  void Settle() {
    d_->SetWatchdogRefreshTime(25);
    Until({"interval", "25"});
    Until(kRefresh);
  }
  std::string File(const char* name) { return HostFileText(board_->Host(std::string(kDir) + name)); }

  std::unique_ptr<sim::Board> board_;
  std::unique_ptr<CWatchdog> d_;
  size_t mark_ = 0;
};

TEST_F(WatchdogTest, ArmedWithTwentyThenRefreshedEnabledOrNot) {
  Stepped();
  d_->Pass();
  EXPECT_EQ(Until({"interval", "20"}), (std::vector<Write>{{"interval", "20"}}));
  Until(kRefresh);
  EXPECT_EQ(File("interval"), "20");
  EXPECT_EQ(File("refresh"), "1");
  Settle();
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    if (enabled) d_->Enable(); else d_->Disable();
    d_->Pass();
    EXPECT_EQ(Until(kRefresh), (std::vector<Write>{kRefresh}));
  }
  std::string status = board_->Execute("watchdog").Text();
  EXPECT_NE(status.find("\"armed\":true"), std::string::npos) << status;
  EXPECT_NE(status.find("\"interval\":25"), std::string::npos) << status;
}

TEST_F(WatchdogTest, StoppedItWritesNothingUntilStarted) {
  Stepped();
  d_->Pass();
  Settle();
  auto out = std::make_unique<StdoutCapture>();
  d_->WatchdogStop();
  EXPECT_TRUE(d_->IsStopped());
  // The files tell what the stopped passes wrote, whatever order and number
  // the board's watcher reports the earlier writes in.
  std::string refresh = board_->Host(std::string(kDir) + "refresh");
  ASSERT_EQ(HostReplaceFileAs(refresh, "0", false, 0644, "sim"), 1);
  for (int i = 0; i < 3; ++i) d_->Pass();
  EXPECT_EQ(File("refresh"), "0") << "a stopped pass refreshed";
  // The time-out is written and refreshed even while stopped.
  d_->SetWatchdogRefreshTime(5);
  EXPECT_EQ(File("interval"), "5");
  EXPECT_EQ(File("refresh"), "1");
  d_->WatchdogStart();
  ASSERT_EQ(HostReplaceFileAs(refresh, "0", false, 0644, "sim"), 1);
  d_->Pass();
  std::string text = out->Take();
  out.reset();
  EXPECT_EQ(File("refresh"), "1") << "no refresh after the start";
  EXPECT_EQ(Until({"interval", "5"}).back(), (Write{"interval", "5"}));
  size_t stopped = 0;
  for (size_t at = text.find("Watchdog Stopped\n"); at != std::string::npos; at = text.find("Watchdog Stopped\n", at + 1))
    ++stopped;
  EXPECT_EQ(stopped, 3u);
  EXPECT_NE(text.find("[EXTERNAL WATCHDOG REFRESH STOP]"), std::string::npos);
  EXPECT_NE(text.find("[EXTERNAL WATCHDOG REFRESH START(5)]"), std::string::npos);
  EXPECT_NE(text.find("[EXTERNAL WATCHDOG REFRESH START]"), std::string::npos);
}

TEST_F(WatchdogTest, ResetAndForceWriteTheirFiles) {
  Stepped();
  d_->WatchdogReset();
  EXPECT_EQ(Until({"enable", "0"}), (std::vector<Write>{{"enable", "0"}}));
  d_->WatchdogRunExtWDG();
  Until({"force", "2000"});
  EXPECT_EQ(File("enable"), "0");
  EXPECT_EQ(File("force"), "2000");
}

// The manager's power-off functions on the driver.
TEST_F(WatchdogTest, PowerOffShortensAndStopsCancelRestores) {
  Stepped();
  watchdogDrv = d_.get();
  d_->Pass();
  Until(kRefresh);
  EXPECT_EQ(DeviceDrvWatchdogPowerOffSet(), 1);
  Until({"interval", "5"});
  EXPECT_TRUE(d_->IsStopped());
  EXPECT_EQ(DeviceDrvWatchdogPowerOffCancel(), 1);
  Until({"interval", "20"});
  EXPECT_FALSE(d_->IsStopped());
  EXPECT_EQ(DeviceDrvWatchdogOff(), 1);
  EXPECT_TRUE(d_->IsStopped());
  watchdogDrv = nullptr;
}

TEST_F(WatchdogTest, MissingFilesAreSkippedSilently) {
  Stepped();
  board_.reset();
  ctltest::AppTestBoard plain;
  for (const char* f : {"interval", "refresh", "enable", "force"}) unlink(plain.Host(std::string(kDir) + f).c_str());
  StdoutCapture out;
  d_->Pass();
  d_->Pass();
  d_->SetWatchdogRefreshTime(5);
  d_->WatchdogReset();
  std::string text = out.Take();
  EXPECT_NE(text.find("[EXTERNAL WATCHDOG REFRESH START()]"), std::string::npos);
  EXPECT_EQ(text.find("BoardWriteText"), std::string::npos);
  for (const char* f : {"interval", "refresh", "enable"}) EXPECT_FALSE(plain.Exists(std::string(kDir) + f)) << f;
}

// The real thread keeps the watchdog from firing: refreshes go on, every
// 2 s, whether the driver is enabled or not.
TEST_F(WatchdogTest, TheThreadRefreshesUntilDestroyed) {
  d_ = std::make_unique<CWatchdog>(11, "Watchdog Driver");
  Until({"interval", "20"});
  for (int i = 0; i < 3; ++i) Until(kRefresh);
  d_.reset();
  std::string status = board_->Execute("watchdog").Text();
  EXPECT_NE(status.find("\"fired\":0"), std::string::npos) << status;
}

}  // namespace
