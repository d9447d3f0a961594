// The power, boot and reset models, and the watchdog.
#include <signal.h>
#include <sys/msg.h>

#include <cerrno>

#include "board/board_clock.h"
#include "board/board_command.h"
#include "libcomponent/libcomponent.h"
#include "sim/board_data.h"
#include "sim/standin.h"
#include "sim_fixture.h"

namespace {

using simtest::Power;
using simtest::QuickOptions;
using simtest::SimBoardTest;

const char kHold[] = "/sys/class/gpio/gpio228/value";

// Line 228 as the controller drives it, from the test process.
class HoldLine {
 public:
  // The handle lives as long as the object, so a HoldLine must stay in scope while the test needs
  // the line.
  HoldLine() : gpio_(bbGpioInit(228)) {}
  ~HoldLine() { bbGpioDeinit(gpio_); }
  bool Raise() { return bbGpioDirection(gpio_, 1, 1) > 0; }
  // Sets only the value, so it relies on an earlier Raise for the direction.
  bool Drop() { return bbGpioSetValue(gpio_, 0) > 0; }

 private:
  BB_GPIO* gpio_;
};

// After the boot grace: what keeps the board on and what ends it.
TEST_F(SimBoardTest, PowerRulesAfterTheBootGrace) {
  enum Hold { kNever, kKeptHigh, kRaisedThenDropped };
  struct Case {
    const char* name;
    bool ignition_on;
    Hold hold;
    const char* off_why;  // null: stays on
  } cases[] = {
      {"hold high, ignition off", false, kKeptHigh, nullptr},
      {"hold high, ignition on", true, kKeptHigh, nullptr},
      {"hold dropped, ignition on", true, kRaisedThenDropped, nullptr},
      {"hold dropped, ignition off", false, kRaisedThenDropped, "power hold low, ignition off"},
      {"never raised, ignition on", true, kNever, nullptr},
      {"never raised, ignition off", false, kNever, "boot grace over, power hold low, ignition off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardOptions o = QuickOptions();
    // Replaces the 10 s of QuickOptions: the never-raised case has to end within its 5000 ms wait,
    // and the 1000 ms wait of the cases that stay on must outlast the grace, here by 0.6 s.
    o.config.bootgrace_s = 0.4;
    Start(o);
    // Each board has its own event log, so a cursor left by the case before would skip the first
    // events of this one.
    cursor_ = 0;
    sim::Event boot, off;
    ASSERT_TRUE(Next(Power("power on"), 5000, &boot));
    {
      // The board has seen the hold before the ignition goes off, so that the
      // outcome does not hang on how soon after the boot the test gets here.
      HoldLine hold;
      if (c.hold != kNever) {
        ASSERT_TRUE(hold.Raise());
        ASSERT_TRUE(Next(Power("hold raised")));
      }
      // The board starts with the ignition on, so only the off cases need a command.
      if (!c.ignition_on) {
        ASSERT_TRUE(b().Execute("acc off"));
      }
      // The drop comes last: with the ignition already off it is the falling line that ends the
      // board, which gives the reason the fourth case expects.
      if (c.hold == kRaisedThenDropped) {
        ASSERT_TRUE(hold.Drop());
      }
      if (c.off_why) {
        ASSERT_TRUE(Next(Power("power off"), 5000, &off));
        EXPECT_EQ(off.Str("why"), c.off_why);
        if (c.hold == kNever) {
          EXPECT_GE(off.t - boot.t, 0.2) << "on through the boot grace (0.4 s; the events are stamped as they are written, which load may delay)";
        }
        EXPECT_FALSE(b().PowerOn());
      } else {
        EXPECT_FALSE(Next(Power("power off"), 1000)) << "still on after the grace";
        EXPECT_TRUE(b().PowerOn());
      }
    }
    // The next Start needs this board gone. HoldLine has left its scope by now, so the line was
    // given back while the board layer still pointed at this root.
    TearDown();
  }
}

// A controller that raises 228 and drops it with the ignition off: its
// process group is killed and the root's queues are removed.
TEST_F(SimBoardTest, HoldDroppedWithIgnitionOffEndsTheBoard) {
  sim::BoardOptions o = QuickOptions();
  o.program = "holdtest";
  o.program_args = {"400"};
  Start(o);
  // Sets up the root's message queues from the test, so that there is a queue whose removal can be
  // checked after the power-off.
  ASSERT_GT(IPCMessageInit(1, "power_test"), 0);
  int key = IPCMessageKey(IPC_MSG_TYPE_ROADCTL);
  ASSERT_GE(msgget(key, 0), 0);
  sim::Event boot;
  ASSERT_TRUE(Next(Power("boot"), 5000, &boot));
  pid_t group = static_cast<pid_t>(boot.Int("pid"));
  // The group is signalled as -group below. A 0 would mean the test's own group and -1 every
  // process the user may signal, so such a pid has to stop the test here.
  ASSERT_GT(group, 1);
  ASSERT_TRUE(Next(Power("hold raised")));
  ASSERT_TRUE(b().Execute("acc off"));
  // Has to run before the program drops 228, because with the ignition off that drop ends the
  // board.
  EXPECT_TRUE(b().PowerOn()) << "228 is high";
  sim::Event off;
  ASSERT_TRUE(Next(Power("power off"), 5000, &off));
  EXPECT_EQ(off.Str("why"), "power hold low, ignition off");
  EXPECT_LT(msgget(key, 0), 0) << "the root's queues are removed";
  bool gone = false;
  // Signal 0 only probes, and ESRCH tells that no member is left. A killed process counts until it
  // is reaped, hence up to 500 tries 10 ms apart, 5 s in all.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = kill(-group, 0) != 0 && errno == ESRCH;
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << "process group " << group;
  EXPECT_EQ(Read(kHold), "0");
  EXPECT_EQ(b().ProgramGroup(), -1);
}

// Neither the drop nor the end of the program powers the board off while the ignition is on. Only
// `acc off` takes away the last thing that keeps it up.
TEST_F(SimBoardTest, DroppedWithIgnitionOnStaysOnUntilAccOff) {
  sim::BoardOptions o = QuickOptions();
  o.program = "holdtest";
  o.program_args = {"200"};
  Start(o);
  ASSERT_TRUE(Next(Power("hold raised")));
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.IsLineWrite(228, 0); }));
  ASSERT_TRUE(Next(Power("program ended")));
  EXPECT_TRUE(b().PowerOn()) << "the vehicle keeps it powered";
  ASSERT_TRUE(b().Execute("acc off"));
  sim::Event off;
  ASSERT_TRUE(Next(Power("power off"), 5000, &off));
  EXPECT_EQ(off.Str("why"), "power hold low, ignition off");
}

// A reset keeps the supply, so a board reset in park mode boots again.
TEST_F(SimBoardTest, ResetInParkModeBootsAgain) {
  Start();
  // Nothing holds 228 yet; the 10 s boot grace keeps the board on until the raise below.
  ASSERT_TRUE(b().Execute("acc off"));
  HoldLine hold;
  ASSERT_TRUE(hold.Raise());
  ASSERT_TRUE(Next(Power("hold raised")));
  ASSERT_TRUE(b().Reset("test"));
  sim::Event off, on;
  ASSERT_TRUE(Next(Power("power off"), 5000, &off));
  EXPECT_EQ(off.Str("why"), "reset: test");
  ASSERT_TRUE(Next(Power("power on"), 5000, &on));
  // The boot delay is 0.2 s; the bound leaves 0.05 s for the moment at which the events are
  // stamped.
  EXPECT_GE(on.t - off.t, 0.15) << "after the boot delay";
  EXPECT_EQ(b().Boots(), 2);
  // The test never dropped the line, so the 0 comes from the reset.
  EXPECT_EQ(Read(kHold), "0") << "outputs start low again";
}

TEST_F(SimBoardTest, SupplyCutRunsOnTheSupercapacitor) {
  Start();
  HoldLine hold;
  ASSERT_TRUE(hold.Raise());
  ASSERT_TRUE(Next(Power("hold raised")));
  sim::Event cut, off;
  ASSERT_TRUE(b().Execute("supply cut"));
  // The command's own event gives the start time for the measurement below.
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.src == "cmd" && e.Str("cmd") == "supply cut"; }, 5000, &cut));
  EXPECT_EQ(Read("/sys/devices/platform/gpadc_iio/gp1data"), "0");
  EXPECT_EQ(Read("/sys/class/gpio/gpio227/value"), "1") << "the ignition went with the cable";
  ASSERT_TRUE(Next(Power("power off"), 5000, &off));
  EXPECT_EQ(off.Str("why"), "supercapacitor empty");
  // The supercapacitor lasts 0.5 s in QuickOptions, less 0.05 s of tolerance. With 228 held high,
  // nothing else ends the board here.
  EXPECT_GE(off.t - cut.t, 0.45);
  ASSERT_TRUE(b().Execute("acc on"));
  EXPECT_FALSE(b().PowerOn()) << "no supply, no boot";
  ASSERT_TRUE(b().Execute("supply 12.6")) << "supply back: autoboot";
  // Read straight after Execute with no wait, so the boot has to happen within the command.
  EXPECT_TRUE(b().PowerOn());
  EXPECT_EQ(b().Boots(), 2);
}

// Nobody raises 228, so the short grace and `acc off` bring the board down. `acc on` then boots it
// in the first round and leaves it off in the second.
TEST_F(SimBoardTest, IgnitionOnBootsABoardThatIsOffOnlyWithAutoboot) {
  for (bool autoboot : {true, false}) {
    SCOPED_TRACE(autoboot);
    sim::BoardOptions o = QuickOptions();
    o.config.bootgrace_s = 0.2;
    o.config.autoboot = autoboot;
    Start(o);
    cursor_ = 0;
    ASSERT_TRUE(b().Execute("acc off"));
    ASSERT_TRUE(Next(Power("power off")));
    ASSERT_TRUE(b().Execute("acc on"));
    EXPECT_EQ(b().PowerOn(), autoboot);
    TearDown();
  }
}

// ---------------------------------------------------------------- watchdog

const std::string kWatchdog = "/sys/devices/platform/ext-watchdog/";

bool WatchdogWrite(const std::string& file, const std::string& text) {
  return BoardWriteText(kWatchdog + file, text) > 0;
}

std::function<bool(const sim::Event&)> Fire() {
  return [](const sim::Event& e) { return e.Is("watchdog", "fire"); };
}

TEST_F(SimBoardTest, WatchdogQuietWhileRefreshedThenResets) {
  Start();
  ASSERT_TRUE(WatchdogWrite("interval", "2"));
  ASSERT_TRUE(WatchdogWrite("refresh", "1"));
  // Six refreshes 0.4 s apart take 2.4 s, longer than the 2 s interval, so the watchdog stays
  // quiet only if each refresh starts the interval anew.
  for (int i = 0; i < 6; ++i) {
    usleep(400000);
    ASSERT_TRUE(WatchdogWrite("refresh", "1"));
  }
  EXPECT_FALSE(Next(Fire(), 0)) << "refreshed in time";
  sim::Event fire;
  // The refreshes have stopped, so the timeout is due about 2 s after the last one.
  ASSERT_TRUE(Next(Fire(), 6000, &fire));
  EXPECT_EQ(fire.Str("why"), "timeout");
  ASSERT_TRUE(Next(Power("power off")));
  ASSERT_TRUE(Next(Power("power on")));
  EXPECT_EQ(b().Boots(), 2);
}

TEST_F(SimBoardTest, WatchdogEnableZeroDisarms) {
  Start();
  ASSERT_TRUE(WatchdogWrite("interval", "1"));
  ASSERT_TRUE(WatchdogWrite("enable", "0"));
  // 1800 ms outlasts the 1 s interval, so a watchdog still armed would have fired.
  EXPECT_FALSE(Next(Fire(), 1800));
  EXPECT_EQ(b().Boots(), 1);
}

TEST_F(SimBoardTest, WatchdogForceFiresAfterItsMilliseconds) {
  Start();
  sim::Event write, fire;
  ASSERT_TRUE(WatchdogWrite("force", "2000"));
  // The write has to be awaited before the firing, as its time is the start of the 2 s that are
  // measured; 1.9 leaves 0.1 s of tolerance.
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.src == "watchdog" && e.Str("file") == "force"; }, 5000, &write));
  EXPECT_EQ(write.Str("value"), "2000");
  ASSERT_TRUE(Next(Fire(), 8000, &fire));
  EXPECT_EQ(fire.Str("why"), "force");
  EXPECT_GE(fire.t - write.t, 1.9);
  ASSERT_TRUE(Next(Power("power on")));
}

TEST_F(SimBoardTest, EveryWatchdogWriteIsAnEvent) {
  Start();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WatchdogWrite("refresh", "1"));
  // Next moves past each match, so three waits succeed only if three events were logged.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Next([](const sim::Event& e) { return e.src == "watchdog" && e.Str("file") == "refresh"; })) << i;
  // The write to the file succeeds; it is the watchdog that rejects the text and logs it under
  // "bad".
  ASSERT_TRUE(WatchdogWrite("interval", "soon"));
  sim::Event bad;
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.src == "watchdog" && e.Has("bad"); }, 5000, &bad));
  EXPECT_EQ(bad.Str("bad"), "soon");
  sim::Reply w = b().Execute("watchdog");
  // Neither the refreshes nor the rejected interval have armed it.
  EXPECT_NE(w.data.find("\"armed\":false"), std::string::npos) << w.data;
}

// ---------------------------------------------------------------- stand-ins

TEST_F(SimBoardTest, RebootThroughTheRunnerRecordsOneCallAndResets) {
  Start();
  BoardResult r;
  ASSERT_EQ(BoardCommand("reboot").Arg("-nf").Run(&r), 1) << r.status;
  std::vector<sim::Call> calls = sim::ReadCalls(b().root());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"reboot", "-nf"}));
  sim::Event reset;
  ASSERT_TRUE(Next(Power("reset"), 5000, &reset));
  EXPECT_EQ(reset.Str("why"), "reboot");
  ASSERT_TRUE(Next(Power("power on")));
  // The search goes on after the events already found, so only a second reset would match.
  EXPECT_FALSE(Next(Power("reset"), 300)) << "one reset";
  EXPECT_EQ(b().Boots(), 2);
}

// The simulator keeps running without the board layer pointing at it, so its call record and event
// log can show that neither request got through.
TEST_F(SimBoardTest, HostWithoutRootRefusesRebootAndClock) {
  Start();
  BoardSetRootForTest("");
  BoardResult r;
  EXPECT_EQ(BoardCommand("reboot").Arg("-nf").Run(&r), 0);
  EXPECT_EQ(r.status, -1) << "refused, never started";
  struct timeval tv{1893456000, 0};  // 2030-01-01
  // Cleared first, so that EPERM can only come from the call below.
  errno = 0;
  EXPECT_EQ(BoardSetClock("test", &tv), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_TRUE(sim::ReadCalls(b().root()).empty());
  EXPECT_FALSE(Next(Power("reset"), 300));
}

}  // namespace
