// The LEDs: the pattern step as a unit, then the driver stepped tick by tick
// (Tick()) on the simulator's lines and dimming files, and its ticks on the
// test clock.
#include "drivers/led/led.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_testkit.h"
#include "board/board.h"
#include "board/host_file.h"
#include "drivers/base/stepped_driver.h"
#include "drivers/led/led_pattern.h"
#include "libqjutil/qjutil_test_clock.h"
#include "sim/board.h"

namespace {

using ctltest::StdoutCapture;

// ---------------------------------------------------------------- the pattern

// Eight steps from fresh counters: '1' on, '0' off; "mic", "wifi" and "gps"
// follow the reported states; "keep" leaves the LEDs as they are.
struct ModeRow {
  int mode;
  const char* mic;
  const char* status;
  const char* wifi;
  const char* gps;
};

constexpr char kOff[] = "00000000", kOn[] = "11111111", kFast[] = "01010101";
const ModeRow kModes[] = {
    {0, kOff, kOff, kOff, kOff},
    {1, kOn, kOn, kOn, kOn},
    {2, kFast, kFast, kFast, kFast},
    {3, kOff, kFast, kOff, kOff},
    {4, kOff, kOff, kOff, kOff},
    {5, "mic", kOn, "wifi", "gps"},
    {6, "mic", "00111100", "wifi", "gps"},  // slow own
    {7, "mic", "11001100", "wifi", "gps"},  // medium
    {8, "mic", kFast, "wifi", "gps"},
    {9, "mic", kFast, "wifi", "gps"},
    {10, "mic", kFast, "wifi", "gps"},
    {11, "mic", kFast, "wifi", "gps"},
    {12, "mic", "11001100", "wifi", "gps"},
    {13, "mic", "11001100", "wifi", "gps"},
    {14, kOff, kOff, kOff, kOff},
    {15, "keep", "keep", "keep", "keep"},
    {16, "keep", "keep", "keep", "keep"},
    {17, "keep", "keep", "keep", "keep"},
    {18, "mic", kOff, "wifi", "gps"},
    {19, "mic", kOff, "wifi", "gps"},
    {20, "mic", kOff, "wifi", "gps"},
    {21, kFast, kFast, kFast, "gps"},
    {22, kFast, kFast, kFast, "gps"},
    {23, kOff, kOff, kOff, kOff},
    {24, kOff, kOff, kOff, kOff},
    {25, kOff, kFast, kOff, "gps"},
    {26, kOff, kFast, kOff, "gps"},
    // One LED a step: the counter goes on from 1 to Wi-Fi, a dark step, GPS,
    // microphone, status.
    {27, "00010000", "00001000", "10000100", "00100001"},
    {28, kOff, kOff, kOff, kOff},
    {29, kFast, kFast, kFast, "gps"},
    {30, kOff, kOff, kOff, kOff},
    {-1, kOff, kOff, kOff, kOff},
};

struct Reported {
  int mic, wifi, gps;
};
// Steady, slow (the step counter's 4-7) and off.
const Reported kReported[] = {{1, 2, 2}, {1, 1, 1}, {0, 0, 0}, {5, 3, 3}, {-1, -1, -1}};

std::string Follow(const char* want, const Reported& r) {
  constexpr char kSlow[] = "00011110";
  std::string w = want;
  if (w == "mic") return r.mic > 0 ? kOn : kOff;
  if (w == "wifi") return r.wifi > 1 ? kOn : r.wifi == 1 ? kSlow : kOff;
  if (w == "gps") return r.gps == 2 ? kOn : r.gps == 1 ? kSlow : kOff;
  return w;
}

TEST(LedPattern, EveryModeOverEightSteps) {
  for (const Reported& r : kReported) {
    for (const ModeRow& row : kModes) {
      SCOPED_TRACE("mode " + std::to_string(row.mode) + " mic " + std::to_string(r.mic) + " wifi " +
                   std::to_string(r.wifi) + " gps " + std::to_string(r.gps));
      const char* want[LED_COUNT] = {row.mic, row.status, row.wifi, row.gps};
      bool keep = std::string(row.mic) == "keep";
      LedPatternState state;
      std::string got[LED_COUNT];
      for (int step = 0; step < 8; ++step) {
        LedStep s = LedPatternStep(&state, row.mode, r.mic, r.wifi, r.gps);
        EXPECT_EQ(s.keep, keep);
        for (int i = 0; i < LED_COUNT; ++i) got[i] += keep ? '-' : s.on[i] ? '1' : '0';
      }
      if (keep) continue;
      EXPECT_EQ(got[LED_MIC], Follow(want[LED_MIC], r));
      EXPECT_EQ(got[LED_STATUS], Follow(want[LED_STATUS], r));
      EXPECT_EQ(got[LED_WIFI], Follow(want[LED_WIFI], r));
      EXPECT_EQ(got[LED_GPS], Follow(want[LED_GPS], r));
    }
  }
}

TEST(LedPattern, EventAndRestoreModes) {
  for (int mode = -1; mode <= 30; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    LedPatternState state;
    LedStep s = LedPatternStep(&state, mode, 0, 0, 0);
    bool event = mode == 8 || mode == 10 || mode == 12;
    bool restore = (mode >= 5 && mode <= 7) || (mode >= 18 && mode <= 20);
    EXPECT_EQ(s.nextMode, event ? mode + 1 : -1);
    EXPECT_EQ(s.security, event ? LED_SECURITY_EVENT : restore ? LED_SECURITY_RESTORE : LED_SECURITY_NONE);
    if (event) {
      EXPECT_EQ(s.eventDimming, mode == 8 ? 240 : mode == 10 ? 241 : 242);
    }
  }
}

// The toggle and the medium and slow-own counters are one variable that a
// mode change keeps; the slow phase of Wi-Fi and GPS is the step counter's.
TEST(LedPattern, CountersAreKeptAcrossModes) {
  struct Case {
    int first, firstSteps, then;
    const char* status;  // the next four steps of the status LED
  };
  const Case cases[] = {
      {3, 1, 7, "0110"},  // fast leaves 0: medium goes 1, 2, 3, 0
      {3, 2, 7, "1100"},  // fast leaves 1, as fresh
      {3, 1, 6, "0001"},  // slow own 1, 2, 3, 4
      {7, 1, 3, "0101"},  // medium leaves 2: the toggle 0, 1, 0, 1
      {6, 3, 7, "0110"},  // slow own leaves 4: medium 1, 2, 3, 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.then));
    LedPatternState state;
    for (int i = 0; i < c.firstSteps; ++i) LedPatternStep(&state, c.first, 0, 0, 0);
    std::string got;
    for (int i = 0; i < 4; ++i) got += LedPatternStep(&state, c.then, 0, 0, 0).on[LED_STATUS] ? '1' : '0';
    EXPECT_EQ(got, c.status);
  }
  // The slow phase goes on with the step counter whatever the mode.
  LedPatternState state;
  for (int i = 0; i < 3; ++i) LedPatternStep(&state, 0, 0, 0, 0);
  EXPECT_TRUE(LedPatternStep(&state, 5, 0, 1, 1).on[LED_WIFI]);
  EXPECT_TRUE(LedPatternStep(&state, 9, 0, 1, 1).on[LED_GPS]);
}

// ---------------------------------------------------------------- the driver

constexpr char kMode[] = "/sys/devices/platform/led_dimming/mode";
constexpr char kSpeed[] = "/sys/devices/platform/led_dimming/speed";

class LedTest : public ::testing::Test {
 protected:
  LedTest() : board_(Options()) {
    BoardSetRootForTest(board_.root());
    DriverSetThreadCreateForTest(drvtest::IdleThread);
  }
  ~LedTest() override {
    DriverSetThreadCreateForTest(nullptr);
    BoardSetRootForTest("");
  }
  static sim::BoardOptions Options() {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    return o;
  }
  std::unique_ptr<CLed> Make() {
    auto d = std::make_unique<CLed>(5, "Led Driver");
    d->Enable();
    return d;
  }
  void Ticks(CLed* d, int n) {
    for (int i = 0; i < n; ++i) d->Tick();
  }
  std::string Text(const char* path) {
    std::string t = HostFileText(board_.Host(path));
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
  }
  // "mode/speed" of the security LED.
  std::string Dimming() { return Text(kMode) + "/" + Text(kSpeed); }
  // Each write of a dimming file under a root replaces it.
  ino_t Inode(const char* path) {
    struct stat st {};
    stat(board_.Host(path).c_str(), &st);
    return st.st_ino;
  }
  // The microphone, status, Wi-Fi and GPS lines, "1" lit.
  std::string Lines() {
    std::string s;
    for (int line : {204, 205, 203, 198}) s += Text(("/sys/class/gpio/gpio" + std::to_string(line) + "/value").c_str());
    return s;
  }
  sim::Board board_;
};

TEST_F(LedTest, InitWritesModeSevenAndStartsAsConstructed) {
  auto d = Make();
  EXPECT_EQ(Text(kMode), "7");
  EXPECT_EQ(d->GetStatusMode(), 1);
  EXPECT_EQ(d->GetSecurityMode(), 1);
  EXPECT_EQ(d->GetSecurityDimming(), 1);
  Ticks(d.get(), 3);
  EXPECT_EQ(Lines(), "1111");
}

// A step every third tick; the new mode from the next step.
TEST_F(LedTest, StepEveryThirdTick) {
  auto d = Make();
  d->SetStatusMode(0);
  Ticks(d.get(), 3);
  ASSERT_EQ(Lines(), "0000");
  d->SetStatusMode(1);
  Ticks(d.get(), 2);
  EXPECT_EQ(Lines(), "0000");
  Ticks(d.get(), 1);
  EXPECT_EQ(Lines(), "1111");
  // Disabled, nothing changes.
  d->Disable();
  d->SetStatusMode(0);
  Ticks(d.get(), 6);
  EXPECT_EQ(Lines(), "1111");
}

// The loop's passes tick every 100 ms of the monotonic clock, however many
// passes come between.
TEST_F(LedTest, TicksFollowTheClock) {
  Clock_TestStart(0, 1000000);
  auto d = Make();
  d->SetStatusMode(8);
  d->Pass();
  for (int i = 0; i < 50; ++i) d->Pass();
  Clock_TestAdvanceMs(299);
  d->Pass();
  d->Pass();
  EXPECT_EQ(d->GetStatusMode(), 8) << "a step before 300 ms";
  Clock_TestAdvanceMs(1);
  d->Pass();
  EXPECT_EQ(d->GetStatusMode(), 9);
  EXPECT_EQ(Dimming(), "10/3000");
  // The event time counts on each tick: 3 s after the step, not sooner.
  for (int ms = 0; ms < 2900; ms += 100) {
    Clock_TestAdvanceMs(100);
    d->Pass();
  }
  EXPECT_EQ(Dimming(), "10/3000");
  Clock_TestAdvanceMs(100);
  d->Pass();
  EXPECT_EQ(Dimming(), "5/700");
  // Far behind: one tick, then on from now.
  d->SetStatusMode(8);
  Clock_TestAdvanceMs(5000);
  d->Pass();
  d->Pass();
  Clock_TestAdvanceMs(100);
  d->Pass();
  EXPECT_EQ(d->GetStatusMode(), 8);
  Clock_TestAdvanceMs(100);
  d->Pass();
  EXPECT_EQ(d->GetStatusMode(), 9);
  Clock_TestStop();
}

TEST_F(LedTest, ReportedStatesOnTheLines) {
  auto d = Make();
  d->SetMicStatus(1);
  d->SetWifiStatus(2);
  d->SetGpsStatus(0);
  d->SetStatusMode(5);
  Ticks(d.get(), 3);
  EXPECT_EQ(Lines(), "1110");
  d->SetStatusMode(16);
  d->SetMicStatus(0);
  Ticks(d.get(), 9);
  EXPECT_EQ(Lines(), "1110") << "mode 16 keeps the LEDs";
}

// Mode 8 with the security LED on: the event dimming at the step, the
// setting again 30 ticks later.
TEST_F(LedTest, EventDimmingHoldsThreeSeconds) {
  struct Case {
    int mode, follower, dimming;
  };
  for (const Case& c : {Case{8, 9, 240}, Case{10, 11, 241}, Case{12, 13, 242}}) {
    SCOPED_TRACE(c.mode);
    auto d = Make();
    d->SetSecurityMode(1);
    ASSERT_EQ(Dimming(), "5/700");
    d->SetStatusMode(c.mode);
    Ticks(d.get(), 2);
    EXPECT_EQ(d->GetStatusMode(), c.mode);
    EXPECT_EQ(Dimming(), "5/700");
    Ticks(d.get(), 1);
    EXPECT_EQ(d->GetStatusMode(), c.follower);
    EXPECT_EQ(d->GetSecurityDimming(), c.dimming);
    EXPECT_EQ(Dimming(), "10/3000");
    Ticks(d.get(), 29);
    EXPECT_EQ(Dimming(), "10/3000");
    Ticks(d.get(), 1);
    EXPECT_EQ(Dimming(), "5/700");
    EXPECT_EQ(d->GetSecurityDimming(), 1);
  }
}

TEST_F(LedTest, EventWithTheSecurityLedOffChangesNoDimming) {
  auto d = Make();
  d->SetSecurityMode(0);
  ASSERT_EQ(Dimming(), "7/3000");
  ino_t mode = Inode(kMode), speed = Inode(kSpeed);
  d->SetStatusMode(8);
  Ticks(d.get(), 3);
  EXPECT_EQ(d->GetStatusMode(), 9);
  Ticks(d.get(), 40);
  EXPECT_EQ(Inode(kMode), mode) << "the mode file was written";
  EXPECT_EQ(Inode(kSpeed), speed) << "the speed file was written";
  EXPECT_EQ(Dimming(), "7/3000");
}

TEST_F(LedTest, EventEndedEarlyRestoresAtTheNextStep) {
  auto d = Make();
  d->SetSecurityMode(1);
  d->SetStatusMode(8);
  Ticks(d.get(), 3);
  ASSERT_EQ(Dimming(), "10/3000");
  Ticks(d.get(), 6);
  d->SetStatusMode(5);
  Ticks(d.get(), 2);
  EXPECT_EQ(Dimming(), "10/3000");
  Ticks(d.get(), 1);
  EXPECT_EQ(Dimming(), "5/700");
  // Applied once: the tail compares with what it applied.
  ino_t mode = Inode(kMode);
  Ticks(d.get(), 9);
  EXPECT_EQ(Inode(kMode), mode);
}

TEST_F(LedTest, DimmingTable) {
  struct Case {
    int value;
    const char* dimming;
  };
  const Case cases[] = {{0, "7/3000"},   {240, "10/3000"}, {241, "10/3000"}, {242, "10/3000"}, {243, "10/3000"},
                        {1, "5/700"},    {2, "5/700"},     {239, "5/700"},   {244, "5/700"},   {-1, "5/700"}};
  auto d = Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    d->SetSecurityDimming(c.value);
    EXPECT_EQ(Dimming(), c.dimming);
  }
  // The record mode applies what the dimming is now.
  d->SetSecurityMode(0);
  d->SetSecurityDimming(243);
  d->SetRecordMode(1);
  EXPECT_EQ(d->GetRecordMode(), 1);
  EXPECT_EQ(Dimming(), "7/3000");
}

TEST_F(LedTest, ExitLeavesTheIdleDimming) {
  auto d = Make();
  d->SetSecurityMode(1);
  ASSERT_EQ(Dimming(), "5/700");
  d->Exit();
  EXPECT_EQ(Dimming(), "7/3000");
  EXPECT_EQ(d->LEDOnOff(6, 1), 0) << "the lines are released";
  EXPECT_EQ(d->Exit(), 1);
}

// Without the dimming file and two of the lines: those slots stay empty,
// their writes do nothing, the ticks go on.
TEST(LedFaults, MissingFilesAndLines) {
  ctltest::AppTestBoard board;
  for (const char* gone : {"/sys/class/gpio/gpio204", "/sys/class/gpio/gpio198", "/sys/class/gpio/export", kMode})
    std::filesystem::remove_all(board.Host(gone));
  std::string speed = board.ReadFile(kSpeed);
  DriverSetThreadCreateForTest(drvtest::IdleThread);
  {
    StdoutCapture log;
    CLed d(5, "Led Driver");
    std::string text = log.Take();
    EXPECT_NE(text.find("LED5 gpio(204) open error."), std::string::npos) << text;
    EXPECT_NE(text.find("LED9 gpio(198) open error."), std::string::npos) << text;
    EXPECT_EQ(text.find("LED6 gpio"), std::string::npos) << text;
    d.Enable();
    d.SetSecurityMode(1);
    d.SetStatusMode(8);
    for (int i = 0; i < 40; ++i) d.Tick();
    EXPECT_EQ(d.GetStatusMode(), 9);
    EXPECT_EQ(d.LEDOnOff(5, 1), 0);
    EXPECT_EQ(d.LEDOnOff(6, 1), 1);
    EXPECT_EQ(d.LEDOnOff(8, 1), 0) << "no LED attached";
    EXPECT_EQ(d.LEDDimmingMode(0, 10), 0);
  }
  EXPECT_FALSE(board.Exists(kMode));
  EXPECT_EQ(board.ReadFile(kSpeed), speed) << "the speed was written without the dimming driver";
  DriverSetThreadCreateForTest(nullptr);
}

}  // namespace
