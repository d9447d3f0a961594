// The battery driver stepped pass by pass on a board root's ADC file and
// ignition line, with the test clock moving by each pass's length.
#include "drivers/battery/battery.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/base/stepped_driver.h"
#include "drivers/manager/device_drv.h"
#include "drivers/manager/device_drv_seam.h"
#include "drivers/rearcam/rearcam.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "libqjutil/qjutil_test_clock.h"
#include "sim/board_data.h"

namespace {

using ctltest::StdoutCapture;
using drvtest::Post;
using Ids = std::vector<int>;

constexpr char kAdc[] = "/sys/devices/platform/gpadc_iio/gp1data";
constexpr char kAcc[] = "/sys/class/gpio/gpio227/value";
constexpr int kAccIn = 236, kAccOut = 237, kDcOut = 238, kLowVoltage = 234;

int g_rear_connected = 0;

// The ADC text of a supply of mv, as the simulated board gives it (no rear camera).
std::string AdcFor(int mv) { return std::to_string(sim::AdcForSupply(mv, false)); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class BatteryTest : public drvtest::SteppedDriverTest {
 protected:
  BatteryTest() {
    Clock_TestStart(1000000, 5000);
    Supply(12600);
    Ignition(true);
  }
  ~BatteryTest() override {
    driverDrvList[DRIVER_ID_REARCAM] = nullptr;
    DeviceDrvSetLinksForTest(DeviceDrvLinks{});
    sysenv_unload();
    Clock_TestStop();
  }
  void Adc(const std::string& text) { board_.WriteFile(kAdc, text + "\n"); }
  void Supply(int mv) { Adc(AdcFor(mv)); }
  void NoAdc() { unlink(board_.Host(kAdc).c_str()); }
  void Ignition(bool on) { board_.WriteFile(kAcc, on ? "0\n" : "1\n"); }
  // A driver after its start pass, enabled unless told otherwise.
  std::unique_ptr<CBattery> Make(bool enabled = true) {
    auto d = std::make_unique<CBattery>(1, "Battery Driver", nullptr, nullptr);
    d->Pass();
    if (enabled) d->Enable();
    return d;
  }
  // A rear camera in the table, powered as asked.
  CRearCam* Rear(bool powered) {
    rear_ = std::make_unique<CRearCam>(15, "RearCam Driver");
    if (!powered) rear_->Power(false);
    driverDrvList[DRIVER_ID_REARCAM] = rear_.get();
    return rear_.get();
  }
  // One pass, after the pass length on the test clock.
  void Step(CBattery* d) {
    Clock_TestAdvanceMs(d->GetPeriod());
    d->Pass();
  }
  void Steps(CBattery* d, int n) {
    for (int i = 0; i < n; ++i) Step(d);
  }
  // Passes until the sample ring is full and the period is the monitor's.
  void Filled(CBattery* d) {
    for (int i = 0; i < 200 && (d->GetVoltage() == 0 || d->GetPeriod() != 50); ++i) Step(d);
    ASSERT_GT(d->GetVoltage(), 0);
    ASSERT_EQ(d->GetPeriod(), 50);
  }
  // Passes until the supercapacitor counts as charged (120 s of passes).
  void Charged(CBattery* d) {
    while (d->GetChargeTime() < 120000) Step(d);
  }
  Ids PostIds() {
    Ids ids;
    for (const Post& p : Posts()) ids.push_back(p.id);
    return ids;
  }
  // Passes until a post (at most n): how many passed before it, -1 for none.
  int PassesToPost(CBattery* d, int n, Ids* ids) {
    for (int i = 0; i < n; ++i) {
      Step(d);
      *ids = PostIds();
      if (!ids->empty()) return i;
    }
    return -1;
  }

  std::unique_ptr<CRearCam> rear_;
};

// ---------------------------------------------------------------- readings

TEST_F(BatteryTest, Conversions) {
  auto d = Make(false);
  const struct {
    int adc, mv;
  } segments[] = {{1080, 9000}, {1081, 9007}, {1915, 14964}, {1916, 15007}, {0, 1800}};
  for (const auto& c : segments) EXPECT_EQ(d->Adc2Voltage(c.adc), c.mv) << c.adc;

  const struct {
    int mv, rear, out;
  } drops[] = {{399, 0, 99}, {399, 1, 99}, {400, 1, 100}, {400, 0, 0}, {250, 0, 0}, {250, 1, 0}, {12600, 1, 12300},
               {12600, 0, 12200}};
  for (const auto& c : drops) {
    g_rear_connected = c.rear;
    DeviceDrvLinks links;
    links.rearCamConnected = [] { return g_rear_connected; };
    DeviceDrvSetLinksForTest(links);
    EXPECT_EQ(d->VoltageConvert(c.mv), c.out) << c.mv << " rear " << c.rear;
  }
  DeviceDrvSetLinksForTest(DeviceDrvLinks{});
  EXPECT_EQ(d->VoltageConvert(400), 0) << "without the link no rear camera is known";

  const struct {
    int adc, kind;
  } switches[] = {{100, -1}, {101, 0}, {2000, 0}, {2001, 1}};
  for (const auto& c : switches) EXPECT_EQ(d->GetV3LRADCSwitchConvert(c.adc), c.kind) << c.adc;
}

TEST_F(BatteryTest, AdcTextsAsNumbers) {
  auto d = Make(false);
  const struct {
    const char* text;  // nullptr: no file
    int value;
  } cases[] = {{"1640", 1640}, {"abc", 0}, {" 1556", 1556}, {"12abc", 12}, {"", 0}, {"99999999999", INT_MAX},
               {nullptr, -1}, {"0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    if (c.text) {
      board_.WriteFile(kAdc, c.text[0] ? std::string(c.text) + "\n" : "");
    } else {
      NoAdc();
    }
    EXPECT_EQ(d->GetV5ADCValue(), c.value);
    if (c.text) {
      EXPECT_EQ(d->GetV3ADCStr(), c.text);
    }
  }
  // A text that is no number is 0 V for the ring: logged and discarded.
  Adc("abc");
  StdoutCapture out;
  int adc = -7, mv = -7;
  d->GetHWBatteryLevel(&adc, &mv);
  EXPECT_EQ(adc, 0);
  EXPECT_EQ(mv, 0);
  EXPECT_NE(out.Take().find("Battery ADC error(ADC:0,VOLT:1800,DC:0)"), std::string::npos);
}

TEST_F(BatteryTest, SystemVoltageAtStart) {
  const struct {
    const char* adc;  // nullptr: no file
    int type;
    const char* line;
  } cases[] = {
      {"2373", 12, "System voltage decision - 12, low voltage:12.0\n"},  // 17992 mV
      {"2374", 24, "System voltage decision - 24, low voltage:24.0\n"},  // 18000 mV
      {nullptr, 12, "SetHWBatteryType: no supply reading; taken as a 12 V system"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    if (c.adc) {
      Adc(c.adc);
    } else {
      NoAdc();
    }
    StdoutCapture out;
    CBattery d(1, "Battery Driver", nullptr, nullptr);
    EXPECT_EQ(d.GetReady(), 0);
    d.Pass();
    EXPECT_EQ(d.GetReady(), 1);
    EXPECT_EQ(d.GetVoltageType(), c.type);
    std::string text = out.Take();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find("ACC : 1, decision : 1\n"), std::string::npos);
  }
}

// ---------------------------------------------------------------- ignition

TEST_F(BatteryTest, IgnitionLineIsActiveLowOverThreeReadings) {
  const struct {
    int readings[3];
    int on;
  } cases[] = {{{1, 1, 0}, 1}, {{1, 1, 1}, 0}, {{0, 0, 0}, 1}, {{0, 1, 1}, 1}, {{-1, -1, -1}, 0}, {{1, 1, -1}, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(CBattery::AccFromReadings(c.readings[0], c.readings[1], c.readings[2]), c.on)
        << c.readings[0] << c.readings[1] << c.readings[2];
  }
  auto d = Make(false);
  Ignition(true);
  EXPECT_EQ(d->GetHWACCStatus(), 1);
  Ignition(false);
  EXPECT_EQ(d->GetHWACCStatus(), 0);
}

// On for more than 9000 ms of passes, off for more than 1000 ms; after an
// event the line is not watched until Enable, which starts from the decision.
TEST_F(BatteryTest, IgnitionEventsAndTheRestartOnEnable) {
  const struct {
    bool startOn;
    int quiet, id;  // passes of 50 ms without a post, the post after them
    int quiet2, id2;
  } cases[] = {{false, 180, kAccIn, 20, kAccOut}, {true, 20, kAccOut, 180, kAccIn}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startOn);
    Ignition(c.startOn);
    auto d = Make();
    CRearCam* rear = Rear(false);
    Filled(d.get());
    EXPECT_EQ(d->GetACC(), c.startOn ? 1 : 0);
    EXPECT_TRUE(Posts().empty());

    Ignition(!c.startOn);
    Step(d.get());
    EXPECT_EQ(rear->IsPower(), c.startOn ? 0 : 1) << "the ignition on powers the rear camera at once";
    Steps(d.get(), c.quiet - 1);
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(d->GetAccStatusRaw(), c.startOn ? 0 : 1);
    EXPECT_EQ(d->GetACC(), c.startOn ? 1 : 0) << "not decided yet";
    Step(d.get());
    EXPECT_EQ(PostIds(), Ids{c.id});
    EXPECT_EQ(d->GetACC(), c.startOn ? 0 : 1);

    Ignition(c.startOn);
    Steps(d.get(), 400);
    EXPECT_TRUE(Posts().empty()) << "no ignition watch after the event";
    EXPECT_EQ(d->IsEnable(), 1) << "the supply watch goes on";

    d->Enable();
    Steps(d.get(), c.quiet2);
    EXPECT_TRUE(Posts().empty());
    Step(d.get());
    EXPECT_EQ(PostIds(), Ids{c.id2}) << "the new decisions start from the last one";
    driverDrvList[DRIVER_ID_REARCAM] = nullptr;
  }
}

// ---------------------------------------------------------------- supply

// The converter's steps give no three readings that sum to 9002 or 9003 mV
// exactly: the sums nearest on each side stand for them.
TEST_F(BatteryTest, SupplyCheckSumsThreeReadings) {
  std::map<int, int> adcOfMv;
  {
    auto d = Make(false);
    for (int x = 0; x <= 4095; ++x) adcOfMv.emplace(d->VoltageConvert(d->Adc2Voltage(x)), x);
  }
  std::vector<int> below, above;  // ADC values: the largest sum <= 9002, the smallest above
  int belowSum = 0, aboveSum = 1 << 30;
  for (auto a = adcOfMv.lower_bound(2800); a != adcOfMv.upper_bound(3200); ++a) {
    for (auto b = a; b != adcOfMv.upper_bound(3200); ++b) {
      for (auto c = b; c != adcOfMv.upper_bound(3200); ++c) {
        int sum = a->first + b->first + c->first;
        if (sum <= 9002 && sum > belowSum) {
          belowSum = sum;
          below = {a->second, b->second, c->second};
        } else if (sum > 9002 && sum < aboveSum) {
          aboveSum = sum;
          above = {a->second, b->second, c->second};
        }
      }
    }
  }
  ASSERT_GT(belowSum, 8990);
  ASSERT_LT(aboveSum, 9015);
  for (const auto& c : {std::make_pair(below, 0), std::make_pair(above, 1)}) {
    SCOPED_TRACE(c.second ? aboveSum : belowSum);
    auto d = Make(false);
    for (int x : c.first) {
      Adc(std::to_string(x));
      EXPECT_EQ(d->GetHWDCStatus(0, 1), 1) << "present until three readings exist";
    }
    Adc(std::to_string(c.first[0]));
    EXPECT_EQ(d->GetHWDCStatus(0, 1), c.second);
  }
}

TEST_F(BatteryTest, DriveWithTheIgnitionOffTakesTwoLowReadings) {
  const struct {
    int mode, acc;
    Ids results;  // of three high readings, then three of 0 V
  } cases[] = {{0, 0, {1, 1, 1, 1, 0, 0}}, {0, 1, {1, 1, 1, 1, 1, 0}}, {1, 0, {1, 1, 1, 1, 1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " acc " << c.acc);
    auto d = Make(false);
    Ids results;
    for (int i = 0; i < 6; ++i) {
      if (i < 3) {
        Supply(12600);
      } else {
        Adc("0");
      }
      results.push_back(d->GetHWDCStatus(c.mode, c.acc));
    }
    EXPECT_EQ(results, c.results);
  }
}

// The supply out: at once before the supercapacitor is charged or while
// parked, after more than 99 ms while driving on a charged one; the rear
// camera goes off, 238 is posted once and the driver disables itself.
TEST_F(BatteryTest, SupplyOutByChargeAndMode) {
  const struct {
    bool charged;
    int mode;
    int quietOutPasses;  // passes found out before the post (10 ms each)
    const char* banner;
  } cases[] = {{false, 0, 0, "[EVENT] DC - OUT(DRIVE). 12.6V, Charge(0)"},
               {true, 1, 0, "[EVENT] DC - OUT(PARK). 12.6V, Charge(1)"},
               {true, 0, 10, "[EVENT] DC - OUT(DRIVE). 12.6V, Charge(1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.banner);
    Supply(12600);
    auto d = Make();
    d->SetRecordMode(c.mode);
    CRearCam* rear = Rear(true);
    Filled(d.get());
    if (c.charged) Charged(d.get());
    EXPECT_TRUE(Posts().empty());

    Adc("0");
    StdoutCapture out;
    int outPasses = 0;
    Ids ids;
    for (int i = 0; i < 100 && ids.empty(); ++i) {
      Step(d.get());
      ids = PostIds();
      if (ids.empty() && d->GetDcStatusRaw() == 0) ++outPasses;
    }
    EXPECT_EQ(ids, Ids{kDcOut});
    EXPECT_EQ(outPasses, c.quietOutPasses);
    EXPECT_EQ(d->GetDC(), 0);
    EXPECT_EQ(d->IsEnable(), 0);
    EXPECT_EQ(rear->IsPower(), 0);
    std::string text = out.Take();
    EXPECT_NE(text.find(c.banner), std::string::npos) << text;
    EXPECT_NE(text.find(" DC OUT. Rear Camera Power Off. "), std::string::npos);
    Steps(d.get(), 50);
    EXPECT_TRUE(Posts().empty()) << "posted once";
    driverDrvList[DRIVER_ID_REARCAM] = nullptr;
  }
}

// The fix: a park start enables the driver again, which refills its sample
// ring; a supply cut then gives no reading for it, yet the supply out comes
// at once, not after the ring (20 readings, 100 ms or more apart).
TEST_F(BatteryTest, SupplyOutWhileTheRingRefills) {
  Ignition(false);
  auto d = Make();
  d->SetRecordMode(1);
  Filled(d.get());
  Charged(d.get());
  d->Enable();
  Steps(d.get(), 5);
  EXPECT_TRUE(Posts().empty());
  Adc("0");
  Ids ids;
  const int passes = PassesToPost(d.get(), 200, &ids);
  EXPECT_EQ(ids, Ids{kDcOut});
  EXPECT_GE(passes, 0);
  EXPECT_LE(passes, 5) << "supply out after " << passes << " passes";
  EXPECT_EQ(d->GetDC(), 0);
}

// A contact loss while driving (supply and ignition gone together), played
// on the test clock: a charged supercapacitor bridges 50 ms, not 300 ms.
TEST_F(BatteryTest, ShortContactLossIsBridgedWhileDriving) {
  for (int dipMs : {50, 300}) {
    SCOPED_TRACE(dipMs);
    Supply(12600);
    Ignition(true);
    auto d = Make();
    Filled(d.get());
    Charged(d.get());
    EXPECT_TRUE(Posts().empty());
    int64_t begin = Clock_GetSystemElapseMSEC() + d->GetPeriod();
    Ids ids;
    for (int i = 0; i < 100; ++i) {
      bool lost = Clock_GetSystemElapseMSEC() + d->GetPeriod() - begin < dipMs;
      if (lost) {
        Adc("0");
      } else {
        Supply(12600);
      }
      Ignition(!lost);
      Step(d.get());
      Ids now = PostIds();
      ids.insert(ids.end(), now.begin(), now.end());
    }
    EXPECT_EQ(ids, dipMs == 50 ? Ids{} : Ids{kDcOut});
    EXPECT_EQ(d->GetDC(), dipMs == 50 ? 1 : 0);
  }
}

// The fix: a converter that cannot be read is no reading (not 0 V), logged
// once a run; a file that reads "0" is the cut supply.
TEST_F(BatteryTest, UnreadableConverterIsNoSupplyLoss) {
  auto d = Make();
  Filled(d.get());
  EXPECT_TRUE(Posts().empty());
  StdoutCapture out;
  NoAdc();
  Steps(d.get(), 100);
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(d->GetDC(), 1);
  EXPECT_EQ(d->GetDcStatusRaw(), 1);
  EXPECT_FLOAT_EQ(d->GetVoltage(), 12.6f) << "the ring keeps what it had";
  Supply(12600);
  Steps(d.get(), 20);
  NoAdc();
  Steps(d.get(), 20);
  std::string text = out.Peek();
  EXPECT_EQ(Count(text, "GetV5ADCValue: cannot read /sys/devices/platform/gpadc_iio/gp1data"), 2u) << text;
  EXPECT_EQ(Count(text, "gp1data reads again"), 1u);
  EXPECT_EQ(Count(text, "Battery ADC error"), 0u);

  Adc("0");
  Ids ids;
  EXPECT_GE(PassesToPost(d.get(), 20, &ids), 0);
  EXPECT_EQ(ids, Ids{kDcOut});
}

// ---------------------------------------------------------------- low voltage

TEST_F(BatteryTest, LowVoltageInParkAfterAMinute) {
  const struct {
    int setting;  // of SYSENV_ID_BATTERY_CUT_VOLT: 1 is 12.0 V, 4 none
    int mv;
    bool ignitionOn;
    bool posts;
  } cases[] = {{1, 11900, false, true}, {1, 12600, false, false}, {4, 11900, false, false}, {1, 11900, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.mv << " on " << c.ignitionOn);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_BATTERY_CUT_VOLT, c.setting), 1);
    Supply(c.mv);
    Ignition(c.ignitionOn);
    StdoutCapture out;
    auto d = Make();
    d->SetLowVoltageEventGenerate(1);
    Filled(d.get());
    int before = 0;
    for (int i = 0; i < 1300 && d->GetLowVoltageTime() <= 60000; ++i) {
      before = d->GetLowVoltageTime();
      Step(d.get());
      if (!c.posts) {
        ASSERT_EQ(d->GetLowVoltageTime(), 0);
      }
    }
    std::string text = out.Take();
    if (c.posts) {
      EXPECT_LE(before, 60000);
      EXPECT_GT(before, 60000 - 50);
      EXPECT_EQ(PostIds(), Ids{kLowVoltage});
      EXPECT_EQ(d->IsEnable(), 0);
      EXPECT_EQ(Count(text, "[EVENT] Low Voltage Detected : 11.9\n"), 1u);
      EXPECT_NE(text.find("[EVENT] Low Voltage : 11.9"), std::string::npos);
      Steps(d.get(), 50);
    }
    EXPECT_TRUE(Posts().empty());
    EXPECT_NE(text.find(c.setting == 4 ? "Low Voltage Event Disable\n" : "Set Low Voltage Limit:12.0\n"),
              std::string::npos);
  }
}

// ---------------------------------------------------------------- ring and period

TEST_F(BatteryTest, NoiseIsHeldForOnePass) {
  setenv("BB_DEBUG_BATTERY", "3", 1);
  auto d = Make();
  unsetenv("BB_DEBUG_BATTERY");
  Filled(d.get());
  EXPECT_NEAR(d->GetVoltage(), 12.6, 0.005);
  StdoutCapture out;
  Supply(13500);
  const std::string noise = "Battery Noise Detect : 12600 -> 12600 -> 13500\n";
  for (int i = 0; i < 40 && out.Peek().find(noise) == std::string::npos; ++i) Step(d.get());
  EXPECT_NE(out.Peek().find(noise), std::string::npos);
  EXPECT_NEAR(d->GetVoltage(), 12.6, 0.005) << "not taken on its first pass";
  Steps(d.get(), 21);
  EXPECT_NEAR(d->GetVoltage(), 13.5, 0.005) << "taken on the later ones";
  EXPECT_EQ(Count(out.Take(), "Battery Noise Detect"), 1u);
}

TEST_F(BatteryTest, AfterEnableTheVoltageWaitsForTwentyReadings) {
  auto d = Make();
  Filled(d.get());
  Steps(d.get(), 30);
  float before = d->GetVoltage();
  Supply(12300);
  d->Enable();
  for (int i = 1; i <= 20; ++i) {
    Step(d.get());
    ASSERT_FLOAT_EQ(d->GetVoltage(), before) << "pass " << i;
  }
  Step(d.get());
  EXPECT_LT(d->GetVoltage(), before);
}

TEST_F(BatteryTest, PeriodFollowsTheSupply) {
  auto d = Make();
  EXPECT_EQ(d->GetPeriod(), 10);
  Filled(d.get());
  Supply(2900);
  Step(d.get());
  EXPECT_EQ(d->GetPeriod(), 10) << "at or below 3000 mV";
  Supply(12600);
  Step(d.get());
  EXPECT_EQ(d->GetPeriod(), 10);
  Step(d.get());
  EXPECT_EQ(d->GetPeriod(), 50) << "above it again";
  EXPECT_TRUE(Posts().empty());
}

TEST_F(BatteryTest, MonitorOffStopsTheReadings) {
  auto d = Make();
  Filled(d.get());
  StdoutCapture out;
  EXPECT_EQ(d->MonitorDisable(), 1);
  Supply(12300);
  Steps(d.get(), 60);
  EXPECT_NEAR(d->GetVoltage(), 12.6, 0.005);
  EXPECT_EQ(d->MonitorEnable(), 1);
  Steps(d.get(), 40);
  EXPECT_NEAR(d->GetVoltage(), 12.3, 0.005);
  std::string text = out.Take();
  EXPECT_NE(text.find("Battery Monitor Disable\n"), std::string::npos);
  EXPECT_NE(text.find("Battery Monitor Enable(60000)\n"), std::string::npos);
}

}  // namespace
