// GPIO lines and ADC channels against a sysfs tree in a board root.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "board/board.h"
#include "libcomponent/libcomponent.h"
#include "sysfs.h"
#include "test_support.h"

namespace {

class GpioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.WriteFile("/sys/class/gpio/export", "");
    Line(195);
  }
  // Creates the line or resets it; writing it again undoes what an earlier case left behind.
  void Line(int n, const std::string& value = "0\n") {
    std::string dir = "/sys/class/gpio/gpio" + std::to_string(n);
    root_.WriteFile(dir + "/direction", "in\n");
    root_.WriteFile(dir + "/value", value);
  }
  std::string Read(int n, const char* file) {
    return root_.ReadFile("/sys/class/gpio/gpio" + std::to_string(n) + "/" + file);
  }
  UseTempRoot root_;
};

TEST_F(GpioTest, DirectionWritesLevelThenValue) {
  struct Case {
    int direction;
    int level;
    const char* direction_text;
    const char* value_text;  // null: the value stays as it was
  } cases[] = {{1, 1, "high", "1"}, {1, 0, "low", "0"}, {1, 7, "high", "1"}, {0, 1, "in", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << "/" << c.level);
    // "x" is neither level, so a value file that was not written can be told from one that was.
    Line(195, "x");
    BB_GPIO* gpio = bbGpioInit(195);
    ASSERT_NE(gpio, nullptr);
    EXPECT_EQ(bbGpioDirection(gpio, c.direction, c.level), 1);
    EXPECT_EQ(Read(195, "direction"), c.direction_text);
    EXPECT_EQ(Read(195, "value"), c.value_text ? c.value_text : "x");
    EXPECT_EQ(bbGpioDeinit(gpio), 1);
  }
}

TEST_F(GpioTest, ValuesAreOneAndZero) {
  BB_GPIO* gpio = bbGpioInit(195);
  ASSERT_NE(gpio, nullptr);
  EXPECT_EQ(bbGpioSetValue(gpio, 1), 1);
  EXPECT_EQ(Read(195, "value"), "1");
  EXPECT_EQ(bbGpioGetValue(gpio), 1);
  EXPECT_EQ(bbGpioSetValue(gpio, 0), 1);
  EXPECT_EQ(Read(195, "value"), "0");
  EXPECT_EQ(bbGpioGetValue(gpio), 0);
  bbGpioDeinit(gpio);
}

TEST_F(GpioTest, ReadingAValue) {
  struct Case {
    const char* content;  // null: no value file
    int expected;
  } cases[] = {{"1\n", 1}, {"0\n", 0}, {"1", 1}, {"", -1}, {"2\n", -1}, {"high\n", -1}, {nullptr, -1}};
  BB_GPIO* gpio = bbGpioInit(195);
  ASSERT_NE(gpio, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(missing)");
    // unlink knows nothing of the board root, so it needs the full path, unlike WriteFile.
    std::string path = root_.path() + "/sys/class/gpio/gpio195/value";
    if (c.content)
      root_.WriteFile("/sys/class/gpio/gpio195/value", c.content);
    else
      unlink(path.c_str());
    EXPECT_EQ(bbGpioGetValue(gpio), c.expected);
  }
  EXPECT_EQ(bbGpioSetValue(gpio, 1), 0) << "the value file is gone";
  bbGpioDeinit(gpio);
}

TEST_F(GpioTest, MissingLineIsExported) {
  // Stands in for the kernel: a write of n to export makes gpio<n> appear.
  std::atomic<bool> stop{false};
  // Runs beside bbGpioInit, which has to write the export file and then find the folder that this
  // thread creates in answer.
  std::thread kernel([&] {
    while (!stop) {
      std::string text = root_.ReadFile("/sys/class/gpio/export");
      if (text == "226") {
        // Appears whole, as sysfs folders do.
        root_.WriteFile("/sys/class/gpio/.new/direction", "in\n");
        root_.WriteFile("/sys/class/gpio/.new/value", "1\n");
        // A rename shows the folder with both files in one step, so bbGpioInit cannot find it half
        // filled.
        rename((root_.path() + "/sys/class/gpio/.new").c_str(), (root_.path() + "/sys/class/gpio/gpio226").c_str());
        return;
      }
      usleep(1000);
    }
  });
  BB_GPIO* gpio = bbGpioInit(226);
  // Stops the thread even if the export was never written. The join must come before the ASSERT,
  // which leaves the test on failure: destroying a thread that is still joinable ends the program.
  stop = true;
  kernel.join();
  ASSERT_NE(gpio, nullptr);
  EXPECT_EQ(bbGpioGetValue(gpio), 1);
  EXPECT_EQ(bbGpioDeinit(gpio), 1);
  // Never unexported.
  EXPECT_EQ(root_.ReadFile("/sys/class/gpio/export"), "226");
  EXPECT_FALSE(SysfsExists("/sys/class/gpio/unexport"));
}

TEST_F(GpioTest, LineThatStaysMissingGivesNull) {
  CaptureStdout out;
  // The export file takes the number, but nothing plays the kernel here, so the folder does not
  // appear.
  EXPECT_EQ(bbGpioInit(227), nullptr);
  EXPECT_EQ(root_.ReadFile("/sys/class/gpio/export"), "227");
  // Now the export itself cannot be written, and the result and the log line are the same as for a
  // folder that stays away.
  unlink((root_.path() + "/sys/class/gpio/export").c_str());
  EXPECT_EQ(bbGpioInit(228), nullptr);
  EXPECT_EQ(bbGpioInit(-1), nullptr);
  std::string log = out.Take();
  EXPECT_EQ(CountLines(log, "bbGpioInit(227): /sys/class/gpio/gpio227 is missing"), 1) << log;
  EXPECT_EQ(CountLines(log, "bbGpioInit(228): /sys/class/gpio/gpio228 is missing"), 1) << log;
}

// Setters and deinits report failure as 0, but a read gives -1, since 0 is a valid level.
TEST_F(GpioTest, NullHandlesAreHarmless) {
  EXPECT_EQ(bbGpioDirection(nullptr, 1, 1), 0);
  EXPECT_EQ(bbGpioSetValue(nullptr, 1), 0);
  EXPECT_EQ(bbGpioGetValue(nullptr), -1);
  EXPECT_EQ(bbGpioDeinit(nullptr), 0);
  EXPECT_EQ(bbAdcDeinit(nullptr), 0);
}

TEST_F(GpioTest, AdcChannelNeedsItsDataFile) {
  // Only channel 2 has a data file, so channel 3 must be refused although the folder exists.
  root_.WriteFile("/sys/devices/platform/gpadc_iio/gp2data", "1234\n");
  BB_ADC* adc = bbAdcInit(2);
  EXPECT_NE(adc, nullptr);
  EXPECT_EQ(bbAdcDeinit(adc), 1);
  EXPECT_EQ(bbAdcInit(3), nullptr);
  EXPECT_EQ(bbAdcInit(-1), nullptr);
}

// Without a board root a development machine never writes the real /sys.
TEST(GpioHost, NoWritesUnderSysWithoutARoot) {
  BoardSetRootForTest("");
  // The same folders in several spellings: a doubled slash, "/./" and a detour through "..". A
  // plain prefix comparison would let some of these through.
  for (const char* path : {"/sys/class/gpio/export", "/sys//class/gpio/export", "/dev/null", "/proc/sys/x",
                           "/./sys/class/gpio/export", "/tmp/../sys/class/gpio/export"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(SysfsWriteAllowed(path));
  }
  EXPECT_TRUE(SysfsWriteAllowed("/mnt/userdata/x"));
  // Only now that the guard is known to hold, through the real calls.
  ASSERT_FALSE(SysfsWriteAllowed("/sys/class/gpio/export"));
  CaptureStdout out;
  EXPECT_EQ(bbGpioInit(4095), nullptr);
  EXPECT_EQ(SysfsWriteText("/sys/class/gpio/export", "4095"), -1);
  std::string log = out.Take();
  EXPECT_GE(CountLines(log, "refused to write \"/sys/class/gpio/export\""), 1) << log;
}

// The counterpart of the test above: the same export path is allowed once a root is set.
TEST(GpioHost, WritesUnderARootAreAllowed) {
  TempRoot root;
  BoardSetRootForTest(root.path());
  EXPECT_TRUE(SysfsWriteAllowed("/sys/class/gpio/export"));
  // Leaves no root set for tests that run later in this process.
  BoardSetRootForTest("");
}

}  // namespace
