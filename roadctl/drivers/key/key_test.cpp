// The key driver stepped pass by pass (100 ms a pass) on a board root's GPIO
// and ADC files.
#include "drivers/key/key.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/base/stepped_driver.h"
#include "drivers/micom/micom.h"

namespace {

using ctltest::StdoutCapture;
using drvtest::Post;

constexpr int kUp = 222, kDown = 221;

INPUT_KEY Key(int value, int gpio, int type = KEY_TYPE_BUTTON, int active = 0) {
  INPUT_KEY k{};
  k.keyValue = value;
  k.keyGpio = gpio;
  k.keyGpio2 = -1;
  k.keyType = type;
  k.keyActive = active;
  return k;
}

class KeyTest : public drvtest::SteppedDriverTest {
 public:
  std::unique_ptr<CKey> Make(std::vector<INPUT_KEY> keys, int count = -1) {
    auto d = std::make_unique<CKey>(4, "Key Driver", nullptr, count < 0 ? static_cast<int>(keys.size()) : count,
                                    keys.data());
    d->Enable();
    return d;
  }
  void Level(int gpio, int v) {
    board_.WriteFile("/sys/class/gpio/gpio" + std::to_string(gpio) + "/value", std::to_string(v) + "\n");
  }
  // The posts of each pass, as (pass number from 1, post).
  struct Seen {
    int pass;
    Post post;
    bool operator==(const Seen& o) const { return pass == o.pass && post == o.post; }
  };
  void Step(CKey* d, int* pass, std::vector<Seen>* seen) {
    d->Pass();
    ++*pass;
    for (const Post& p : Posts()) seen->push_back({*pass, p});
  }
};

std::ostream& operator<<(std::ostream& os, const KeyTest::Seen& s) { return os << "pass " << s.pass << " " << s.post; }

// A button held for a number of passes, then released for one.
TEST_F(KeyTest, HoldTimeGivesShortLongAndRepeatPresses) {
  struct Case {
    int repeat;
    int ticks;
    std::vector<Seen> want;
  };
  const Case cases[] = {
      {0, 0, {}},
      {0, 1, {{2, {kUp, 0x01000002}}}},
      {0, 14, {{15, {kUp, 0x01000002}}}},
      {0, 15, {{16, {kUp, 0x02000002}}}},  // long, told on release
      {0, 16, {{16, {kUp, 0x02000002}}}},  // long while held, nothing on release
      {0, 30, {{16, {kUp, 0x02000002}}}},
      {1, 5, {{6, {kUp, 0x01000002}}}},
      {1, 15, {{16, {kUp, 0x02000002}}}},
      {1, 16, {{16, {kDown, 0x02000002}}, {17, {kUp, 0x08000002}}}},
      {1, 28, {{16, {kDown, 0x02000002}}, {22, {kDown, 0x04000002}}, {28, {kDown, 0x04000002}}, {29, {kUp, 0x08000002}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("repeat " + std::to_string(c.repeat) + ", ticks " + std::to_string(c.ticks));
    INPUT_KEY k = Key(2, 200);
    k.keyRepeat = c.repeat;
    auto d = Make({k});
    Level(200, 0);
    int pass = 0;
    std::vector<Seen> seen;
    StdoutCapture out;
    for (int i = 0; i < c.ticks; ++i) Step(d.get(), &pass, &seen);
    Level(200, 1);
    Step(d.get(), &pass, &seen);
    Step(d.get(), &pass, &seen);
    EXPECT_EQ(seen, c.want);
    if (c.ticks == 15) {
      EXPECT_NE(out.Take().find("[EVENT] Long Key(2, Up)"), std::string::npos);
    }
  }
}

// An ADC button is pressed while gp3data lies within its window; an
// unreadable value reads 0.
TEST_F(KeyTest, AdcButtonWindow) {
  struct Case {
    const char* text;  // nullptr: no file
    int low, high;
    bool pressed;
  };
  const Case cases[] = {
      {"150", 100, 200, true}, {"100", 100, 200, true}, {"200", 100, 200, true}, {"99", 100, 200, false},
      {"201", 100, 200, false}, {"abc", 100, 200, false}, {"abc", 0, 50, true},  {nullptr, 0, 50, true},
      {nullptr, 100, 200, false},
  };
  const std::string adc = "/sys/devices/platform/gpadc_iio/gp3data";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    INPUT_KEY k = Key(0x10, -1, KEY_TYPE_ADC);
    k.adcLow = c.low;
    k.adcHigh = c.high;
    auto d = Make({k});
    if (c.text) {
      board_.WriteFile(adc, std::string(c.text) + "\n");
    } else {
      unlink(board_.Host(adc).c_str());
    }
    StdoutCapture out;
    d->Pass();
    d->Pass();
    board_.WriteFile(adc, "1000\n");
    d->Pass();
    std::vector<Post> want;
    if (c.pressed) want.push_back({kUp, 0x01000010});
    EXPECT_EQ(Posts(), want);
    std::string text = out.Take();
    bool bad = !c.text || std::string(c.text) == "abc";
    EXPECT_EQ(text.find("GetV5ADCValue: ") != std::string::npos, bad);
    EXPECT_LE(CountLines(text, "GetV5ADCValue: "), 1) << "logged once while it stays unreadable";
  }
}

// A slide switch posts once each time it reaches its active level.
TEST_F(KeyTest, SlideSwitchPostsOncePerEngagement) {
  auto d = Make({Key(0x04, 199, KEY_TYPE_SLIDE, 0)});
  const int levels[] = {1, 0, 0, 0, 1, 0, 1};
  std::vector<int> posted;
  for (int i = 0; i < 7; ++i) {
    Level(199, levels[i]);
    d->Pass();
    for (const Post& p : Posts()) {
      EXPECT_EQ(p, (Post{kUp, 0x02000004}));
      posted.push_back(i);
    }
  }
  EXPECT_EQ(posted, (std::vector<int>{1, 5}));
}

// The three-position switch on input 200 with its probe line 201, played by
// the probe hook: position 0 input high; 1 input low whatever the probe;
// -1 input low that goes high while the probe is driven low. A stuck probe
// never reads 0.
struct SwitchWiring {
  std::string root;
  int position = 0;
  bool stuck = false;
};
SwitchWiring g_wiring;

void WriteLine(int gpio, int v) {
  std::string path = g_wiring.root + "/sys/class/gpio/gpio" + std::to_string(gpio) + "/value";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return;
  fprintf(f, "%d\n", v);
  fclose(f);
}

void PlaySwitch(int line, int value) {
  if (line != 201) return;
  if (g_wiring.stuck && value == 0) WriteLine(201, 1);
  if (g_wiring.position == -1) WriteLine(200, value == 0 ? 1 : 0);
}

class ThreeStepTest : public KeyTest {
 protected:
  ThreeStepTest() {
    g_wiring = SwitchWiring{board_.root()};
    KeySetProbeWriteHookForTest(PlaySwitch);
  }
  ~ThreeStepTest() override { KeySetProbeWriteHookForTest(nullptr); }
  void SetPosition(int p) {
    g_wiring.position = p;
    Level(200, p == 0 ? 1 : 0);
  }
  static INPUT_KEY Switch() {
    INPUT_KEY k = Key(0x04, 200, KEY_TYPE_3STEP, 1);
    k.keyGpio2 = 201;
    k.keyValue2 = 0x20;
    return k;
  }
};

TEST_F(ThreeStepTest, PositionFromTheProbeLine) {
  struct Case {
    int position;
    bool stuck;
    int result;
    int retries;
  };
  const Case cases[] = {{0, false, 0, 0}, {1, false, 1, 0}, {-1, false, -1, 0}, {1, true, 1, 10}, {-1, true, 1, 10}};
  setenv("BB_DEBUG_KEY", "3", 1);
  auto d = Make({Switch()});
  unsetenv("BB_DEBUG_KEY");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + (c.stuck ? " stuck" : ""));
    SetPosition(c.position);
    g_wiring.stuck = c.stuck;
    StdoutCapture out;
    EXPECT_EQ(d->Get3StepHWKeyStatus(0), c.result);
    EXPECT_EQ(CountLines(out.Take(), "Get3StepHWKeyStatus. retry:"), c.retries);
    EXPECT_EQ(board_.ReadFile("/sys/class/gpio/gpio201/value").substr(0, 1), "1") << "the probe goes back to 1";
  }
}

TEST_F(ThreeStepTest, PositionsPostTheirValues) {
  auto d = Make({Switch()});
  struct Step {
    int position;
    int passes;
    std::vector<Post> want;  // after the last of those passes
  };
  const Step steps[] = {
      {-1, 10, {}},                  // held 1 s: not yet
      {-1, 1, {{kUp, 0x02000020}}},  // second position
      {-1, 5, {}},
      {0, 1, {}},
      {-1, 1, {{kUp, 0x02000020}}},  // the hold time was kept
      {0, 1, {}},
      {1, 1, {{kUp, 0x02000004}}},   // engaged
      {1, 3, {}},
  };
  for (const Step& s : steps) {
    SetPosition(s.position);
    for (int i = 0; i < s.passes; ++i) d->Pass();
    EXPECT_EQ(Posts(), s.want) << "position " << s.position;
  }
  EXPECT_EQ(d->GetLast3StepValue(), 1);
}

// A self-disabling key stops every key after its event until Enable.
TEST_F(KeyTest, KeyDisableStopsAllKeysUntilEnable) {
  INPUT_KEY first = Key(2, 200);
  first.keyDisable = 1;
  auto d = Make({first, Key(8, 201)});
  Level(200, 0);
  Level(201, 0);
  d->Pass();
  Level(200, 1);
  Level(201, 1);
  d->Pass();
  EXPECT_EQ(Posts(), (std::vector<Post>{{kUp, 0x01000002}}));
  EXPECT_EQ(d->IsEnable(), 0);
  d->Pass();
  EXPECT_TRUE(Posts().empty());
  d->Enable();
  d->Pass();
  EXPECT_EQ(Posts(), (std::vector<Post>{{kUp, 0x01000008}})) << "the other key's release comes now";
}

TEST_F(KeyTest, TableLimits) {
  {
    StdoutCapture out;
    std::vector<INPUT_KEY> keys(12, Key(2, 200));
    auto d = Make(keys);
    EXPECT_EQ(d->GetKeyCount(), 10);
    EXPECT_NE(out.Take().find("Key Overflow. Set Default Max:10\n"), std::string::npos);
  }
  {
    StdoutCapture out;
    auto d = std::make_unique<CKey>(4, "Key Driver", nullptr, 0, nullptr);
    EXPECT_EQ(d->Enable(), 0);
    EXPECT_EQ(d->IsEnable(), 0);
    std::string text = out.Take();
    EXPECT_NE(text.find("Key Drv Disable. Max:0\n"), std::string::npos);
    EXPECT_NE(text.find("thread enable error\n"), std::string::npos);
  }
  // A slot below 1 is skipped; a microcontroller key without a link reads idle.
  INPUT_KEY unused = Key(0, 200);
  INPUT_KEY micom = Key(0x40, 201);
  micom.keyMicom = 1;
  auto d = Make({unused, micom, Key(8, 199)});
  for (int g : {200, 201, 199}) Level(g, 0);
  EXPECT_EQ(d->GetHWKeyStatus(1), 1);
  EXPECT_EQ(d->GetHWKeyStatus(2), 0);
  d->Pass();
  for (int g : {200, 201, 199}) Level(g, 1);
  d->Pass();
  EXPECT_EQ(Posts(), (std::vector<Post>{{kUp, 0x01000008}}));
}

// A microcontroller key takes the link's key bit while the link is ready;
// before that it reads idle, and its input line is never opened.
TEST_F(KeyTest, MicrocontrollerKeyFollowsTheLink) {
  CMicom micom(6, "Micom Driver");
  INPUT_KEY k = Key(0x02, 200, KEY_TYPE_BUTTON, 1);
  k.keyMicom = 1;
  auto d = std::make_unique<CKey>(4, "Key Driver", &micom, 1, &k);
  d->Enable();
  Level(200, 1);  // the line says pressed; the driver does not read it
  micom.SetMicomReady(0);
  micom.SetMicomKey(1);
  EXPECT_EQ(d->GetHWKeyStatus(0), 0);
  for (int i = 0; i < 3; ++i) d->Pass();
  micom.SetMicomKey(0);
  d->Pass();
  EXPECT_TRUE(Posts().empty());
  micom.SetMicomReady(1);
  micom.SetMicomKey(1);
  EXPECT_EQ(d->GetHWKeyStatus(0), 1);
  for (int i = 0; i < 3; ++i) d->Pass();
  micom.SetMicomKey(0);
  d->Pass();
  EXPECT_EQ(Posts(), (std::vector<Post>{{kUp, 0x01000002}}));
}

}  // namespace
