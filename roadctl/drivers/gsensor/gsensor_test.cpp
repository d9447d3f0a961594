// The G-sensor driver on the simulated accelerometers of bus 3: detection
// and set-up of each chip, decoding, the mode's thresholds, and the impact
// evaluation stepped with the test clock on scripted samples; then the
// worker thread itself (retries, a vanishing chip, Stop).
#include "drivers/gsensor/gsensor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/base/stepped_driver.h"
#include "drivers/i2c/i2c_test_board.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadctl/posts/app_msg_ids.h"

namespace {

using ctltest::StdoutCapture;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character past each hit, so overlapping occurrences count too.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One g is 256 counts, so -256 on z reads back as -1.0 g: a board lying still.
constexpr ACC kRest{0, 0, -256};

// Each test builds its driver with Stepped or Threaded. The impact settings are saved first, so
// the driver finds known thresholds whatever an earlier test left behind.
class GsensorTest : public drvtest::I2cBoardTest {
 protected:
  GsensorTest() {
    SystemMessageInit(43214321, "RoadCtl");
    SaveSettingValue(SYSENV_ID_DRIVE_IMPACT_SENSE, 2);
    SaveSettingValue(SYSENV_ID_PARK_IMPACT_SENSE, 1);
  }
  // The driver goes first because its destruction joins the thread, which could otherwise still be
  // using the clock, the hooks or the message queue undone below. The simulated board outlives it,
  // as the base class is destroyed after this body.
  ~GsensorTest() override {
    gs_.reset();
    Clock_TestStop();
    CGsensor::SetSensitivityForTest(nullptr);
    DriverSetThreadCreateForTest(nullptr);
    unsetenv("BB_DEBUG_GSENSOR");
    SaveSettingValue(SYSENV_ID_DRIVE_IMPACT_SENSE, 2);
    SaveSettingValue(SYSENV_ID_PARK_IMPACT_SENSE, 1);
    SystemMessageRemove();
  }

  // A driver whose thread returns at once (the test steps it), at that debug
  // level; its construction's output in *log.
  void Stepped(int level = 0, std::string* log = nullptr) {
    // The hook must be in place before Make, since constructing the driver already starts its
    // thread.
    DriverSetThreadCreateForTest(drvtest::IdleThread);
    Make(level, log);
  }
  // A driver with its own thread.
  void Threaded(int level = 0) {
    DriverSetThreadCreateForTest(nullptr);
    Make(level, nullptr);
  }
  // The level goes into the environment before construction. What the constructor prints is
  // captured here and dropped unless the caller asks for it.
  void Make(int level, std::string* log) {
    setenv("BB_DEBUG_GSENSOR", std::to_string(level).c_str(), 1);
    StdoutCapture out;
    gs_ = std::make_unique<CGsensor>(2, "Gsensor Driver");
    std::string text = out.Take();
    if (log) *log = text;
  }

  // The ids posted (type 100) since the last call.
  std::vector<int> Posts() {
    // Reading until nothing is left empties the queue, so a test compares just the posts made
    // since its previous call. The payload of each received message is freed here.
    std::vector<int> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100, 1) > 0) {
      out.push_back(m.id);
      bbMemFree(m.payload);
    }
    return out;
  }

  // Samples 10 ms apart on the test clock.
  void Feed(const ACC& acc, int count = 1) {
    // The clock moves before each sample, so no two samples share a time; 100 samples span one
    // second.
    for (int i = 0; i < count; ++i) {
      Clock_TestAdvanceMs(10);
      gs_->TakeSample(acc);
    }
  }
  // Enabled, in drive mode with the default threshold (384), the ring filled at rest.
  void Ready() {
    // Call Stepped first, as gs_ is null until then. Filling the ring takes kRingSize samples, and
    // detection has to be on by then for the samples to be kept. A failed ASSERT leaves only this
    // helper; the test that called it goes on.
    Clock_TestStart(1700000000000LL, 5000000);
    gs_->Enable();
    gs_->SetRecordMode(0);
    Feed(kRest, CGsensor::kRingSize);
    ASSERT_TRUE(Posts().empty());
  }

  std::unique_ptr<CGsensor> gs_;
};

TEST_F(GsensorTest, EachChipIsDetectedSetUpAndReadsTheBoardAtRest) {
  // The writes are the register writes in the order the simulator records them, so a row also
  // fixes the sequence of the set-up.
  struct Case {
    const char* model;
    int type;
    std::string writes;
  };
  // DA280S and DA280 share type 3; the detection line and the register writes tell them apart.
  // Both BMA rows begin with the soft reset, b6 to register 14, ahead of the settings.
  const Case cases[] = {
      {"DA280S", 3, "[\"0x00=0x24\",\"0x0f=0x00\",\"0x11=0x3c\",\"0x10=0x0a\"]"},
      {"BMA253", 4, "[\"0x14=0xb6\",\"0x0f=0x03\",\"0x10=0x0a\",\"0x11=0x00\"]"},
      {"DA280", 3, "[\"0x0f=0x00\",\"0x11=0x1e\",\"0x10=0x0a\"]"},
      {"BMA250E", 2, "[\"0x14=0xb6\",\"0x0f=0x03\",\"0x10=0x0a\",\"0x11=0x00\"]"},
      {"ADXL345", 1,
       "[\"0x1e=0x00\",\"0x1f=0x00\",\"0x20=0x00\",\"0x2c=0x0a\",\"0x2d=0x00\",\"0x31=0x00\",\"0x2d=0x08\"]"},
  };
  // One driver serves all the rows, so each Gsensor_Init has to detect afresh and replace the type
  // found before.
  Stepped();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // Fitting a chip clears its record, so the writes checked below come from this set-up alone.
    Sim(std::string("accel ") + c.model);
    StdoutCapture out;
    EXPECT_EQ(gs_->Gsensor_Init(), c.type);
    std::string log = out.Take();
    EXPECT_EQ(gs_->GetChipType(), c.type);
    EXPECT_TRUE(Has(log, std::string(c.model) + " is detected(Auto).\n")) << log;
    std::string state = Answer("accel");
    EXPECT_TRUE(Has(state, "\"writes\":" + c.writes)) << state;
    // Starting from 1 shows that the zeros expected on x and y were really written by the read.
    ACC acc{1, 1, 1};
    ASSERT_EQ(gs_->Gsensor_Read(&acc), 1);
    EXPECT_EQ(acc.x, 0);
    EXPECT_EQ(acc.y, 0);
    EXPECT_EQ(acc.z, -256);
    gs_->TakeSample(acc);
    float x = 9, y = 9, z = 9;
    gs_->GetGValueFloat(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_FLOAT_EQ(z, -1.0f);
  }
}

TEST_F(GsensorTest, ABma250eIsFoundAfterTheBma253ProbeFailsItsReset) {
  // The BMA253 probe comes first and does not stop at the foreign identity f9: it still sends the
  // soft reset, polls ten times and gets f9 each time. Only then is the BMA250E tried.
  Sim("accel BMA250E");
  Sim("accel resetbusy 0");
  Stepped();
  Sim("accel BMA250E");  // its record cleared of the construction's probe
  StdoutCapture out;
  EXPECT_EQ(gs_->Gsensor_Init(), CGsensor::kChipBMA250E);
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "BMA253(i2c-3 bus) ID fail - f9\n")) << log;
  EXPECT_TRUE(Has(log, "BMA253. softreset. reg:14, data:b6.\n")) << log;
  EXPECT_TRUE(Has(log, "BMA253 softreset finally fail(10). data:f9\n")) << log;
  EXPECT_LT(log.find("finally fail"), log.find("BMA250E is detected(Auto).\n")) << log;
  // The BMA253's identity read, its ten after the reset, the BMA250E's one.
  EXPECT_EQ(Member(Answer("accel"), "reads"), "12");
}

TEST_F(GsensorTest, ASoftResetChipThatStaysBusyIsWaitedFor) {
  // After three busy answers the fourth poll is the first to succeed, hence the 4 in the expected
  // line.
  Sim("accel resetbusy 3");
  Stepped();
  Sim("accel BMA253");
  StdoutCapture out;
  EXPECT_EQ(gs_->Gsensor_Init(), CGsensor::kChipBMA253);
  EXPECT_TRUE(Has(out.Take(), "BMA253 softreset ok(4)\n"));
}

TEST_F(GsensorTest, WithoutChipDetectionIsRetriedUntilOneIsFitted) {
  // The chip is taken away before the driver is built, as its thread starts detecting at once.
  Sim("accel none");
  StdoutCapture out;
  Threaded();
  ASSERT_TRUE(ctltest::WaitForText(out, "[Error] Gsensor device is unknown. What???\n"));
  // Two retry lines are needed to show a loop; a single one could come from one attempt.
  ASSERT_TRUE(ctltest::WaitFor([&] { return Count(out.Peek(), "Gsensor Init Retry...(init:0)\n") >= 2; }, 20000));
  EXPECT_TRUE(Posts().empty());
  Sim("accel DA280");
  ASSERT_TRUE(ctltest::WaitForText(out, "DA280 is detected(Auto).\n"));
  ASSERT_TRUE(ctltest::WaitFor(
      [&] {
        // At rest z is -256 counts, and -256 * 100 / 256 gives -100 hundredths of a g. Reaching it
        // shows that the thread went on from detection to sampling.
        int x, y, z;
        gs_->GetGValueInt(&x, &y, &z);
        return z == -100;
      },
      20000));
  gs_.reset();
  out.Take();
}

// Decode is static, so this test needs neither the fixture nor a board.
TEST(GsensorDecode, TenBitSamplesInTheDriversAxes) {
  struct Case {
    const char* name;
    int chip;
    unsigned char raw[6];
    int x, y, z;
  };
  // BMA and DA chips keep the ten bits at the top of a low-high byte pair: 0x40 0x00 is 0x0040 >>
  // 6 = 1, and 0xC0 0xFF is 0xFFC0 >> 6 = -1. The ADXL345 keeps them at the bottom: 0x01 0xFE
  // gives 0x201 = 513, and with the sign bit 513 - 1024 = -511. The set upper bits in its rows
  // show that they are masked off.
  const Case cases[] = {
      // x = Z, y = X, z = Y
      {"BMA250E", CGsensor::kChipBMA250E, {0x40, 0x00, 0x00, 0x01, 0xC0, 0xFF}, -1, 1, 4},
      {"BMA253 extremes", CGsensor::kChipBMA253, {0xC0, 0x7F, 0x00, 0x80, 0x00, 0x00}, 0, 511, -512},
      // x = Z, y = Y, z = X
      {"DA280", CGsensor::kChipDA280, {0x40, 0x00, 0x00, 0x01, 0xC0, 0xFF}, -1, 4, 1},
      // low, high & 3; x = Z, y = X, z = Y
      {"ADXL345 sign bits", CGsensor::kChipADXL345, {0xFF, 0xFF, 0x00, 0xFF, 0x05, 0x00}, 5, -1, -256},
      {"ADXL345 -2 g", CGsensor::kChipADXL345, {0x01, 0xFE, 0xFF, 0x01, 0x00, 0x00}, 0, -511, 511},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ACC a = CGsensor::Decode(c.chip, c.raw);
    EXPECT_EQ(a.x, c.x);
    EXPECT_EQ(a.y, c.y);
    EXPECT_EQ(a.z, c.z);
  }
}

TEST_F(GsensorTest, GValuesAndTheirHundredthsTruncated) {
  Stepped();
  // Hundredths are cut towards zero: -255 * 100 / 256 = -99.6 gives -99, 383 gives 149 and 1 gives
  // 0. The float getter keeps the fraction. The driver is not enabled here, and the getters answer
  // all the same.
  gs_->TakeSample(ACC{-255, 383, 1});
  int x, y, z;
  gs_->GetGValueInt(&x, &y, &z);
  EXPECT_EQ(x, -99);
  EXPECT_EQ(y, 149);
  EXPECT_EQ(z, 0);
  float fx, fy, fz;
  gs_->GetGValueFloat(&fx, &fy, &fz);
  EXPECT_FLOAT_EQ(fx, -255 / 256.0f);
  EXPECT_FLOAT_EQ(fy, 383 / 256.0f);
  EXPECT_FLOAT_EQ(fz, 1 / 256.0f);
}

// The hook is a plain function without captures, so a test hands it the thresholds through this
// array, set before SetRecordMode is called.
int g_script[3];
// The returned 7 shows up as the sense in the log. No row saves that value as a setting, so seeing
// it proves that the hook was used.
int ScriptedThresholds(int, int, int* x, int* y, int* z) {
  *x = g_script[0];
  *y = g_script[1];
  *z = g_script[2];
  return 7;
}

TEST_F(GsensorTest, TheModeSetsThresholdsOrSwitchesDetectionOff) {
  struct Case {
    const char* name;
    int mode, driveSense, parkSense;
    bool scripted;
    int detect, trigger;
    const char* line;
  };
  // Drive senses 1, 2 and 3 give 2, 1.5 and 1 g (512, 384, 256 counts), and 0 switches detection
  // off. In park mode 0 does not: it gives 256, while 1 gives 154 and 2 gives 77. A single zero
  // threshold turns detection off and clears the other two, although the script offers 300 for
  // them.
  const Case cases[] = {
      {"drive default", 0, 2, 1, false, 1, 384,
       "record:DRIVE, sense:2, sensitivity:1, triggerX:384, triggerY:384, triggerZ:384\n"},
      {"drive high", 0, 1, 1, false, 1, 512, "record:DRIVE, sense:1, sensitivity:1, triggerX:512"},
      {"drive low", 0, 3, 1, false, 1, 256, "record:DRIVE, sense:3, sensitivity:1, triggerX:256"},
      {"drive off", 0, 0, 1, false, 0, 0, "record:DRIVE, sense:0, sensitivity:0, triggerX:0, triggerY:0, triggerZ:0\n"},
      {"park default", 1, 2, 1, false, 1, 154, "record:PARK, sense:1, sensitivity:1, triggerX:154"},
      {"park with drive off", 1, 0, 2, false, 1, 77, "record:PARK, sense:2, sensitivity:1, triggerX:77"},
      {"park high", 1, 0, 0, false, 1, 256, "record:PARK, sense:0, sensitivity:1, triggerX:256"},
      {"one threshold zero", 0, 2, 1, true, 0, 0, "record:DRIVE, sense:7, sensitivity:0, triggerX:0, triggerY:0"},
      {"one threshold zero, park", 1, 2, 1, true, 0, 0, "record:PARK, sense:7, sensitivity:0"},
  };
  Stepped();
  g_script[0] = 0;
  g_script[1] = g_script[2] = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are saved before the mode is set, because SetRecordMode is the call that turns
    // them into thresholds.
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_DRIVE_IMPACT_SENSE, c.driveSense), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_IMPACT_SENSE, c.parkSense), 1);
    CGsensor::SetSensitivityForTest(c.scripted ? ScriptedThresholds : nullptr);
    StdoutCapture out;
    gs_->SetRecordMode(c.mode);
    std::string log = out.Take();
    EXPECT_EQ(gs_->IsDetecting(), c.detect);
    int x, y, z;
    gs_->GetTriggers(&x, &y, &z);
    EXPECT_EQ(x, c.trigger);
    EXPECT_EQ(y, c.trigger);
    EXPECT_EQ(z, c.trigger);
    EXPECT_TRUE(Has(log, std::string("Gsensor Record Mode Set - ") + c.line)) << log;
    // Comparing the two truth values checks both ways: the line must appear when detection is off
    // and must be absent when it is on.
    EXPECT_EQ(Has(log, "Gsensor Event Disable\n"), c.detect == 0) << log;
    // No sample has been taken in this test, so the angle is still 0 in drive mode as well.
    EXPECT_EQ(gs_->GetSetupHelpAngleDegree(), 0);
  }
}

TEST_F(GsensorTest, DetectionOffPostsNothingWhateverTheShaking) {
  Stepped();
  CGsensor::SetSensitivityForTest(ScriptedThresholds);
  // One zero threshold is enough to switch detection off, though the shaking is far above the 300
  // of the other two axes.
  g_script[0] = 0;
  g_script[1] = g_script[2] = 300;
  Clock_TestStart(1700000000000LL, 5000000);
  gs_->Enable();
  gs_->SetRecordMode(0);
  // Three seconds of swings of 1000 counts fill the ring three times over, so silence cannot come
  // from a ring that is still filling.
  for (int i = 0; i < 300; ++i) Feed(i % 2 ? ACC{500, 500, 500} : ACC{-500, -500, -500});
  EXPECT_TRUE(Posts().empty());
}

TEST_F(GsensorTest, AKnockPostsOnceAndASecondTwoSecondsLaterAtOnce) {
  std::string log;
  Stepped(4);
  Ready();
  StdoutCapture out;
  // A jump of 460 counts from rest exceeds the 384 of drive mode. The five samples last 50 ms and
  // must give one post, not five.
  Feed(ACC{460, 0, -256}, 5);
  EXPECT_EQ(Posts(), std::vector<int>{APP_MSG_ID_UI_GSENSOR});
  Feed(kRest, 95);  // the knock still in the window
  EXPECT_TRUE(Posts().empty());
  // With 5 + 95 + 100 samples of 10 ms, the second knock begins exactly 2 s after the first.
  Feed(kRest, 100);  // gone: the repeat flag clears
  Feed(ACC{460, 0, -256}, 5);
  EXPECT_EQ(Posts(), std::vector<int>{APP_MSG_ID_UI_GSENSOR}) << "2 s after the first";
  log = out.Take();
  // The first group of values is the change within the window, the bracketed one the sample in g:
  // z has not changed, yet reads -1.00, and 460 / 256 is 1.80.
  EXPECT_EQ(Count(log, "[EVENT] First(Trig X) : x:460,y:0,z:0(x:1.80,y:0.00,z:-1.00)"), 2u) << log;
  // The first knock stays in the window for 103 more samples, the second
  // for its own 4.
  EXPECT_EQ(Count(log, "[EVENT] Cancel(Trig X)"), 107u);
  EXPECT_EQ(Count(log, "[EVENT] Repeat("), 0u);
  EXPECT_EQ(gs_->GetSetupHelpAngleDegree(), 90) << "drive mode";
}

TEST_F(GsensorTest, AxesAreLabelledInOrder) {
  Stepped();
  Ready();
  StdoutCapture out;
  // Both changes pass 384: x by 400, and z by 456, from -256 to 200. The label joins the axes in
  // x, y, z order, and one post covers both.
  Feed(ACC{-400, 0, 200});
  EXPECT_EQ(Posts(), std::vector<int>{APP_MSG_ID_UI_GSENSOR});
  EXPECT_TRUE(Has(out.Take(), "[EVENT] First(Trig XZ) : x:400,y:0,z:456"));
}

// Shaking of 10 s, and the wall clock set back an hour in the middle: the
// repeats still come every 3 s.
TEST_F(GsensorTest, ShakingPostsEveryThreeSecondsThroughAClockStepBack) {
  Stepped();
  Ready();
  StdoutCapture out;
  std::vector<int> posted;
  for (int i = 0; i < 1000; ++i) {
    // At 4.5 s the wall clock jumps back between two repeats. If the repeat interval were measured
    // on it, the next post would be an hour away and fewer than four would be seen.
    if (i == 450) Clock_TestStepWallMs(-3600000);
    // Neither side alone reaches 384, as each is 250 from rest; the swing of 500 between them
    // within the window does.
    Feed(i % 10 < 5 ? ACC{250, 0, -256} : ACC{-250, 0, -256});
    // The queue is emptied after every sample, so the index stored is that of the sample that
    // caused the post; 100 steps are one second.
    if (!Posts().empty()) posted.push_back(i);
  }
  Feed(kRest, 200);
  EXPECT_TRUE(Posts().empty());
  std::string log = out.Take();
  // The first post plus three repeats fit into the ten seconds.
  ASSERT_EQ(posted.size(), 4u) << log;
  for (size_t k = 1; k < posted.size(); ++k) {
    EXPECT_GE(posted[k] - posted[k - 1], 200) << k;
    EXPECT_LE(posted[k] - posted[k - 1], 300) << k;
  }
  EXPECT_EQ(Count(log, "[EVENT] Repeat(Trig X)"), 3u);
}

TEST_F(GsensorTest, DisabledTheRingEmptiesAndEnabledItRefillsFirst) {
  Stepped();
  Ready();
  gs_->Disable();
  Feed(ACC{460, 0, -256}, 3);
  EXPECT_TRUE(Posts().empty());
  int x, y, z;
  gs_->GetGValueInt(&x, &y, &z);
  // 460 * 100 / 256 is 179.6, cut to 179: samples still reach the getters while the driver is
  // disabled.
  EXPECT_EQ(x, 179) << "the getters go on";
  gs_->Enable();
  // Knocks are among these samples, but nothing is evaluated until the ring holds all of its 100.
  for (int i = 0; i < CGsensor::kRingSize - 1; ++i) Feed(i % 2 ? ACC{460, 0, -256} : kRest);
  EXPECT_TRUE(Posts().empty()) << "99 samples";
  // The sample that completes the ring is itself at rest; the post comes from the knocks already
  // in the window.
  Feed(kRest);
  EXPECT_EQ(Posts(), std::vector<int>{APP_MSG_ID_UI_GSENSOR});
}

TEST_F(GsensorTest, AFailedReadSkipsTheSample) {
  Stepped();
  // No chip was chosen, so this is the one the simulated board has by default.
  ASSERT_EQ(gs_->Gsensor_Init(), CGsensor::kChipBMA253);
  // Just the next transfer to address 0x18 on bus 3 fails. The first read must leave acc alone,
  // and the second must succeed without a new set-up.
  Sim("i2c fail 3 0x18 1");
  ACC acc{7, 7, 7};
  EXPECT_EQ(gs_->Gsensor_Read(&acc), 0);
  EXPECT_EQ(acc.x, 7);
  EXPECT_EQ(gs_->Gsensor_Read(&acc), 1);
  EXPECT_EQ(acc.z, -256);
}

TEST_F(GsensorTest, BmaTemperatureIsHalfDegreesFromTwentyThree) {
  struct Case {
    const char* model;
    int raw;
    int ok250e, ok253, celsius;
  };
  // The result is 23 + raw / 2 with the half cut towards zero: 5 gives 23 + 2 = 25, -128 gives 23
  // - 64 = -41 and 127 gives 23 + 63 = 86.
  const Case cases[] = {
      {"BMA253", 4, 0, 1, 25}, {"BMA253", -6, 0, 1, 20}, {"BMA253", 5, 0, 1, 25},
      {"BMA253", -128, 0, 1, -41}, {"BMA250E", 127, 1, 0, 86}, {"DA280", 4, 0, 0, 0},
  };
  Stepped();
  Sim("accel resetbusy 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.raw));
    Sim(std::string("accel ") + c.model);
    // The raw temperature is set after the chip is fitted and before the driver reads it.
    Sim("accel tempraw " + std::to_string(c.raw));
    gs_->Gsensor_Init();
    int t250 = -99, t253 = -99;
    EXPECT_EQ(gs_->BMA250ETemperature(&t250), c.ok250e);
    EXPECT_EQ(gs_->BMA253Temperature(&t253), c.ok253);
    EXPECT_EQ(gs_->BMA250EIsReady(), c.ok250e);
    EXPECT_EQ(gs_->BMA253IsReady(), c.ok253);
    EXPECT_EQ(c.ok250e ? t250 : t253, c.celsius);
    if (!c.ok250e) {
      // Asking for the temperature of a chip that is not fitted returns 0 and also overwrites the
      // -99 with 0.
      EXPECT_EQ(t250, 0);
    }
  }
}

TEST_F(GsensorTest, SetupHelperAndDirection) {
  Stepped();
  StdoutCapture out;
  gs_->SetSetupHelpCarType(2);
  gs_->SetSetupHelpGPSSpeed(80);
  // Neither the car type nor the speed changes the angle, and InitSetupHelp reports that it
  // skipped its work.
  EXPECT_EQ(gs_->GetSetupHelpDriveAngle(), 0);
  EXPECT_EQ(gs_->InitSetupHelp(), 0);
  EXPECT_EQ(gs_->GetDirection(), 1);
  gs_->SetRecordMode(1);
  gs_->TakeSample(kRest);
  EXPECT_EQ(gs_->GetSetupHelpAngleDegree(), 0) << "park mode";
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "[SetupHelper] SetupHelpCheck=0, carType=2\n")) << log;
  EXPECT_TRUE(Has(log, "[SetupHelper] InitSetupValues skip\n")) << log;
}

// The worker on the simulated chip: a knock of 1.8 g on the board's x axis
// posts; the chip vanishing leaves failed reads, no post, no crash.
TEST_F(GsensorTest, TheThreadSeesAKnockAndSurvivesAVanishingChip) {
  StdoutCapture out;
  Threaded();
  // Waiting for this line makes sure detection is over before the reads are counted.
  ASSERT_TRUE(ctltest::WaitForText(out, "start Thread(init:4)\n"));
  gs_->Enable();
  gs_->SetRecordMode(0);
  // The ring filled at rest (a second of samples).
  long before = std::stol(Bus(3, "reads"));
  // More reads than the ring's 100 samples are waited for; a knock before the ring is full would
  // not be evaluated yet.
  ASSERT_TRUE(ctltest::WaitFor([&] { return std::stol(Bus(3, "reads")) > before + 150; }, 30000));
  // 1.8 g is about 460 counts, above the drive threshold of 384.
  Sim("knock x 1.8 100");
  ASSERT_TRUE(ctltest::WaitForText(out, "[EVENT] First(Trig X)", 20000));
  EXPECT_EQ(Posts(), std::vector<int>{APP_MSG_ID_UI_GSENSOR});
  Sim("accel none");
  long fails = std::stol(Bus(3, "fails"));
  // The failing reads have to keep coming, which shows that the thread goes on polling without the
  // chip.
  ASSERT_TRUE(ctltest::WaitFor([&] { return std::stol(Bus(3, "fails")) > fails + 20; }, 30000));
  Sim("knock x 1.8 100");
  // Another 20 failures give the thread time to react to the second knock before the queue is
  // checked.
  ASSERT_TRUE(ctltest::WaitFor([&] { return std::stol(Bus(3, "fails")) > fails + 40; }, 30000));
  EXPECT_TRUE(Posts().empty());
  gs_.reset();
  out.Take();
}

TEST_F(GsensorTest, StopEndsTheLoopAtItsNextWakeUp) {
  StdoutCapture out;
  Threaded(2);
  ASSERT_TRUE(ctltest::WaitForText(out, "start Thread(init:4)\n"));
  EXPECT_EQ(gs_->Stop(), 1);
  // Both flags drop as soon as Stop returns, while the thread itself may still be asleep; its end
  // is waited for separately below.
  EXPECT_FALSE(gs_->IsEnable());
  EXPECT_FALSE(gs_->isAlive());
  ASSERT_TRUE(ctltest::WaitForText(out, "end Thread\n"));
  EXPECT_EQ(gs_->Enable(), 0) << "the thread is gone";
  gs_.reset();  // joins
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "thread - Stop\n")) << log;
  EXPECT_TRUE(Has(log, "thread - destroy\n")) << log;
}

}  // namespace
