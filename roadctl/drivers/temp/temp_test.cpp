// The temperature driver stepped pass by pass on a board root's thermal
// zone: readings, the mean, and the protection steps with their posts.
#include "drivers/temp/temp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/base/stepped_driver.h"
#include "roadctl/posts/app_msg_ids.h"

namespace {

using ctltest::StdoutCapture;
using drvtest::Post;
using PostList = std::vector<Post>;

constexpr char kZone0[] = "/sys/devices/virtual/thermal/thermal_zone0/temp";
constexpr char kZone1[] = "/sys/devices/virtual/thermal/thermal_zone1/temp";
const Post kLcdOff{APP_MSG_ID_UI_TEMP_LCD_OFF, 0};
const Post kPowerOff{APP_MSG_ID_UI_TEMP_POWER_OFF, 0};
const Post kPowerOn{APP_MSG_ID_UI_TEMP_POWER_ON, 0};
const Post kClear{APP_MSG_ID_UI_TEMP_CLEAR, 0};

class TempTest : public drvtest::SteppedDriverTest {
 protected:
  TempTest() : d_(std::make_unique<CTemp>(8, "Temp Driver", nullptr, nullptr, nullptr)) {}

  void File(const char* path, const char* text) {
    if (text) {
      board_.WriteFile(path, std::string(text) + "\n");
    } else {
      unlink(board_.Host(path).c_str());
    }
  }
  void Celsius(int c) { File(kZone0, std::to_string(c * 1000).c_str()); }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) d_->Pass();
  }
  // A ring of ten readings of c, taken while disabled (the steps stay), then
  // the enable state of events.
  void Settle(int c, bool enabled = true) {
    d_->Disable();
    Celsius(c);
    Passes(CTemp::kSamples + 1);
    ASSERT_EQ(d_->GetTemp(), c);
    if (enabled) d_->Enable();
  }
  // Passes at c until the mean holds c; how many of them had the mean past
  // the limit (above it when rising, below when falling).
  int Reach(int c, int limit) {
    Celsius(c);
    int beyond = 0;
    for (int i = 0; i < CTemp::kSamples && d_->GetTemp() != c; ++i) {
      d_->Pass();
      int t = d_->GetTemp();
      if (c > limit ? t > limit : t < limit) ++beyond;
    }
    EXPECT_EQ(d_->GetTemp(), c);
    return beyond;
  }
  // Passes one by one until a post comes (at most limit): the number of the
  // pass that posted, or 0.
  int PassUntilPost(int limit, PostList* posts) {
    for (int i = 1; i <= limit; ++i) {
      d_->Pass();
      *posts = Posts();
      if (!posts->empty()) return i;
    }
    return 0;
  }
  PostList PostsNow() { return Posts(); }
  std::unique_ptr<CTemp> d_;
};

TEST_F(TempTest, ReadingsInWholeDegrees) {
  struct Case {
    const char* path;
    const char* text;  // nullptr: no file
    int zone, celsius;
  };
  const Case cases[] = {
      {kZone0, "999", 0, 0},     {kZone0, "1000", 0, 1},     {kZone0, "45678", 0, 45},
      {kZone0, "-5000", 0, 0},   {kZone0, "0", 0, 0},        {kZone0, "warm", 0, 0},
      {kZone0, "99999999999999999999", 0, 2147483}, {kZone0, nullptr, 0, 0},
      {kZone1, "52000", 1, 52},  {kZone1, "52000", 7, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    File(kZone0, "30000");
    File(c.path, c.text);
    EXPECT_EQ(d_->Get_V5_Internal_Thermal_Read(c.zone), c.celsius);
  }
  EXPECT_EQ(d_->GetV5_CPUTemp(), 0);
  EXPECT_EQ(d_->GetV5_ISPTemp(), 0);
}

TEST_F(TempTest, MeanOfTheLastTenOnceElevenReadingsExist) {
  EXPECT_EQ(d_->GetPeriodMs(), 20);
  // Readings 10..20 degrees, one a pass.
  for (int i = 0; i < CTemp::kSamples; ++i) {
    Celsius(10 + i);
    d_->Pass();
    EXPECT_EQ(d_->IsTempValid(), 0);
    EXPECT_EQ(d_->GetTemp(), 0);
    EXPECT_EQ(d_->GetPeriodMs(), 20);
  }
  Celsius(20);
  d_->Pass();
  EXPECT_EQ(d_->IsTempValid(), 1);
  EXPECT_EQ(d_->GetPeriodMs(), 1000);
  EXPECT_EQ(d_->GetTemp(), 15);  // 11..20: 155 / 10
  Celsius(30);
  d_->Pass();
  EXPECT_EQ(d_->GetTemp(), 17);  // 12..20, 30: 174 / 10, toward zero
  EXPECT_EQ(d_->GetPeriodMs(), 1000);
}

// Defaults, events on: 50 C, then 101 C until power-off, 50 C until power-on,
// 71 C until the display goes off, 60 C until normal again.
TEST_F(TempTest, StepsWithTheDefaults) {
  Settle(50);
  d_->SetEventGenerate(1);
  PostList posts;
  // The first pass above 100 is the first of 61 that wait.
  int above = Reach(101, 100);
  EXPECT_EQ(above, 1);
  EXPECT_TRUE(PostsNow().empty());
  EXPECT_EQ(PassUntilPost(100, &posts), 61);
  EXPECT_EQ(posts, (PostList{kLcdOff, kPowerOff}));
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_POWER_OFF);

  int below = Reach(50, 60);
  EXPECT_EQ(PassUntilPost(100, &posts) + below, 62);
  EXPECT_EQ(posts, (PostList{kPowerOn}));
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_NORMAL);

  Settle(71);
  EXPECT_EQ(PassUntilPost(100, &posts), 62);
  EXPECT_EQ(posts, (PostList{kLcdOff}));
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);

  below = Reach(60, 65);
  EXPECT_EQ(PassUntilPost(100, &posts) + below, 62);
  EXPECT_EQ(posts, (PostList{kClear}));
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_NORMAL);
}

TEST_F(TempTest, ExactlyAtALimitCrossesNothing) {
  d_->SetEventGenerate(1);
  Settle(70);
  Passes(200);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_NORMAL);
  Settle(71);
  Passes(62);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
  Settle(65);
  Passes(200);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
  EXPECT_EQ(PostsNow(), (PostList{kLcdOff}));
}

// 30 passes toward the display-off step, one toward power-off (the power-off
// limit lowered for it): the display-off wait starts over.
TEST_F(TempTest, APassThatAddsToOneTimerClearsTheOthers) {
  d_->SetEventGenerate(1);
  Settle(71);
  Passes(30);
  TEMP_INFO low = kTempInfoDefaults;
  low.powerOff = 70;
  d_->SetOperationTemp(low);
  d_->Pass();
  d_->SetOperationTemp(kTempInfoDefaults);
  PostList posts;
  EXPECT_EQ(PassUntilPost(100, &posts), 62);
  EXPECT_EQ(posts, (PostList{kLcdOff}));
}

TEST_F(TempTest, WithEventsOffTheStepsMoveSilently) {
  Settle(71);
  Passes(62);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
  Settle(101);
  Passes(62);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_HIGH);
  EXPECT_TRUE(PostsNow().empty());
  // Only later changes are posted: from step 3 the power-off alone, after a
  // full wait since the reset.
  Passes(30);
  StdoutCapture out;
  d_->SetEventGenerate(1);
  PostList posts;
  EXPECT_EQ(PassUntilPost(100, &posts), 62);
  EXPECT_NE(out.Take().find("Reset TEMP step\n"), std::string::npos);
  EXPECT_EQ(posts, (PostList{kPowerOff}));
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_POWER_OFF);
  // Set again at power-off: the step becomes the held-high one, the wait
  // starts over, and the power-off comes again without the display-off.
  out.Take();
  d_->SetEventGenerate(1);
  d_->Pass();
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_HIGH);
  EXPECT_EQ(PassUntilPost(100, &posts), 61);
  EXPECT_EQ(posts, (PostList{kPowerOff}));
  // Events off: back to normal silently.
  d_->SetEventGenerate(0);
  Settle(40);
  Passes(62);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_NORMAL);
  EXPECT_TRUE(PostsNow().empty());
}

TEST_F(TempTest, AZeroThresholdSwitchesItsRuleOff) {
  d_->SetEventGenerate(1);
  TEMP_INFO t = kTempInfoDefaults;
  t.powerOff = 0;
  d_->SetOperationTemp(t);
  EXPECT_EQ(d_->GetOperationTemp().powerOff, 0);
  Settle(101);
  Passes(200);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
  EXPECT_EQ(PostsNow(), (PostList{kLcdOff}));
  t.lcdOn = 0;
  d_->SetOperationTemp(t);
  Settle(20);
  Passes(200);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
  t = TEMP_INFO{};
  d_->SetOperationTemp(t);
  Settle(150);
  Passes(200);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
  EXPECT_TRUE(PostsNow().empty());
  // powerOn 0: a power-off step never ends.
  t = kTempInfoDefaults;
  t.powerOn = 0;
  d_->SetOperationTemp(t);
  Settle(101);
  Passes(62);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_POWER_OFF);
  Settle(20);
  Passes(200);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_POWER_OFF);
}

TEST_F(TempTest, DisabledTheMeanMovesAndTheStepsFreeze) {
  d_->SetEventGenerate(1);
  Settle(71);
  Passes(30);
  Settle(80, false);
  Passes(100);
  EXPECT_EQ(d_->GetTemp(), 80);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_NORMAL);
  EXPECT_TRUE(PostsNow().empty());
  // The wait goes on from where it stood.
  d_->Enable();
  PostList posts;
  EXPECT_EQ(PassUntilPost(100, &posts), 32);
  EXPECT_EQ(posts, (PostList{kLcdOff}));
}

// A file that cannot be read is no reading: the mean keeps the readings it
// has, and a power-off step does not end for it. One line per failure run.
TEST_F(TempTest, AnUnreadableFileIsNoReading) {
  const char kLine[] = "Get_V5_Internal_Thermal_Read: /sys/devices/virtual/thermal/thermal_zone0/temp cannot be read";
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at + 1)) ++n;
    return n;
  };
  d_->SetEventGenerate(1);
  Settle(101);
  Passes(62);
  ASSERT_EQ(d_->GetStep(), TEMP_STEP_POWER_OFF);
  PostsNow();
  StdoutCapture out;
  File(kZone0, nullptr);
  Passes(100);
  EXPECT_EQ(d_->GetTemp(), 101);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_POWER_OFF);
  Celsius(101);
  d_->Pass();
  File(kZone0, nullptr);
  Passes(3);
  std::string text = out.Take();
  EXPECT_EQ(count(text), 2);
  EXPECT_NE(text.find("readable again"), std::string::npos);
  EXPECT_TRUE(PostsNow().empty());
  // A file holding garbage still reads 0 C.
  File(kZone0, "garbage");
  Passes(CTemp::kSamples);
  EXPECT_EQ(d_->GetTemp(), 0);
}

// Before ten readings exist nothing moves.
TEST_F(TempTest, NoStepBeforeTheMeanIsValid) {
  d_->SetEventGenerate(1);
  d_->Enable();
  TEMP_INFO t = kTempInfoDefaults;
  t.lcdWait = 0;
  d_->SetOperationTemp(t);
  Celsius(90);
  Passes(CTemp::kSamples);
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_NORMAL);
  d_->Pass();
  d_->Pass();
  EXPECT_EQ(d_->GetStep(), TEMP_STEP_LCD_OFF);
}

TEST_F(TempTest, SettingsAreLogged) {
  StdoutCapture out;
  d_->SetOperationTemp(TEMP_INFO{1, 2, 3, 4, 5, 6, 7, 8, 9});
  d_->SetEventGenerate(1);
  d_->SetRecordMode(1);
  d_->SetRecordMode(0);
  std::string text = out.Take();
  EXPECT_NE(text.find("++ Temperature Set ++"), std::string::npos);
  EXPECT_NE(text.find("powerOn:1, powerOff:2, lcdOn:3, lcdOff:4, clockDown:5, clockUp:6, tempWait:7, lcdWait:8 clkWait:9\n"),
            std::string::npos);
  EXPECT_NE(text.find("High Temperature Event Set:1\n"), std::string::npos);
  EXPECT_NE(text.find("Temp Record Mode Set - record:PARK. time:"), std::string::npos);
  EXPECT_NE(text.find("Temp Record Mode Set - record:DRIVE. time:"), std::string::npos);
}

}  // namespace
