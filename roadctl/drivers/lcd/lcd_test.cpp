// The backlight driver without a display: it keeps the automatic-brightness
// settings and the GPS states.
#include "drivers/lcd/lcd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_testkit.h"

namespace {

using ctltest::StdoutCapture;

TEST(Backlight, SwitchesNothing) {
  StdoutCapture out;
  CLcd lcd(12, "Lcd Driver");
  EXPECT_EQ(lcd.TurnOff(), 1);
  EXPECT_EQ(lcd.IsTurnOff(), 0);
  EXPECT_EQ(lcd.SetBrightness(7), 1);
  EXPECT_EQ(lcd.GetBrightness(), 0);
  EXPECT_EQ(lcd.Enable(), 1);
  EXPECT_EQ(lcd.IsEnable(), 1);
  EXPECT_EQ(lcd.Disable(), 1);
  EXPECT_EQ(lcd.IsEnable(), 0);
  std::string text = out.Take();
  EXPECT_NE(text.find("Lcd Driver, ID:12, Dbg:0\nenable\ndisable\n"), std::string::npos) << text;
}

TEST(Backlight, AutoBrightnessIsStored) {
  CLcd lcd(12, "Lcd Driver");
  EXPECT_EQ(lcd.GetAutoBrightness(), 0);
  lcd.SetAutoBrightness(AUTO_BRIGHTNESS{1, 9, 2});
  EXPECT_EQ(lcd.GetAutoBrightness(), 1);
  lcd.SetAutoBrightness(AUTO_BRIGHTNESS{0, 9, 2});
  EXPECT_EQ(lcd.GetAutoBrightness(), 0);
}

TEST(Backlight, GpsStatesForTheDaylightRule) {
  struct Case {
    std::vector<int> states;  // given in order
    int prev, gps;
  };
  const Case cases[] = {
      {{2}, 2, 2},           // a first good fix sets both
      {{2, 1}, 2, 1},        // then a lost one only the current
      {{1}, 0, 1},           // no fix yet: the current only
      {{2, 1, 2}, 1, 2},     // found again: a change from the lost state
      {{2, 1, 3}, 2, 3},
      {{2, 2}, 2, 2},
      {{2, 1, 0}, 0, 0},     // 0 clears both
      {{1, 1, 2}, 2, 2},     // prev still 0: a good fix sets both
  };
  for (const Case& c : cases) {
    CLcd lcd(12, "Lcd Driver");
    std::string given;
    for (int s : c.states) {
      lcd.SetAutoBrightnessGPS(s);
      given += std::to_string(s);
    }
    EXPECT_EQ(lcd.GetPrevGps(), c.prev) << given;
    EXPECT_EQ(lcd.GetGps(), c.gps) << given;
  }
}

}  // namespace
