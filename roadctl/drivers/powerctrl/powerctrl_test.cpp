// The power-hold line 228 of a board root of its own.
#include "drivers/powerctrl/powerctrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_testkit.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::StdoutCapture;

// Checks the driver through the GPIO files of a temporary board root, reading the level after each
// call and the printed text at the end. One test covers the normal life of the line, the other a
// board on which the line does not exist.
constexpr char kValue[] = "/sys/class/gpio/gpio228/value";

TEST(PowerHold, HighFromCreationUntilTurnOff) {
  AppTestBoard board;
  StdoutCapture out;
  {
    CPowerCtrl hold(18, "PowerCtrl Driver");
    EXPECT_EQ(board.ReadFile(kValue), "1");
    EXPECT_EQ(board.ReadFile("/sys/class/gpio/gpio228/direction"), "high");
    EXPECT_EQ(hold.TurnOff(), 1);
    EXPECT_EQ(board.ReadFile(kValue), "0");
    EXPECT_EQ(hold.TurnOn(), 1);
    EXPECT_EQ(board.ReadFile(kValue), "1");
    EXPECT_EQ(hold.SensorOff(), 1);
    EXPECT_EQ(hold.Enable(), 1);
    EXPECT_EQ(hold.IsEnable(), 1);
    EXPECT_EQ(hold.Disable(), 1);
    EXPECT_EQ(hold.IsEnable(), 0);
  }
  // Read after the inner block, once the destructor has released the line: giving it up must not
  // cut the power.
  EXPECT_EQ(board.ReadFile(kValue), "1") << "the line keeps its level when the driver goes";
  std::string text = out.Take();
  for (const char* line : {"PowerCtrl Driver, ID:18, Dbg:0\n", " Turn Off ", " Turn On ", "enable\n", "disable\n",
                           "~PowerCtrl Driver\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(PowerHold, WithoutTheLineTurnOnAndOffGiveZero) {
  AppTestBoard board;
  // Removed before the driver is created, because the line is opened only in the constructor.
  std::filesystem::remove_all(board.Host("/sys/class/gpio/gpio228"));
  StdoutCapture out;
  CPowerCtrl hold(18, "PowerCtrl Driver");
  EXPECT_EQ(hold.TurnOn(), 0);
  EXPECT_EQ(hold.TurnOff(), 0);
  std::string text = out.Take();
  EXPECT_NE(text.find("Init: GPIO 228 cannot be opened"), std::string::npos);
  // " Turn O" is the common start of both banners, so one search rules out either.
  EXPECT_EQ(text.find(" Turn O"), std::string::npos) << "nothing to switch, no banner";
}

}  // namespace
