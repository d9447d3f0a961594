// The Wi-Fi module's supply on line 195 of a board root of its own.
#include "drivers/wifi/wifi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_testkit.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::StdoutCapture;

constexpr char kValue[] = "/sys/class/gpio/gpio195/value";

TEST(WifiPower, SwitchedOnAtCreation) {
  AppTestBoard board;
  StdoutCapture out;
  CWifi wifi(17, "Wifi Driver");
  std::string text = out.Take();
  EXPECT_EQ(board.ReadFile(kValue), "1");
  // In sysfs, "high" makes the line an output that starts at 1.
  EXPECT_EQ(board.ReadFile("/sys/class/gpio/gpio195/direction"), "high");
  EXPECT_EQ(wifi.IsPower(), 1);
  // One search text for both lines checks that the identity comes directly before the power
  // message.
  EXPECT_NE(text.find("Wifi Driver, ID:17, Dbg:0\n<<<<< WIFI POWER ON >>>>>\n"), std::string::npos) << text;
  // No thread: Enable and Disable only log.
  StdoutCapture again;
  EXPECT_EQ(wifi.Enable(), 0);
  EXPECT_EQ(wifi.Disable(), 0);
  EXPECT_EQ(wifi.IsEnable(), 0);
  text = again.Take();
  EXPECT_NE(text.find("thread enable error - already destroy\n"), std::string::npos);
  EXPECT_NE(text.find("thread disable error - already destroy\n"), std::string::npos);
}

// A mark in the value file shows whether the driver wrote it.
TEST(WifiPower, OnTwiceLeavesTheLineOffAlwaysDrivesIt) {
  AppTestBoard board;
  CWifi wifi(17, "Wifi Driver");
  // Each step starts from the flag the one before left. Construction left it at 1, so the first on
  // writes nothing; the second off finds it at 0 and still writes.
  const struct {
    bool on;
    const char* value;  // the file afterwards
    const char* line;
    int power;
  } steps[] = {
      {true, "mark", ">>>>> WIFI POWER is already ON <<<<<\n", 1},
      {false, "0", "<<<<< WIFI POWER OFF >>>>>\n", 0},
      {false, "0", "<<<<< WIFI POWER OFF >>>>>\n", 0},
      {true, "1", "<<<<< WIFI POWER ON >>>>>\n", 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.line);
    // Put back for each step, or the 0 from the first off would hide whether the second one wrote.
    board.WriteFile(kValue, "mark");
    StdoutCapture out;
    EXPECT_EQ(wifi.Power(s.on), 1);
    EXPECT_EQ(out.Take(), s.line);
    EXPECT_EQ(board.ReadFile(kValue), s.value);
    EXPECT_EQ(wifi.IsPower(), s.power);
  }
}

TEST(WifiPower, FakePowerKeepsTheLine) {
  AppTestBoard board;
  CWifi wifi(17, "Wifi Driver");
  // Off comes first to clear the flag set by construction; only then can the next on print the ON
  // text and the third step the already-on text.
  const struct {
    bool on;
    const char* line;
    int power;
  } steps[] = {{false, "<<<<< [fake] WIFI POWER OFF >>>>>\n", 0},
               {true, "<<<<< [fake] WIFI POWER ON >>>>>\n", 1},
               {true, ">>>>> [fake] wifi already power on <<<<<\n", 1}};
  for (const auto& s : steps) {
    StdoutCapture out;
    EXPECT_EQ(wifi.FakePower(s.on), 1);
    EXPECT_EQ(out.Take(), s.line);
    EXPECT_EQ(wifi.IsPower(), s.power);
    EXPECT_EQ(board.ReadFile(kValue), "1") << "the module stays powered";
  }
}

TEST(WifiPower, WithoutTheLineNothingIsSwitched) {
  AppTestBoard board;
  // Removed before construction, so the open in Init fails and the flag keeps its initial 0.
  std::filesystem::remove_all(board.Host("/sys/class/gpio/gpio195"));
  StdoutCapture out;
  CWifi wifi(17, "Wifi Driver");
  EXPECT_EQ(wifi.Power(false), 0);
  EXPECT_EQ(wifi.IsPower(), 0);
  EXPECT_NE(out.Take().find("<<<<< WIFI POWER bbGpioInit(195) returns NULL! >>>>>\n"), std::string::npos);
}

}  // namespace
