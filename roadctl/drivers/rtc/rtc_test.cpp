// The clock driver on the simulated S-35390A of bus 2: the conversions, the
// start-up on chips in every state, setting the clock and the chip, and the
// drift adjustment on the board clock.
#include "drivers/rtc/rtc.h"

#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_testkit.h"
#include "board/board_clock.h"
#include "drivers/i2c/i2c.h"
#include "drivers/i2c/i2c_test_board.h"
#include "libqjutil/libqjutil.h"

namespace {

using ctltest::StdoutCapture;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Uses timegm, so no time zone enters. The setter tests pass such times to SetClock, which
// converts with mktime, so their comparisons hold only where local time is UTC.
time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return timegm(&t);
}

// Text that does not parse gives -1, a time before every one the tests expect.
time_t FromIso(const std::string& iso) {
  struct tm t {};
  if (!strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &t)) return -1;
  return timegm(&t);
}

class RtcTest : public drvtest::I2cBoardTest {
 protected:
  // Creates the driver; its start-up's output in *log.
  void Start(std::string* log = nullptr) {
    // Capturing starts before construction because the constructor itself runs the start-up and
    // prints its lines.
    StdoutCapture out;
    rtc_ = std::make_unique<CRtc>(10, "RTC Driver");
    std::string text = out.Take();
    if (log) *log = text;
  }
  std::string Chip(const char* key) { return Member(Answer("rtc"), key); }
  // stol throws when the answer is no number, which fails the test.
  long ChipCount(const char* key) { return std::stol(Chip(key)); }
  // The chip's time, in seconds of its own fields.
  time_t ChipTime() { return FromIso(Chip("time")); }
  // A chip register written by a board program.
  void Poke(unsigned address, unsigned char value) {
    // The address picks the register, as in the driver's own transfers: 0x30 and 0x31 are the
    // status registers.
    CI2C i2c("/dev/i2c-2", address);
    // A failed ASSERT leaves only this helper; the calling test goes on, marked as failed.
    ASSERT_EQ(i2c.Write2(&value, 1), 0);
  }

  std::unique_ptr<CRtc> rtc_;
};

TEST(RtcConversions, BcdBitsAndTimeRegisters) {
  EXPECT_EQ(CRtc::bitswap(0x01), 0x80);
  // 0001 0010 reversed is 0100 1000. A value that is not symmetric would expose a plain shift or a
  // swap of nibbles.
  EXPECT_EQ(CRtc::bitswap(0x12), 0x48);
  EXPECT_EQ(CRtc::bitswap(0x80), 0x01);
  EXPECT_EQ(CRtc::bin2bcd(59), 0x59);
  EXPECT_EQ(CRtc::bcd2bin(0x59), 59);

  struct Case {
    const char* name;
    unsigned char regs[7];  // year, month, day, weekday, hour, minute, second
    // When false, the tm columns after it are not looked at.
    bool valid;
    int year, mon, mday, wday, hour, min, sec;  // tm fields
  };
  // Registers are given after the bit reversal. The first row shows the offsets: year 0x34 becomes
  // 134, month 0x06 becomes 5 and weekday 5 becomes 4. In the PM row, 0x63 loses its flag and
  // gives hour 23.
  const Case cases[] = {
      {"2034", {0x34, 0x06, 0x15, 0x05, 0x12, 0x30, 0x45}, true, 134, 5, 15, 4, 12, 30, 45},
      {"december", {0x31, 0x12, 0x31, 0x01, 0x00, 0x00, 0x00}, true, 131, 11, 31, 0, 0, 0, 0},
      {"PM flag dropped", {0x31, 0x05, 0x06, 0x07, 0x63, 0x59, 0x59}, true, 131, 4, 6, 6, 23, 59, 59},
      {"leap day", {0x24, 0x02, 0x29, 0x05, 0x01, 0x02, 0x03}, true, 124, 1, 29, 4, 1, 2, 3},
      {"month 14", {0x31, 0x14, 0x06, 0x01, 0x07, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"month 0", {0x31, 0x00, 0x06, 0x01, 0x07, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"day 0", {0x31, 0x05, 0x00, 0x01, 0x07, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"day 32", {0x31, 0x05, 0x32, 0x01, 0x07, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"february 30", {0x31, 0x02, 0x30, 0x01, 0x07, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"hour 24", {0x31, 0x05, 0x06, 0x01, 0x24, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"minute 60", {0x31, 0x05, 0x06, 0x01, 0x07, 0x60, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
      {"second digit a", {0x31, 0x05, 0x06, 0x01, 0x07, 0x08, 0x5a}, false, 0, 0, 0, 0, 0, 0, 0},
      {"year digit f", {0x3f, 0x05, 0x06, 0x01, 0x07, 0x08, 0x09}, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct tm t {};
    // A marker that no valid decode can produce, since valid years give 100 to 199. It shows that
    // a refused time leaves the output alone.
    t.tm_year = -1;
    ASSERT_EQ(CRtc::S35390ADecode(c.regs, &t), c.valid);
    if (!c.valid) {
      EXPECT_EQ(t.tm_year, -1) << "left as it was";
      continue;
    }
    EXPECT_EQ(t.tm_year, c.year);
    EXPECT_EQ(t.tm_mon, c.mon);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_EQ(t.tm_wday, c.wday);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.min);
    EXPECT_EQ(t.tm_sec, c.sec);
    // Encoded again: the same registers but the PM flag; the weekday as
    // tm_wday + 1.
    unsigned char back[7];
    CRtc::S35390AEncode(&t, back);
    // Only the hour may differ: 0x63 comes back as 0x23 because decoding dropped the flag.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(back[i], i == 4 ? c.regs[i] & 0x3f : c.regs[i]) << i;
  }
}

// The start-up on a table of chips.
TEST_F(RtcTest, StartUpOnEveryKindOfChip) {
  struct Case {
    const char* name;
    std::vector<const char*> commands;
    int chip, reset;
    // Time writes the chip accepted: 2 for a reset, one from S35390ACheck and one from
    // S35390AInit.
    long timeWrites;
    const char* chipTime;  // the chip's time afterwards (its start), or null: as set
    std::vector<const char*> lines;
  };
  const char* kReset = " S35390A Reset. Init 2020/01/01 - 00:00:00\n";
  // The rows 2034, 2035 and 2019 lie at the edges of the accepted years. In the power-on row the
  // mode line shows 41, the 24-hour bit added to the power-on bit. In the last row the status
  // registers answer but the time register fails, so the reset is flagged, no write counts and the
  // chip is given up.
  const Case cases[] = {
      {"good", {"rtc set 2031-05-06T07:08:09"}, 4, 0, 0, "2031-05-06T07:08:09",
       {"S35390A is detected(Auto).\n", "S35390A Read(0) Time:2031/05/06 - 07:08:"}},
      {"2034", {"rtc set 2034-06-01T12:00:00"}, 4, 0, 0, "2034-06-01T12:00:00", {}},
      {"power-on", {"rtc lost"}, 4, 1, 2, "2020-01-01T00:00:00",
       {"S35390A 24 hour mode set:41\n", kReset, "S35390A Read(0) Time:2020/01/01 - 00:00:"}},
      {"2035", {"rtc set 2035-03-01T00:00:00"}, 4, 1, 2, "2020-01-01T00:00:00", {kReset}},
      {"2019", {"rtc set 2019-12-31T12:00:00"}, 4, 1, 2, "2020-01-01T00:00:00", {kReset}},
      {"month 14", {"rtc raw 31 14 06 01 07 08 09"}, 4, 1, 2, "2020-01-01T00:00:00",
       {"S35390ARead: the time registers hold no time: 31 14 06 01 07 08 09\n", kReset}},
      {"digit a", {"rtc raw 31 05 06 01 07 08 5a"}, 4, 1, 2, "2020-01-01T00:00:00", {kReset}},
      {"absent", {"rtc absent"}, 0, 0, 0, nullptr, {"[Error] S35390A is not mounted. use internal rtc.\n"}},
      {"read fails", {"rtc set 2031-05-06T07:08:09", "i2c fail 2 0x32"}, 0, 1, 0, "2031-05-06T07:08:09",
       {"[Error] S35390A read fail.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one simulated board, so what an earlier row changed is undone before the
    // row's own commands run.
    Sim("rtc present");
    Sim("i2c fail 2 0x32 off");
    Sim("rtc set 2030-01-01T00:00:00");
    for (const char* cmd : c.commands) Sim(cmd);
    // The counter runs on across cases, so only its growth is compared.
    long writes = ChipCount("time_writes");
    int64_t offset = BoardClockOffsetNs();
    std::string log;
    Start(&log);
    EXPECT_EQ(rtc_->ExtRTCIsExist(), c.chip);
    EXPECT_EQ(rtc_->CheckRTCReset(), c.reset);
    EXPECT_EQ(ChipCount("time_writes") - writes, c.timeWrites);
    for (const char* line : c.lines) EXPECT_TRUE(Has(log, line)) << line << log;
    if (c.chip == 4) {
      // The board clock from the chip, within its second.
      time_t board = Clock_GetSystemTime();
      time_t chip = ChipTime();
      // The start-up sets the board clock from the chip's whole second with no fraction, so the
      // board can lag the chip but not lead it. Reading the board first keeps that order.
      EXPECT_LE(board, chip);
      EXPECT_GE(board, chip - 10);
      EXPECT_LE(chip - FromIso(c.chipTime), 10) << Chip("time");
      EXPECT_EQ(Chip("status1"), "0x40") << "24-hour mode, no power-on flag";
    } else {
      // Equal to the nanosecond, because neither path without a usable chip reaches
      // SetSystemRtcTime.
      EXPECT_EQ(BoardClockOffsetNs(), offset) << "the board clock stays";
    }
    if (c.reset) {
      // Twice 2020-01-01 00:00:00, a Wednesday; the second after the lines.
      size_t first = log.find("S35390A Write(0) Time:20/1/1 - 0:0:0\n");
      size_t hash = log.find(kReset);
      ASSERT_NE(hash, std::string::npos);
      // Where the time register fails, the writes fail as well and log a result other than 0, so
      // these lines are not expected.
      if (c.timeWrites) {
        EXPECT_LT(first, hash);
        EXPECT_NE(log.find("S35390A Write(0) Time:20/1/1 - 0:0:0\n", hash), std::string::npos) << log;
      }
    }
    // Start builds the new driver before it lets go of the old one. Resetting here ends this one
    // before the next case changes the chip.
    rtc_.reset();
  }
}

TEST_F(RtcTest, ATwelveHourChipIsSwitchedAndStatusTwoCleared) {
  // An afternoon hour tells the two modes apart; a morning hour could pass in either.
  Sim("rtc set 2031-05-06T19:08:09");
  Poke(0x30, 0x00);  // 12-hour mode
  Poke(0x31, 0x55);
  EXPECT_EQ(Chip("hour_mode"), "12");
  std::string log;
  Start(&log);
  EXPECT_TRUE(Has(log, "S35390A 24 hour mode set:40\n")) << log;
  // status2 shows 55, the value read before the driver cleared it, while the chip itself must read
  // 0x00 afterwards.
  EXPECT_TRUE(Has(log, "S35390A status1:40, status2:55, year:2031\n")) << log;
  EXPECT_TRUE(Has(log, "S35390A Read(0) Time:2031/05/06 - 19:08:")) << log;
  EXPECT_EQ(Chip("status1"), "0x40");
  EXPECT_EQ(Chip("status2"), "0x00");
  EXPECT_EQ(rtc_->CheckRTCReset(), 0);
  // Changing the mode must not count as a lost time: nothing is written to the time registers.
  EXPECT_EQ(ChipCount("time_writes"), 0);
}

TEST_F(RtcTest, WithoutChipTheBoardClockServes) {
  Sim("rtc absent");
  Start();
  struct tm t {};
  // A marker to show that the failed read leaves the struct untouched.
  t.tm_year = 77;
  StdoutCapture out;
  EXPECT_EQ(rtc_->GetRTCTime(&t), 0);
  EXPECT_EQ(t.tm_year, 77) << "left as it was";
  EXPECT_TRUE(Has(out.Take(), "GetRTCTime - ERR >> EXTERNAL RTC READ FAILED!!!\n"));
  time_t before = Clock_GetSystemTime();
  EXPECT_EQ(rtc_->GetTime(&t), 1);
  // The fallback time has to lie between two readings of the board clock, one on each side of the
  // call.
  time_t got = timegm(&t);
  EXPECT_GE(got, before);
  EXPECT_LE(got, Clock_GetSystemTime());
  EXPECT_EQ(rtc_->GetTime(nullptr), 0);
  // Setting the time moves the board clock alone.
  struct tm when {};
  time_t target = Utc(2032, 2, 3, 4, 5, 6);
  gmtime_r(&target, &when);
  // Asks for the chip too, but SetClock writes it only when chipCode is kS35390A, so the write
  // count below stays 0.
  EXPECT_EQ(rtc_->SetSystemRtcTime(&when, 1), 1);
  EXPECT_GE(Clock_GetSystemTime(), target);
  EXPECT_LE(Clock_GetSystemTime(), target + 10);
  EXPECT_EQ(ChipCount("time_writes"), 0);
}

TEST_F(RtcTest, SettingTheTimeMovesTheBoardClockAndOnRequestTheChip) {
  Sim("rtc set 2031-05-06T07:08:09");
  Start();
  // The host's own time, kept to show at the end that only the board clock was moved.
  time_t host = time(nullptr);
  struct Case {
    const char* name;
    int writeChip;
    bool setTime;  // SetTime in place of SetSystemRtcTime
    time_t target;
  };
  // Every target is years away from the chip's time before it, so a missing or unwanted chip write
  // cannot hide within the ten seconds of slack.
  const Case cases[] = {
      {"chip too", 1, false, Utc(2025, 7, 8, 9, 10, 11)},
      {"board clock alone", 0, false, Utc(2026, 1, 2, 3, 4, 5)},
      {"SetTime", 1, true, Utc(2027, 12, 31, 23, 59, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    time_t chipBefore = ChipTime();
    long writes = ChipCount("time_writes");
    struct tm t {};
    gmtime_r(&c.target, &t);
    EXPECT_EQ(c.setTime ? rtc_->SetTime(&t, c.writeChip) : rtc_->SetSystemRtcTime(&t, c.writeChip), 1);
    time_t board = Clock_GetSystemTime();
    EXPECT_GE(board, c.target);
    EXPECT_LE(board, c.target + 10);
    EXPECT_EQ(ChipCount("time_writes") - writes, c.writeChip ? 1 : 0);
    time_t chip = ChipTime();
    if (c.writeChip) {
      EXPECT_GE(chip, c.target);
      EXPECT_LE(chip, c.target + 10);
    } else {
      // Without a chip write the chip simply runs on from where it was.
      EXPECT_GE(chip, chipBefore);
      EXPECT_LE(chip, chipBefore + 10);
    }
  }
  // The host's clock never moved with them.
  EXPECT_LE(std::labs(static_cast<long>(time(nullptr) - host)), 60);
  EXPECT_EQ(rtc_->SetSystemRtcTime(nullptr, 1), 0);
}

// Every sixth call moves the board clock and the chip one second forward;
// the others only log. Read on the real board clock.
TEST_F(RtcTest, EverySixthUpdateAddsOneSecond) {
  Sim("rtc set 2031-05-06T07:08:09");
  Start();
  // The monotonic clock is not moved by setting the time, so it can measure how long the adjusting
  // call takes.
  auto steady = [] {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  };
  // The second round shows that the count starts again from 0 after an adjustment.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int call = 1; call <= 5; ++call) {
      int64_t offset = BoardClockOffsetNs();
      StdoutCapture out;
      EXPECT_EQ(rtc_->SystemTimeUpdate(), 1);
      std::string text = out.Take();
      // The line prints the count before this call is added, so call 1 shows 0 and call 5 shows 4.
      EXPECT_TRUE(Has(text, "Now System Time(" + std::to_string(call - 1) + ") - ")) << text;
      EXPECT_FALSE(Has(text, "Add 1Day Adjust.")) << text;
      // An exact comparison is possible because the first five calls do not set the clock at all.
      EXPECT_EQ(BoardClockOffsetNs(), offset);
    }
    long writes = ChipCount("time_writes");
    // Half a second into a second, which whole seconds would lose.
    struct timeval half = {Clock_GetSystemTime(), 500000};
    ASSERT_EQ(BoardSetClock("test", &half), 1);
    // Taken after the clock was put at the half second, so that the growth below comes from the
    // adjustment alone.
    int64_t offset = BoardClockOffsetNs();
    int64_t t0 = steady();
    StdoutCapture out;
    EXPECT_EQ(rtc_->SystemTimeUpdate(), 1);
    int64_t took = steady() - t0;
    std::string text = out.Take();
    EXPECT_TRUE(Has(text, "Now System Time(5) - ")) << text;
    EXPECT_TRUE(Has(text, "Add 1Day Adjust.")) << text;
    EXPECT_TRUE(Has(text, "Update System Time(0) - ")) << text;
    // One second, less the call's own time between reading and setting.
    int64_t grew = BoardClockOffsetNs() - offset;
    // The driver sets the time it read plus one second, so whatever passes between reading and
    // setting is lost. Growth therefore lies between one second less the call's duration and one
    // second, with a millisecond of slack. Dropping the fraction would leave only about half a
    // second and fail the lower bound.
    EXPECT_LE(grew, 1000000000LL + 1000000);
    EXPECT_GE(grew, 1000000000LL - took - 1000000);
    EXPECT_EQ(ChipCount("time_writes") - writes, 1);
  }
  // ClearRTCReset starts the count again.
  for (int call = 0; call < 3; ++call) rtc_->SystemTimeUpdate();
  EXPECT_EQ(rtc_->ClearRTCReset(), 1);
  int64_t offset = BoardClockOffsetNs();
  for (int call = 0; call < 5; ++call) rtc_->SystemTimeUpdate();
  EXPECT_EQ(BoardClockOffsetNs(), offset);
  // The sixth call since the clearing, and so the first to move the clock.
  rtc_->SystemTimeUpdate();
  EXPECT_GT(BoardClockOffsetNs(), offset);
}

TEST_F(RtcTest, ClearRTCResetForgetsTheReset) {
  // Raises the power-on flag, which makes the start-up reset the chip and set rtcReset.
  Sim("rtc lost");
  Start();
  EXPECT_EQ(rtc_->CheckRTCReset(), 1);
  EXPECT_EQ(rtc_->ClearRTCReset(), 1);
  EXPECT_EQ(rtc_->CheckRTCReset(), 0);
}

TEST_F(RtcTest, ConcurrentReadsEachHaveTheirTransfer) {
  Sim("rtc set 2031-05-06T07:08:09");
  Start();
  // Holds back the log lines that the 80 reads print.
  StdoutCapture out;
  std::vector<std::thread> threads;
  // One slot for each thread, so the counting needs no lock.
  std::vector<int> good(4, 0);
  for (int i = 0; i < 4; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        struct tm t {};
        // Counts only reads that succeed with the year 2031, so a transfer mixed up with another
        // thread's would lower the total.
        good[i] += rtc_->GetRTCTime(&t) == 1 && t.tm_year == 131;
      }
    });
  }
  for (auto& t : threads) t.join();
  out.Take();
  EXPECT_EQ(good, std::vector<int>(4, 20));
}

// A development machine without a board root: no chip, and the board
// clock refuses; the setters still give 1.
TEST_F(RtcTest, WithoutBoardRootTheClockIsNotSet) {
  BoardSetRootForTest("");
  std::string log;
  Start(&log);
  EXPECT_EQ(rtc_->ExtRTCIsExist(), 0);
  time_t target = Utc(2032, 2, 3, 4, 5, 6);
  struct tm t {};
  gmtime_r(&target, &t);
  StdoutCapture out;
  // SetClock only logs the refusal, so the result is the same as for a clock that was set.
  EXPECT_EQ(rtc_->SetSystemRtcTime(&t, 1), 1);
  std::string text = out.Take();
  EXPECT_TRUE(Has(text, "SetSystemRtcTime: the board clock was not set")) << text;
  // The target lies in 2032, so this fails if the host's clock was set in place of the board's.
  EXPECT_LT(time(nullptr), target);
  rtc_.reset();
  // Puts the fixture's root back once the driver is gone, as the setting outlives this test's own
  // objects.
  BoardSetRootForTest(b().root());
}

}  // namespace
