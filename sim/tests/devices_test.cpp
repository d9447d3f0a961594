// The device files as the board layer sees them while the simulator plays
// them: GPIO lines, ADC, temperature, rear camera, GPS rail, keys, LEDs.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "board/board_command.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "sim/board_data.h"
#include "sim/control.h"
#include "sim/layout.h"
#include "sim/temp_root.h"
#include "sim_fixture.h"

// Changes the simulated board from one side and looks at it from the other: a test gives a command
// with Execute, or writes a device file as a board program would, then checks files, line levels
// and the event log. Start comes first in the fixture tests. A command's effect is mostly read
// back at once, while a board program's write is picked up by the simulator a little later, so
// those tests wait with Next for the event or with ReadsSoon for the file. The later tests turn to
// the control socket, to the helpers that find and run processes under the root, and to the files
// that steer cameras, cards and analysis.
extern char** environ;

namespace {

using simtest::Power;
using simtest::SimBoardTest;

// Both the adc1 and the supply commands end up in this file, so whichever came last decides what
// it reads.
const char kAdc1[] = "/sys/devices/platform/gpadc_iio/gp1data";

// Builds a predicate for Next. The line is captured by value because the returned function
// outlives this call.
std::function<bool(const sim::Event&)> Export(int line) {
  return [line](const sim::Event& e) { return e.src == "gpio" && e.Str("file") == "export" && e.Int("line") == line; };
}

// ---------------------------------------------------------------- lines

TEST_F(SimBoardTest, ExportOfAnUnknownLineFailsUnlessDeclared) {
  Start();
  EXPECT_EQ(bbGpioInit(300), nullptr);
  sim::Event e;
  // The failed call leaves its reason in the log: the event's "result" tells an unknown line from
  // other failures.
  ASSERT_TRUE(Next(Export(300), 5000, &e));
  EXPECT_EQ(e.Str("result"), "no such line");

  // Naming a level for an unknown line declares it, so the same export that failed above now
  // succeeds and reads the level given.
  ASSERT_TRUE(b().Execute("gpio 300 1"));
  BB_GPIO* line = bbGpioInit(300);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(bbGpioGetValue(line), 1);
  ASSERT_TRUE(b().Execute("gpio 300 0"));
  EXPECT_EQ(bbGpioGetValue(line), 0);
  bbGpioDeinit(line);

  // The reverse case: 226 is a line the board has until this command takes it away. From then on
  // export fails and Line answers -1, which is no level.
  ASSERT_TRUE(b().Execute("gpio absent 226"));
  EXPECT_EQ(bbGpioInit(226), nullptr) << "a line the board lacks";
  EXPECT_EQ(b().Line(226), -1);
}

TEST_F(SimBoardTest, UnexportRemovesTheFolderAndExportBringsItBack) {
  Start();
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/unexport", "201"), 1);
  sim::Event e;
  // Matches on the file name alone, which is enough as this test writes to unexport once. Waiting
  // here matters: the folder is removed by the simulator after the write, so a check without the
  // wait could still find it.
  ASSERT_TRUE(Next([](const sim::Event& ev) { return ev.Str("file") == "unexport"; }, 5000, &e));
  EXPECT_EQ(e.Str("result"), "unexported");
  struct stat st;
  EXPECT_EQ(BoardStat("/sys/class/gpio/gpio201", &st), -1);
  BB_GPIO* key = bbGpioInit(201);
  ASSERT_NE(key, nullptr) << "export lays it out again";
  EXPECT_EQ(bbGpioGetValue(key), 1) << "released";
  bbGpioDeinit(key);
}

// "high" sets the level with the direction.
TEST_F(SimBoardTest, DirectionHighDrivesTheLine) {
  Start();
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/gpio195/direction", "high"), 1);
  // The event carries the text as written, "high", not a number; the resulting level is asked from
  // the board.
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.Int("line") == 195 && e.Str("value") == "high"; }));
  EXPECT_EQ(b().Line(195), 1);
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/gpio195/direction", "sideways"), 1);
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.Int("line") == 195 && e.Has("bad"); }));
  // Polled, since the proper text may be put back slightly after the event is logged. It reads
  // "out" and not "high": the file shows the direction, while the level is kept in the value file.
  EXPECT_TRUE(ReadsSoon("/sys/class/gpio/gpio195/direction", "out")) << "the bad text is not kept";
}

// A board program that writes garbage is logged as such; the line keeps its
// value (a garbage write to 228 is no power-off).
TEST_F(SimBoardTest, GarbageInAValueFileIsNotTakenAsZero) {
  Start();
  // With the ignition off the power rests on the hold line, so the PowerOn check below would
  // notice if "xyz" were taken as a 0.
  ASSERT_TRUE(b().Execute("acc off"));
  BB_GPIO* hold = bbGpioInit(228);
  ASSERT_EQ(bbGpioDirection(hold, 1, 1), 1);
  ASSERT_TRUE(Next(Power("hold raised")));
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/gpio228/value", "xyz"), 1);
  sim::Event bad;
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.src == "gpio" && e.Has("bad"); }, 5000, &bad));
  EXPECT_EQ(bad.Int("line"), 228);
  EXPECT_EQ(bad.Str("bad"), "xyz");
  // Asked only after the "bad" event, when the simulator has dealt with the write; asked earlier,
  // the 1 would prove nothing.
  EXPECT_EQ(b().Line(228), 1);
  EXPECT_TRUE(b().PowerOn());
  EXPECT_TRUE(ReadsSoon("/sys/class/gpio/gpio228/value", "1")) << "the file shows the kept value";
  bbGpioDeinit(hold);
}

TEST_F(SimBoardTest, AWriteToAnInputIsRefused) {
  Start();
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/gpio227/value", "1"), 1);
  sim::Event e;
  ASSERT_TRUE(Next([](const sim::Event& ev) { return ev.Has("refused"); }, 5000, &e));
  EXPECT_EQ(e.Int("line"), 227);
  EXPECT_TRUE(ReadsSoon("/sys/class/gpio/gpio227/value", "0"));
  EXPECT_TRUE(b().PowerOn());
}

// One board-layer write is one event, seen at once.
TEST_F(SimBoardTest, AWriteOfTheHoldLineIsOneEvent) {
  Start();
  // Passes over what Start has logged, so that the events found below come from this write.
  Skip();
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(BoardWriteText("/sys/class/gpio/gpio228/value", "0"), 1);
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.IsLineWrite(228, 0); }, 5000));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  // Next would wait up to 5000 ms, so the tighter limit is checked apart: an event after two
  // seconds is found but still fails.
  EXPECT_LT(seconds, 1.0);
  EXPECT_FALSE(Next([](const sim::Event& e) { return e.src == "gpio" && e.Int("line") == 228; }, 200))
      << "no second event";
}

// Readers never see half a value: the simulator replaces files whole.
TEST_F(SimBoardTest, ReadersSeeOnlyWholeValues) {
  Start();
  // Set before the reader starts, so the value from the start of the board cannot turn up among
  // those seen.
  ASSERT_TRUE(b().Execute("adc1 987"));
  std::atomic<bool> done{false};
  std::set<std::string> seen;
  int reads = 0, failures = 0;
  // The thread shares its variables by reference without a lock. That holds because the main
  // thread does not touch seen, reads or failures until after join; done is the one variable used
  // by both at the same time, and it is atomic.
  std::thread reader([&] {
    std::string line;
    // Runs until the writer is finished and at least 2000 reads are made, whichever comes later,
    // so a fast writer cannot leave the test with only a handful of reads.
    while (!done.load() || reads < 2000) {
      if (BoardReadLine(kAdc1, &line) == 1) {
        seen.insert(line);
      } else {
        ++failures;
      }
      ++reads;
    }
  });
  // The two values differ in length, so a torn read would stand out: "155" or an empty line is in
  // neither. Even rounds write 987, odd ones 1556.
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(b().Execute(i % 2 ? "adc1 1556" : "adc1 987"));
  done = true;
  reader.join();
  // A failed read would mean that the file was gone or unreadable for a moment between two values.
  EXPECT_EQ(failures, 0);
  EXPECT_GE(reads, 2000);
  std::set<std::string> want{"987", "1556"};
  for (const std::string& s : seen) EXPECT_TRUE(want.count(s)) << "\"" << s << "\"";
}

// ---------------------------------------------------------------- inputs

TEST_F(SimBoardTest, IgnitionIsActiveLow) {
  Start();
  EXPECT_EQ(Read("/sys/class/gpio/gpio227/value"), "0") << "on";
  ASSERT_TRUE(b().Execute("acc off"));
  EXPECT_EQ(Read("/sys/class/gpio/gpio227/value"), "1");
  // The pulse turns over the present level: the ignition is off here, so it goes on, to "0", and
  // returns to "1" after 300 ms. The first read has to come within that time.
  ASSERT_TRUE(b().Execute("acc pulse 300"));
  EXPECT_EQ(Read("/sys/class/gpio/gpio227/value"), "0") << "a pulse flips it";
  EXPECT_TRUE(ReadsSoon("/sys/class/gpio/gpio227/value", "1")) << "and back";
}

TEST_F(SimBoardTest, SupplyAndAdcChannels) {
  Start();
  // The rows run in order on one board and build on each other: "supply 12.6" follows "adc1
  // missing" to show that a supply command brings the file back. The command is a function so that
  // it runs in the loop, right before its own read, and not while the table is being built.
  struct Case {
    std::function<sim::Reply()> command;
    const char* path;
    std::string text;
  } cases[] = {
      {[&] { return b().Execute("supply 24"); }, kAdc1, std::to_string(sim::AdcForSupply(24000, false))},
      {[&] { return b().Execute("adc1 1556"); }, kAdc1, "1556"},
      {[&] { return b().Execute("adc1 missing"); }, kAdc1, "<missing>"},
      {[&] { return b().Execute("supply 12.6"); }, kAdc1, "1640"},
      {[&] { return b().Execute("adc2 7"); }, "/sys/devices/platform/gpadc_iio/gp2data", "7"},
      {[&] { return b().Execute("adc3 2100"); }, "/sys/devices/platform/gpadc_iio/gp3data", "2100"},
      {[&] { return b().Execute("supply cut"); }, kAdc1, "0"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.command());
    EXPECT_EQ(Read(c.path), c.text) << c.path;
  }
}

// A sagging battery, a contact loss and a glitch of the converter: each
// ends where the supply was.
TEST_F(SimBoardTest, SupplyRampDipAndAdcGlitch) {
  Start();
  const std::string at12 = std::to_string(sim::AdcForSupply(12000, false));
  const std::string at11 = std::to_string(sim::AdcForSupply(11000, false));
  // From 12 V to 11 V in 2 seconds. The expected readings come from AdcForSupply, which takes
  // millivolts; its second argument is for a plugged rear camera, false here.
  ASSERT_TRUE(b().Execute("supply ramp 12 11 2"));
  EXPECT_EQ(Read(kAdc1), at12) << "the ramp starts at A";
  std::set<std::string> seen;
  // Stops as soon as the reading for 11 V appears; 10000 rounds of 2 ms put the limit at 20
  // seconds or more. As the loop can also end by that limit, the value is checked again after it.
  for (int i = 0; i < 10000 && Read(kAdc1) != at11; ++i) {
    seen.insert(Read(kAdc1));
    usleep(2000);
  }
  EXPECT_EQ(Read(kAdc1), at11) << "and ends at B";
  EXPECT_GE(seen.size(), 2u) << "through the values between";
  EXPECT_NE(b().Status().data.find("\"supply\":11.00"), std::string::npos);

  ASSERT_TRUE(b().Execute("supply 12"));
  // Leaves earlier events behind, so the "supply back" awaited below belongs to this dip.
  Skip();
  ASSERT_TRUE(b().Execute("supply dip 100"));
  EXPECT_EQ(Read(kAdc1), "0");
  EXPECT_EQ(b().Line(227), 1) << "the ignition goes with the supply";
  ASSERT_TRUE(Next(Power("supply back")));
  EXPECT_EQ(Read(kAdc1), at12);
  EXPECT_EQ(b().Line(227), 0);
  EXPECT_TRUE(b().PowerOn()) << "the supercapacitor bridged it";

  // This dip starts at 12 V, so an end of it that was still pending would put 12 V back over the
  // 11 V set next. The glitch is started later with the same 100 ms and so outlasts the dip's
  // time; once the reading is back, that moment has passed and 11 V must still stand.
  ASSERT_TRUE(b().Execute("supply dip 100"));
  ASSERT_TRUE(b().Execute("supply 11")) << "a later supply command ends the dip";
  ASSERT_TRUE(b().Execute("adc1 glitch 3000 100"));
  EXPECT_EQ(Read(kAdc1), "3000");
  // The glitch ends after the dip would have: timed actions run in order.
  EXPECT_TRUE(ReadsSoon(kAdc1, at11)) << "back after the glitch";
  EXPECT_EQ(Read(kAdc1), at11) << "the dip did not come back";
  EXPECT_EQ(b().Line(227), 0);
}

// The file counts thousandths of a degree, so 71.5 reads 71500, whereas "temp raw" puts its text
// in unchanged. The last ramp also shows that a file taken away with "temp missing" comes back
// with the next temperature.
TEST_F(SimBoardTest, TemperatureFile) {
  Start();
  const char* zone = "/sys/devices/virtual/thermal/thermal_zone0/temp";
  EXPECT_EQ(Read(zone), "45000");
  ASSERT_TRUE(b().Execute("temp 71.5"));
  EXPECT_EQ(Read(zone), "71500");
  ASSERT_TRUE(b().Execute("temp raw 999"));
  EXPECT_EQ(Read(zone), "999");
  ASSERT_TRUE(b().Execute("temp missing"));
  EXPECT_EQ(Read(zone), "<missing>");
  ASSERT_TRUE(b().Execute("temp ramp 45 101 0.5"));
  EXPECT_TRUE(ReadsSoon(zone, "101000"));
}

TEST_F(SimBoardTest, TimedKeyPresses) {
  // An ms of 0 marks a press whose length is part of its name and leaves the number off the
  // command; the third row becomes "key wifi hold 700". The field least is in seconds and lies a
  // little under the nominal length, 0.65 for 700 ms. There is no upper limit, as a loaded machine
  // may release late.
  Start();
  struct Case {
    const char* name;
    const char* how;
    int ms;
    int line;
    double least;
  } cases[] = {{"event", "short", 0, 200, 0.45}, {"voice", "long", 0, 201, 1.9}, {"wifi", "hold", 700, 199, 0.65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(b().Execute(std::string("key ") + c.name + " " + c.how + (c.ms ? " " + std::to_string(c.ms) : "")));
    sim::Event down, up;
    int line = c.line;
    // A press is the level 0. The release is looked for after it, and the two event times give the
    // length without counting the delay of this test.
    ASSERT_TRUE(Next([line](const sim::Event& e) { return e.Int("line") == line && e.Int("value") == 0; }, 5000, &down));
    ASSERT_TRUE(Next([line](const sim::Event& e) { return e.Int("line") == line && e.Int("value") == 1; }, 5000, &up));
    EXPECT_GE(up.t - down.t, c.least);
    EXPECT_EQ(Read(sim::GpioDir(c.line) + "/value"), "1");
  }
  // Without a length the key stays down until "key event up"; no timer lets go of it.
  ASSERT_TRUE(b().Execute("key event down"));
  EXPECT_EQ(Read("/sys/class/gpio/gpio200/value"), "0");
  ASSERT_TRUE(b().Execute("key event up"));
  EXPECT_EQ(Read("/sys/class/gpio/gpio200/value"), "1");
}

TEST_F(SimBoardTest, RearCameraStatusFollowsPowerPlugAndBoot) {
  Start();
  const char* status = "/sys/devices/platform/n3/status";
  // Set before the camera is powered, so that the boot below takes 300 ms. Until power arrives, a
  // plugged camera still reads 0.
  ASSERT_TRUE(b().Execute("rear boot 300"));
  ASSERT_TRUE(b().Execute("rear plug 1920"));
  EXPECT_EQ(Read(status), "0") << "unpowered";
  ASSERT_EQ(BoardWriteText("/sys/devices/platform/n3/sensor_power_en", "1"), 1);
  EXPECT_TRUE(ReadsSoon(status, "40"));
  // The drop is in the supply as the converter sees it: the expected value is that of 12600 mV
  // with a camera, and unplugging below brings back the plain 1640.
  EXPECT_EQ(Read(kAdc1), std::to_string(sim::AdcForSupply(12600, true))) << "300 mV drop with a camera";
  ASSERT_TRUE(b().Execute("rear plug 2560"));
  EXPECT_EQ(Read(status), "9");
  // A code given by hand takes the place of the one that goes with the plugged camera, here 10
  // instead of 9, and unplugging clears it to 0.
  ASSERT_TRUE(b().Execute("rear code 10"));
  EXPECT_EQ(Read(status), "10");
  ASSERT_TRUE(b().Execute("rear unplug"));
  EXPECT_EQ(Read(status), "0");
  EXPECT_EQ(Read(kAdc1), "1640");
  ASSERT_TRUE(b().Execute("rear nostatus"));
  EXPECT_EQ(Read(status), "<missing>");
}

TEST_F(SimBoardTest, RearCameraOnLine239WithoutItsPowerFile) {
  Start();
  ASSERT_TRUE(b().Execute("rear boot 0"));
  ASSERT_TRUE(b().Execute("rear plug 1920"));
  ASSERT_TRUE(b().Execute("rear nopowerfile"));
  EXPECT_EQ(Read("/sys/devices/platform/n3/sensor_power_en"), "<missing>");
  BB_GPIO* rear = bbGpioInit(239);
  ASSERT_EQ(bbGpioDirection(rear, 1, 1), 1);
  EXPECT_TRUE(ReadsSoon("/sys/devices/platform/n3/status", "40"));
  ASSERT_EQ(bbGpioSetValue(rear, 0), 1);
  EXPECT_TRUE(ReadsSoon("/sys/devices/platform/n3/status", "0"));
  bbGpioDeinit(rear);
}

TEST_F(SimBoardTest, GpsRailNeedsLine226AndItsModeFile) {
  Start();
  // Looks for the exact text of the answer, so it depends on "powered" being the first key of the
  // "gps" object. If that order changed, this would be false for a powered rail as well.
  auto powered = [&] {
    sim::Reply s = b().Status();
    return s.data.find("\"gps\":{\"powered\":true") != std::string::npos;
  };
  BB_GPIO* gps = bbGpioInit(226);
  ASSERT_EQ(bbGpioDirection(gps, 1, 1), 1);
  // Wait for the write to be handled before asking; otherwise "not powered" could just mean "not
  // noticed yet".
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.IsLineWrite(226, 1); }));
  EXPECT_FALSE(powered()) << "mode is 0";
  ASSERT_EQ(BoardWriteText("/sys/devices/platform/qj_gpspwr/mode", "1", O_WRONLY), 1);
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.src == "attr" && e.Str("value") == "1"; }));
  EXPECT_TRUE(powered());
  ASSERT_TRUE(b().Execute("gps nopowerfile"));
  EXPECT_EQ(Read("/sys/devices/platform/qj_gpspwr/mode"), "<missing>");
  EXPECT_TRUE(powered()) << "line 226 alone";
  ASSERT_EQ(bbGpioSetValue(gps, 0), 1);
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.IsLineWrite(226, 0); }));
  EXPECT_FALSE(powered());
  bbGpioDeinit(gps);
}

// A status LED toggled every 300 ms blinks with a 600 ms period.
TEST_F(SimBoardTest, LedBlinkIsMeasured) {
  Start();
  BB_GPIO* led = bbGpioInit(205);
  ASSERT_NE(led, nullptr);
  // Ten writes starting with 1 and ending with 0, 300 ms apart, which makes five full on-and-off
  // rounds. The last level matters: it is why the state must settle to "off" later.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(bbGpioSetValue(led, i % 2 == 0), 1);
    usleep(300000);
  }
  sim::Reply r = b().Execute("leds");
  ASSERT_TRUE(r);
  // An Event serves as a JSON reader here: with json set, Str gives the text of one member.
  // "status" is itself an object, so its text goes into a second Event to reach "state" and
  // "period_ms".
  sim::Event parsed;
  parsed.json = r.data;
  std::string status = parsed.Str("status");
  sim::Event s;
  s.json = status;
  EXPECT_EQ(s.Str("state"), "blink") << r.data;
  // The nominal period is 600 ms. usleep may sleep longer but not shorter by design, and the
  // simulator sees the writes with some delay, so the range is wide, more so upwards.
  EXPECT_GE(s.Int("period_ms"), 450) << r.data;
  EXPECT_LE(s.Int("period_ms"), 900) << r.data;
  bool steady = false;
  // The LED counts as blinking for a while after its last change, so the steady state is polled,
  // 300 times with 10 ms between, for about 3 seconds or more.
  for (int i = 0; i < 300 && !steady; ++i) {
    s.json = sim::Event{0, 0, "", b().Execute("leds").data}.Str("status");
    steady = s.Str("state") == "off";
    if (!steady) usleep(10000);
  }
  EXPECT_TRUE(steady) << s.json;
  bbGpioDeinit(led);
}

// A driver writes the dimming mode, then its speed: even far apart on a
// loaded machine the two make one setting, never a half-written one.
TEST_F(SimBoardTest, DimmingModeThenSpeedIsOneSetting) {
  Start();
  const std::string dir = sim::kLedDimmingDir;
  auto security = [this] { return sim::Event{0, 0, "", b().Execute("leds").data}.Str("security"); };
  // Polls the security light's part of the leds answer until the text appears, for at least 5
  // seconds, since the writes reach the simulator with a delay.
  auto shows = [&](const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      if (security().find(text) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  };
  ASSERT_EQ(1, BoardWriteText(dir + "/mode", "10"));
  ASSERT_EQ(1, BoardWriteText(dir + "/speed", "3000"));
  ASSERT_TRUE(shows("\"mode\":\"10\",\"speed\":\"3000\""));
  usleep(200000);  // a setting of its own, not part of the last one
  ASSERT_EQ(1, BoardWriteText(dir + "/mode", "5"));
  // The mode must be taken in before the pause starts; otherwise both writes might be handled
  // together and the gap would not be tested.
  ASSERT_TRUE(shows("\"mode\":\"5\""));
  usleep(300000);  // the gap a loaded machine may leave between the two writes
  ASSERT_EQ(1, BoardWriteText(dir + "/speed", "700"));
  ASSERT_TRUE(shows("\"mode\":\"5\",\"speed\":\"700\""));
  // The decisive check: the setting before this one is 10 with 3000. If mode and speed were
  // counted as two settings, the previous one would be the new mode 5 with its speed not yet
  // written.
  EXPECT_TRUE(shows("\"previous\":{\"mode\":\"10\",\"speed\":\"3000\"")) << security();
  // A speed alone, long after, is a setting of its own.
  usleep(1200000);
  ASSERT_EQ(1, BoardWriteText(dir + "/speed", "1500"));
  // After more than a second the speed no longer joins the mode before it, so 5 with 700 moves to
  // "previous" as a finished setting.
  EXPECT_TRUE(shows("\"previous\":{\"mode\":\"5\",\"speed\":\"700\"")) << security();
}

// ---------------------------------------------------------------- commands

TEST_F(SimBoardTest, BadCommandsGetAnErrorAndChangeNothing) {
  Start();
  // Joins the parts of the status that commands can change into one string, to be compared before
  // and after. From "power" only the ignition is taken, through a second Event, as the object is
  // nested.
  auto state = [&] {
    std::string s = b().Status().data;
    sim::Event e{0, 0, "", s};
    return e.Str("lines") + e.Str("adc") + e.Str("temp") + e.Str("rear") + e.Str("gps") +
           sim::Event{0, 0, "", e.Str("power")}.Str("ignition");
  };
  std::string before = state();
  Skip();
  const char* bad[] = {"", "bogus", "acc", "acc sideways", "acc pulse 0", "acc pulse x", "supply 0", "supply 41",
                       "supply -1", "supply nan", "supply dip 0", "supply dip x", "supply ramp 12 11", "supply ramp 12 41 1",
                       "supply ramp 12 11 0", "adc1 glitch 5", "adc1 glitch 5 0", "adc1 glitch 70000 5", "adc1 70000", "adc4 5", "adc2 -3", "temp 500", "temp ramp 1 2",
                       "temp ramp 1 2 0", "temp raw", "key horn short", "key event sideways", "key event hold 0",
                       "gpio 228 1", "gpio 5 2", "gpio absent x", "rear plug 1280", "rear code xyz", "rear boot -1",
                       "gps on", "wait event x", "wait nothing x 1", "wait gpio 228 1", "env lower x",
                       "env BB_ROOT /", "events 0", "status extra", "\"open quote", "reset\"", "shutdown now"};
  for (const char* line : bad) {
    sim::Reply r = b().Execute(line);
    // A refusal is checked in three forms: the flag, a reason in words, and the JSON text that
    // goes out over the socket.
    EXPECT_FALSE(r.ok) << "\"" << line << "\"";
    EXPECT_FALSE(r.error.empty()) << line;
    EXPECT_NE(r.Text().find("\"ok\":false"), std::string::npos);
  }
  EXPECT_EQ(state(), before);
  // A time of 0 only looks at what is logged already. Since Skip came before the loop, any "cmd"
  // event found here would come from a refused command.
  EXPECT_FALSE(Next([](const sim::Event& e) { return e.src == "cmd"; }, 0)) << "nothing was done";
  EXPECT_FALSE(b().ShutdownRequested());

  std::string answer;
  // The same refusal over the socket: the name is quoted in the error, with its quotes escaped for
  // JSON. The good command after it shows that a bad one does not end the service.
  ASSERT_EQ(sim::ControlRequest(b().root(), "bogus", &answer, 5000), 1);
  EXPECT_EQ(answer, "{\"ok\":false,\"error\":\"unknown command \\\"bogus\\\"\"}");
  ASSERT_EQ(sim::ControlRequest(b().root(), "acc off", &answer, 5000), 1) << "still serving";
  EXPECT_EQ(answer, "{\"ok\":true}");
}

TEST_F(SimBoardTest, WaitKindsOverTheSocket) {
  Start();
  std::string answer;
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"wait gpio 227=0 1", true},  {"wait gpio 227=1 0.2", false},
      {"wait power on 1", true},    {"wait power off 0.2", false},
      {"wait file /sys/devices/platform/n3/status=0 1", true},
      {"wait file /mnt/mmc/none 0.2", false},
      {"wait event \"power on\" 1", true},
      {"wait call reboot 0.2", false},
  };
  for (const Case& c : cases) {
    // A wait that runs out is still answered, so the request gives 1 in every row and the outcome
    // is read from the answer. The rows expected to fail use 0.2 seconds to keep the test short.
    ASSERT_EQ(sim::ControlRequest(b().root(), c.line, &answer, 10000), 1) << c.line;
    EXPECT_EQ(sim::AnswerOk(answer), c.ok) << c.line << ": " << answer;
  }
  // Makes the sound file that aplay is given next. Path, unlike Arg, names a file of the board,
  // and the recorded call shows it as the host path under the root.
  ASSERT_TRUE(b().Execute("wav /mnt/blackbox/res/a.wav 20 440"));
  ASSERT_EQ(BoardCommand("aplay").Arg("-t").Arg("wav").Path("/mnt/blackbox/res/a.wav").Run(), 1);
  ASSERT_EQ(sim::ControlRequest(b().root(), "wait call \"aplay -t wav\" 2", &answer, 10000), 1);
  EXPECT_TRUE(sim::AnswerOk(answer)) << answer;
  EXPECT_NE(answer.find(b().Host("/mnt/blackbox/res/a.wav")), std::string::npos) << "host paths in arguments";
}

// A plain TEST, because it needs to build its boards itself on a root with a socket already in it,
// where the fixture would start one of its own.
TEST(SimBoardStart, AStaleSocketIsReplacedALiveOneRefused) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  ASSERT_EQ(sim::InitRoot(root.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
  std::string error;
  // Opens the socket and closes it without removing its file: the file is there but nobody
  // answers. The first board must tell this from a live socket and take the place over.
  int stale = sim::ListenControl(root.path(), &error);
  ASSERT_GE(stale, 0) << error;
  close(stale);  // a killed simulator leaves its socket file
  sim::BoardOptions o = simtest::QuickOptions();
  o.root = root.path();
  sim::Board first(o);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(sim::ControlAlive(root.path()));
  // Same root while the first board still serves. The constructor reports the refusal through ok
  // and error, and must leave the first one's socket file alone, which the last check confirms.
  sim::Board second(o);
  EXPECT_FALSE(second.ok());
  EXPECT_NE(second.error().find("already serves"), std::string::npos) << second.error();
  EXPECT_FALSE(second.Execute("acc off")) << "a board that did not start takes no commands";
  EXPECT_TRUE(sim::ControlAlive(root.path())) << "the first one goes on";
}

// ---------------------------------------------------------------- processes

pid_t SpawnNamed(const std::string& program, const std::vector<std::string>& extra_env) {
  // Copies the environment without BB_ROOT, then adds what the caller gives. The root of the child
  // is thus decided by extra_env alone, even if the test itself runs with BB_ROOT set.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "BB_ROOT=", 8) != 0) env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must not grow or change from here until the
  // spawn. The list has to end with a null pointer.
  for (std::string& s : env) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  // argv needs writable characters, hence the two local strings. The "30" is for sleep, which is
  // what the program links to.
  std::string arg0 = program, arg1 = "30";
  char* argv[] = {&arg0[0], &arg1[0], nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number and not -1, so any nonzero result is a failure. A child
  // that did start belongs to the caller, who has to end it and collect it.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// Under a board root only processes of that root count: a "roadrec" without
// the root in its environment is neither found nor ended.
TEST_F(SimBoardTest, ProcessHelpersSeeOnlyTheRootsProcesses) {
  Start();
  sim::TempRoot elsewhere;
  std::string program = elsewhere.Host("/roadrec");
  // A link to sleep under another name gives a harmless process that is called "roadrec".
  ASSERT_EQ(symlink("/bin/sleep", program.c_str()), 0);
  pid_t stranger = SpawnNamed(program, {});
  ASSERT_GT(stranger, 0);
  // Gives the stranger time to be running under its name; without it, "not found" could just mean
  // "not there yet".
  usleep(100000);
  EXPECT_EQ(AppIsRunning("roadrec"), -1);
  EXPECT_EQ(KillApp("roadrec", stranger), 0);
  EXPECT_EQ(kill(stranger, 0), 0) << "still running";

  pid_t ours = SpawnNamed(program, {"BB_ROOT=" + b().root()});
  ASSERT_GT(ours, 0);
  bool found = false;
  // The new process needs a moment to show up, so it is looked for up to 300 times, 10 ms apart.
  // The pid is compared, not just the result's sign, so finding the stranger would not pass.
  for (int i = 0; i < 300 && !found; ++i) {
    found = AppIsRunning("roadrec") == ours;
    if (!found) usleep(10000);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(KillApp("roadrec", ours), 1);
  // KillApp must not touch this one, so the test ends it itself; otherwise it would sleep out its
  // 30 seconds. waitpid then collects it, leaving no zombie behind.
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

// A missing command fails with 127, and nothing of the host PATH runs.
TEST_F(SimBoardTest, ACommandTheRootLacksFailsWithoutTouchingTheHostPath) {
  Start();
  sim::TempRoot host;
  // A bait on the host side: bbprobe is touch under a name the root does not have, and its folder
  // goes to the front of PATH. If the host PATH were searched, it would be found and would create
  // the marker file.
  ASSERT_EQ(symlink("/usr/bin/touch", host.Host("/bbprobe").c_str()), 0);
  // getenv gives null if PATH is unset, and a null pointer must not be added to a string.
  std::string path = host.path() + ":" + (getenv("PATH") ? getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  std::string marker = host.Host("/ran");
  BoardResult r;
  EXPECT_EQ(BoardCommand("bbprobe").Arg(marker).Run(&r), 0);
  EXPECT_EQ(r.status, 127);
  // The same with a name that hosts normally do have, so the result does not hang on the made-up
  // one alone.
  EXPECT_EQ(BoardCommand("touch").Arg(marker).Run(&r), 0);
  EXPECT_EQ(r.status, 127);
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "nothing ran";
}

}  // namespace

// The recorder pipeline's knobs: camera scenes, card write faults and the
// lane and stop-and-go scripts, as files of the root; bad values change nothing.
TEST_F(SimBoardTest, MediaKnobsBecomeSimulatorFiles) {
  Start();
  ASSERT_TRUE(b().Execute("camera 1 motion"));
  EXPECT_EQ(Read("/sim/camera1.scene"), "motion");
  // The scene "moving" is expressed by having no file, so choosing it removes the one left by
  // "motion". "off" does the same for the write fault below.
  ASSERT_TRUE(b().Execute("camera 1 moving"));
  EXPECT_EQ(Read("/sim/camera1.scene"), "<missing>");
  ASSERT_TRUE(b().Execute("card 2 writefault ENOSPC"));
  EXPECT_EQ(Read("/sim/card2.writefault"), "ENOSPC");
  ASSERT_TRUE(b().Execute("card 2 writefault slow 300"));
  EXPECT_EQ(Read("/sim/card2.writefault"), "slow 300");
  ASSERT_TRUE(b().Execute("card 2 writefault off"));
  EXPECT_EQ(Read("/sim/card2.writefault"), "<missing>");
  ASSERT_TRUE(b().Execute("adas lane 500:1,1500:2"));
  std::string text;
  // Reads the first line only. The pairs are laid out one per line with a space for the colon, so
  // 500:1 becomes "500 1" and the second pair does not show up here.
  ASSERT_EQ(BoardReadLine("/sim/adas.lane", &text), 1);
  EXPECT_EQ(text, "500 1");
  // Each entry has one thing wrong, such as a card 3, an unknown error name or a value that is no
  // number.
  for (const char* bad : {"camera 4 motion", "camera 0 foggy", "card 3 writefault EIO", "card 1 writefault EPERM",
                          "card 1 writefault slow 0", "adas lane 500", "adas radar 1:1", "adas stopngo 5:x"})
    EXPECT_FALSE(b().Execute(bad)) << bad;
  // Camera 0 and stopngo were not set earlier in this test, so a missing file shows that the
  // refused commands above left nothing behind.
  EXPECT_EQ(Read("/sim/camera0.scene"), "<missing>");
  EXPECT_EQ(Read("/sim/adas.stopngo"), "<missing>");
}

// The card driver's identify status word of each slot: four bytes, 130
// little-endian for a card error, 0 otherwise.
TEST_F(SimBoardTest, CardStatusWordFollowsTheCommand) {
  Start();
  const std::string files[2] = {"/sys/devices/platform/soc/sdc0/sunxi_identify_sd_status",
                                "/sys/devices/platform/soc/sdc1/sunxi_identify_sd_status"};
  // Reads the file whole from the host side, because the word contains zero bytes and has no line
  // end. Cards count from 1 and the array from 0.
  auto word = [&](int card) {
    std::string bytes;
    EXPECT_EQ(HostReadWhole(b().root() + files[card - 1], &bytes), 1);
    return bytes;
  };
  // The length 4 is needed: without it the string would end at the first zero byte and hold a
  // single character. 0x82 is 130, lowest byte first.
  const std::string zero(4, '\0'), error("\x82\0\0\0", 4);
  EXPECT_EQ(word(1), zero);
  EXPECT_EQ(word(2), zero);
  ASSERT_TRUE(b().Execute("card 2 status error"));
  EXPECT_EQ(word(2), error);
  EXPECT_EQ(word(1), zero);
  // Card 1 gets the error while card 2 still has it, then card 2 is cleared. This shows that
  // neither command carries over to the other slot.
  ASSERT_TRUE(b().Execute("card 1 status error"));
  ASSERT_TRUE(b().Execute("card 2 status ok"));
  EXPECT_EQ(word(1), error);
  EXPECT_EQ(word(2), zero);
  for (const char* bad : {"card 3 status error", "card 1 status", "card 1 status broken"})
    EXPECT_FALSE(b().Execute(bad)) << bad;
  // Card 1 was in error before the refused commands, so it also shows that a bad word does not
  // reset the status to 0.
  EXPECT_EQ(word(1), error);
}
