// The clock chip on bus 2 as a board program sees it through the board
// layer: its registers, hour modes, power-on flag, the status register a
// combined transfer overwrites, and its clock running on.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board/board_i2c.h"
#include "sim_fixture.h"

namespace {

using simtest::SimBoardTest;

uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

class ClockChipTest : public SimBoardTest {
 protected:
  void SetUp() override { Start(); }

  int Transfer(std::vector<BoardI2cMsg> msgs) {
    int fd = BoardI2cOpen("/dev/i2c-2");
    if (fd < 0) return -2;
    int r = BoardI2cTransfer(fd, msgs.data(), static_cast<int>(msgs.size()));
    int err = errno;
    BoardI2cClose(fd);
    errno = err;
    return r;
  }
  // The seven time registers, as BCD (the wire's bit order undone).
  std::vector<int> Time() {
    uint8_t b[7] = {};
    EXPECT_EQ(Transfer({{0x32, kBoardI2cRead, 7, b}}), 1);
    std::vector<int> r;
    for (uint8_t x : b) r.push_back(Reverse(x));
    return r;
  }
  void WriteTime(const std::vector<int>& regs) {
    uint8_t b[7];
    for (int i = 0; i < 7; ++i) b[i] = Reverse(static_cast<uint8_t>(regs[i]));
    ASSERT_EQ(Transfer({{0x32, 0, 7, b}}), 1);
  }
  int Status(int addr) {
    uint8_t b = 0;
    EXPECT_EQ(Transfer({{static_cast<uint16_t>(addr), kBoardI2cRead, 1, &b}}), 1);
    return b;
  }
  void SetStatus(int addr, uint8_t v) { ASSERT_EQ(Transfer({{static_cast<uint16_t>(addr), 0, 1, &v}}), 1); }
  void Sim(const std::string& line) { ASSERT_TRUE(b().Execute(line).ok) << line; }
  std::string Chip() { return b().Execute("rtc").data; }
};

// The hour register by mode: 1-12 in 12-hour mode, 0-23 in 24-hour mode,
// with the PM flag from noon on.
TEST_F(ClockChipTest, HourRegisterByMode) {
  struct Case {
    const char* time;
    int mode24, hour12;
  };
  const Case cases[] = {
      {"2031-05-06T23:00:00", 0x63, 0x51}, {"2031-05-06T12:00:00", 0x52, 0x52},
      {"2031-05-06T00:30:00", 0x00, 0x12}, {"2031-05-06T11:00:00", 0x11, 0x11},
      {"2031-05-06T13:00:00", 0x53, 0x41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Sim(std::string("rtc set ") + c.time);
    SetStatus(0x30, 0x40);
    EXPECT_EQ(Time()[4], c.mode24);
    SetStatus(0x30, 0x00);
    EXPECT_EQ(Time()[4], c.hour12);
  }
  // Year, month, day and weekday (Tuesday: tm_wday 2, so 3) of the last set.
  std::vector<int> t = Time();
  EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 4), (std::vector<int>{0x31, 0x05, 0x06, 0x03}));
  // A time written in 12-hour mode: 11 PM.
  WriteTime({0x30, 0x12, 0x31, 0x03, 0x51, 0x30, 0x00});
  EXPECT_NE(Chip().find("\"time\":\"2030-12-31T23:30:"), std::string::npos) << Chip();
}

TEST_F(ClockChipTest, PowerOnFlagStaysUntilTheTimeIsWritten) {
  Sim("rtc lost");
  EXPECT_EQ(Status(0x30), 0x01);
  EXPECT_NE(Chip().find("\"time\":\"2019-01-01T00:0"), std::string::npos) << Chip();
  SetStatus(0x30, 0x41);
  EXPECT_EQ(Status(0x30), 0x41) << "the flag is read only";
  SetStatus(0x31, 0x00);
  EXPECT_EQ(Status(0x30), 0x41);
  WriteTime({0x20, 0x01, 0x01, 0x04, 0x00, 0x00, 0x00});
  EXPECT_EQ(Status(0x30), 0x40);
  EXPECT_NE(Chip().find("\"time_writes\":1,\"status_writes\":2"), std::string::npos) << Chip();
}

TEST_F(ClockChipTest, ACombinedTransferOverwritesStatusOne) {
  Skip();
  uint8_t reg = 0x00, got = 0xff;
  ASSERT_EQ(Transfer({{0x30, 0, 1, &reg}, {0x30, kBoardI2cRead, 1, &got}}), 2);
  EXPECT_EQ(got, 0x00);
  sim::Event e;
  ASSERT_TRUE(Next([](const sim::Event& ev) { return ev.Is("i2c", "rtc status1 overwritten"); }, 5000, &e));
  EXPECT_EQ(e.Str("value"), "0x00");
  EXPECT_NE(Chip().find("\"hour_mode\":12"), std::string::npos);
}

TEST_F(ClockChipTest, RegistersThatHoldNoTimeAreKeptAsWritten) {
  WriteTime({0x31, 0x13, 0x06, 0x01, 0x07, 0x08, 0x09});
  EXPECT_EQ(Time(), (std::vector<int>{0x31, 0x13, 0x06, 0x01, 0x07, 0x08, 0x09}));
  EXPECT_NE(Chip().find("\"time\":null,\"raw\":\"31 13 06 01 07 08 09\""), std::string::npos) << Chip();
  Sim("rtc raw 31 05 06 03 07 08 09");
  EXPECT_NE(Chip().find("\"time\":\"2031-05-06T07:08:"), std::string::npos) << Chip();
}

TEST_F(ClockChipTest, AbsentChipIsNotAcknowledged) {
  Sim("rtc absent");
  uint8_t b = 0;
  EXPECT_EQ(Transfer({{0x30, kBoardI2cRead, 1, &b}}), -1);
  EXPECT_EQ(errno, ENXIO);
  Sim("rtc present");
  EXPECT_EQ(Transfer({{0x30, kBoardI2cRead, 1, &b}}), 1);
}

// The chip counts on while the board is off, into the next day, and its
// weekday with it.
TEST_F(ClockChipTest, ItsClockRunsOnWithTheBoardOff) {
  Sim("rtc set 2031-05-06T23:59:59");
  Sim("supply cut");
  ASSERT_TRUE(Next(simtest::Power("power off"), 10000));
  bool rolled = false;
  for (int i = 0; i < 500 && !rolled; ++i) {
    rolled = Time()[2] == 0x07;
    if (!rolled) usleep(10000);
  }
  ASSERT_TRUE(rolled) << Chip();
  std::vector<int> t = Time();
  EXPECT_EQ(t[3], 0x04) << "Wednesday";
  EXPECT_EQ(t[4], 0x00);
}

TEST_F(ClockChipTest, BadCommandsChangeNothing) {
  std::string before = Chip();
  for (const char* bad : {"rtc set 2031-05-06", "rtc set 1999-01-01T00:00:00", "rtc set 2031-02-30T00:00:00",
                          "rtc set 2031-05-06T24:00:00", "rtc raw 31 05", "rtc raw 31 05 06 03 07 08 xyz",
                          "rtc sideways", "i2c fail", "i2c fail 4 0x30", "i2c fail 2 0x80", "i2c fail 2 0x30 0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(b().Execute(bad).ok);
  }
  EXPECT_EQ(Chip().substr(0, 30), before.substr(0, 30));
  EXPECT_NE(b().Execute("i2c").data.find("\"failing\":{}"), std::string::npos);
}

}  // namespace
