// The OBD adapter's commands byte for byte, its replies, the measurement
// line and the economy level (the driver's thread idle).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "drivers/base/stepped_driver.h"
#include "drivers/obd/obd.h"
#include "libqjsysenv/libqjsysenv.h"

namespace {

using ctltest::StdoutCapture;

// Feeds text lines straight into the parser and reads the outcome back through the return code,
// the display record, the getters and the captured log. Commands take the opposite way: a sender
// writes into a pipe and the test compares the bytes. Each test gets a fresh CObd, but within a
// test the state carries over from line to line, and several tests depend on that. This line is
// the valid measurement that others use as a known starting state.
constexpr char kGood[] = "OBD+SBR+MES=60,2100,12600,12345,20,OFF,OFF,OFF,-5,D,OFF\r\n";

class ObdParseTest : public drvtest::SteppedDriverTest {
 protected:
  // The record reads as all zero until ready is set, so without this call Info() would hide what
  // the parser stored.
  ObdParseTest() : obd_(std::make_unique<CObd>(9, "OBD Driver")) { obd_->SetReady(1); }
  OBD_DIS_INFO Info() {
    OBD_DIS_INFO i{};
    obd_->GetOBDDisplayInfo(&i);
    return i;
  }
  // What a command sender wrote.
  template <class F>
  std::string Sent(F send) {
    // The write end is closed before the read, so a sender that wrote nothing gives end of file
    // instead of blocking. Commands are short enough to fit the pipe and the 256-byte buffer,
    // which lets one thread write first and read later.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(send(fds[1]), 1);
    close(fds[1]);
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof(buf));
    close(fds[0]);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  std::unique_ptr<CObd> obd_;
};

// Compares whole strings, so a missing or doubled line end fails as well as a wrong word. The
// field order in the broadcast command matters most: ParseField reads the values by that same
// position.
TEST_F(ObdParseTest, CommandsEndInOneCrLf) {
  CObd* o = obd_.get();
  EXPECT_EQ(Sent([o](int fd) { return o->SendStop(fd); }), "OBD+SBR+BRP<0\r\n");
  EXPECT_EQ(Sent([o](int fd) { return o->SendVersion(fd); }), "OBD+INF+VER?\r\n");
  EXPECT_EQ(Sent([o](int fd) { return o->SendBattery(fd); }), "OBD+SRR+BAT?\r\n");
  EXPECT_EQ(Sent([o](int fd) { return o->SendBroadcasting(fd); }),
            "OBD+SBR+BMC<SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK\r\n");
  EXPECT_EQ(Sent([o](int fd) { return o->SendStart(fd); }), "OBD+SBR+BRT<1000\r\n");
  // Text that already ends in CR LF must not get a second one.
  EXPECT_EQ(Sent([o](int fd) { return o->SendCmd(fd, "OBD+X\r\n"); }), "OBD+X\r\n");
  // Step 12 has no command and step 3 is no step at all; both return 0 without a usable
  // descriptor, but step 3 is also logged.
  EXPECT_EQ(o->SendStepCmd(-1, 12), 0);
  StdoutCapture out;
  EXPECT_EQ(o->SendStepCmd(-1, 3), 0);
  EXPECT_NE(out.Take().find("OBD Step error(3)."), std::string::npos);
  EXPECT_EQ(std::string(CObd::GetOBDCmd(10)), "SBK");
  EXPECT_EQ(std::string(CObd::GetOBDCmd(11)), "");
}

// The time setting is an index, not a duration: 0 is sent as 10800 s (3 hours), 4 as 86400 s (one
// day) and 5 as 2592000 s (30 days).
TEST_F(ObdParseTest, PowerCommandFromTheSettings) {
  const struct {
    int cutVolt, cutTime;
    const char* sent;
  } cases[] = {{1, 0, "OBD+INF+PWR<ENB,12000,10800\r\n"},
               {1, 4, "OBD+INF+PWR<ENB,12000,86400\r\n"},
               {1, 5, "OBD+INF+PWR<ENB,12000,2592000\r\n"}};
  CObd* o = obd_.get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_BATTERY_CUT_VOLT, c.cutVolt), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_BATTERY_CUT_TIME, c.cutTime), 1);
    std::string want = c.sent;
    // The limit is looked up in volts and sent in whole millivolts; adding 0.5 rounds, so a float
    // just below 12000 does not become 11999. The 12000 in the table is only a slot that the next
    // line fills with this value.
    int mv = static_cast<int>(GetLowBatteryVoltageValue(12) * 1000.0f + 0.5f);
    want.replace(want.find("12000"), 5, std::to_string(mv));
    EXPECT_EQ(Sent([o](int fd) { return o->SendPower(fd); }), want);
  }
  // Switching off sends no figures, whatever the settings hold.
  EXPECT_EQ(Sent([o](int fd) { return o->SendPower(fd, 0); }), "OBD+INF+PWR<DIS,*,*\r\n");
}

// Covers every ParseReply head with success and, where there is one, failure. The last rows break
// the framing in turn: no "=", a bare LF, no line end, and an empty line, all of which give 16.
TEST_F(ObdParseTest, ReplyResults) {
  const struct {
    const char* line;
    int result;
  } cases[] = {
      {"OBD+SBR+BRP=OK\r\n", 0},      {"OBD+SBR+BRP=FAIL\r\n", 1},  {"OBD+INF+VER=1234,5\r\n", 2},
      {"OBD+SRR+BAT=12600\r\n", 4},   {"OBD+SRR+BAT=12A00\r\n", 5}, {"OBD+SRR+BAT=-1\r\n", 5},
      {"OBD+SRR+BAT=\r\n", 5},        {"OBD+INF+PWR=OK\r\n", 6},    {"OBD+INF+PWR=FAIL\r\n", 7},
      {"OBD+SBR+BMC=OK\r\n", 8},      {"OBD+SBR+BMC=NO\r\n", 9},    {"OBD+SBR+BRT=OK\r\n", 10},
      {"OBD+SBR+BRT=FAIL\r\n", 11},   {kGood, 12},                  {"OBD+SBR+MES=1,2\r\n", 13},
      {"OBD+XXX=OK\r\n", 16},         {"OBD+SBR+BRP OK\r\n", 16},   {"OBD+SBR+BRP=OK\n", 16},
      {"OBD+SBR+BRP=OK", 16},         {"", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(obd_->ParseOBDPacket(c.line), c.result);
  }
  // Two different messages lead to code 16, so the log text is checked to show that the framing
  // test refused this line and not the unknown-head branch.
  StdoutCapture out;
  obd_->ParseOBDPacket("OBD+SBR+BRP=OK\n");
  EXPECT_NE(out.Take().find("Unknown OBD Message 2"), std::string::npos);
}

// 17999 is the highest reading that still counts as a 12 V system. Coming after 24500, it also
// shows that the type can go back down.
TEST_F(ObdParseTest, BatterySetsTheVoltageType) {
  EXPECT_EQ(obd_->ParseOBDPacket("OBD+SRR+BAT=24500\r\n"), 4);
  EXPECT_EQ(obd_->GetVoltageType(), 24);
  EXPECT_EQ(obd_->GetBattery(), 24500);
  EXPECT_EQ(obd_->ParseOBDPacket("OBD+SRR+BAT=17999\r\n"), 4);
  EXPECT_EQ(obd_->GetVoltageType(), 12);
}

// The second and third replies have a first part of nine characters and no comma at all. Neither
// may touch the stored version, nor write past its four bytes.
TEST_F(ObdParseTest, VersionCopiedWithinItsFields) {
  obd_->ParseOBDPacket("OBD+INF+VER=1234,5\r\n");
  OBD_DIS_INFO i = Info();
  EXPECT_EQ(std::string(i.version, 4), "1234");
  EXPECT_EQ(i.version5, '5');
  // A first part of another length is no firmware version.
  obd_->ParseOBDPacket("OBD+INF+VER=123456789,7\r\n");
  obd_->ParseOBDPacket("OBD+INF+VER=99\r\n");
  i = Info();
  EXPECT_EQ(std::string(i.version, 4), "1234");
  EXPECT_EQ(i.version5, '5');
}

// RLL is ON and LLL is OFF, so the lamp value is 1, bit 0 alone. The economy level is 1 because 60
// km/h falls in the band up to 70, where 2100 RPM lies between 1800 and 2400.
TEST_F(ObdParseTest, MeasurementLineFillsTheRecord) {
  StdoutCapture out;
  ASSERT_EQ(obd_->ParseOBDPacket("OBD+SBR+MES=60,2100,12600,12345,20,ON,ON,OFF,-5,R,ON\r\n"), 12);
  EXPECT_NE(out.Take().find("60 km/h, 2100 RPM, 12345 km, 12600 mVolt, ACP=20, FBK=1, LAMP:1, SWA:-5, GEAR:R, SBK:1, ECO:1"),
            std::string::npos);
  OBD_DIS_INFO i = Info();
  EXPECT_EQ(i.valid, 1);
  EXPECT_EQ(i.speed, 60);
  EXPECT_EQ(i.rpm, 2100);
  EXPECT_EQ(i.battery, 12600);
  EXPECT_EQ(i.distance, 12345);
  EXPECT_EQ(i.acp, 20);
  EXPECT_EQ(i.footBrake, 1);
  EXPECT_EQ(i.lamp, 1);
  EXPECT_EQ(i.steering, -5);
  EXPECT_EQ(i.gear, 'R');
  EXPECT_EQ(i.sideBrake, 1);
  EXPECT_EQ(i.eco, 1);
  EXPECT_EQ(obd_->GetACC(), 1);
}

// "E" and a low RPM are told apart: "E" turns ACC on with RPM 0, while 349 turns it off, being one
// below the threshold. With speed 0 and RPM 0 the economy level is 1, not 0.
TEST_F(ObdParseTest, EngineOffIsAccOnAtRpmZero) {
  ASSERT_EQ(obd_->ParseOBDPacket("OBD+SBR+MES=0,E,12600,12345,0,OFF,OFF,OFF,0,P,ON\r\n"), 12);
  OBD_DIS_INFO i = Info();
  EXPECT_EQ(obd_->GetACC(), 1);
  EXPECT_EQ(i.rpm, 0);
  EXPECT_EQ(i.eco, 1);
  ASSERT_EQ(obd_->ParseOBDPacket("OBD+SBR+MES=0,349,12600,12345,0,OFF,OFF,OFF,0,P,ON\r\n"), 12);
  EXPECT_EQ(obd_->GetACC(), 0);
  EXPECT_EQ(CObd::CheckACCStatus(kObdEngineOffRpm), 1);
  EXPECT_EQ(CObd::CheckACCStatus(349), 0);
  EXPECT_EQ(CObd::CheckACCStatus(350), 1);
}

TEST_F(ObdParseTest, MalformedLinesChangeNothing) {
  // Sets values that differ from those in the bad lines, so a partial update would show up as
  // speed 1, RPM 1000 or gear R.
  ASSERT_EQ(obd_->ParseOBDPacket(kGood), 12);
  const char* bad[] = {
      "OBD+SBR+MES=1,1000,1,1,1,ON,ON,ON,1,R\r\n",              // ten values
      "OBD+SBR+MES=1,1000,1,1,1,ON,ON,ON,1,R,ON,7\r\n",         // twelve
      "OBD+SBR+MES=1,1000,ERROR,1,1,ON,ON,ON,1,R,ON\r\n",       // an error value
      "OBD+SBR+MES=ERROR\r\n",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    EXPECT_EQ(obd_->ParseOBDPacket(line), 13);
    OBD_DIS_INFO i = Info();
    EXPECT_EQ(i.speed, 60);
    EXPECT_EQ(i.rpm, 2100);
    EXPECT_EQ(i.gear, 'D');
  }
}

// The rows run in order on one object, and each expected value is either new from its line or left
// from an earlier one. Reordering them breaks the expectations.
TEST_F(ObdParseTest, InvalidFieldsKeepTheirValue) {
  ASSERT_EQ(obd_->ParseOBDPacket("OBD+SBR+MES=60,2100,12600,12345,20,ON,ON,ON,-5,D,OFF\r\n"), 12);
  const struct {
    const char* line;
    int speed, rpm;
    uint8_t lamp;
    char gear;
    int swa;
  } cases[] = {
      {"OBD+SBR+MES=*,X,*,*,*,*,*,*,*,*,*\r\n", 60, 2100, 3, 'D', -5},
      {"OBD+SBR+MES=70,2000,12600,12345,20,ON,OFF,*,-5,D,OFF\r\n", 70, 2000, 3, 'D', -5},   // one lamp invalid
      {"OBD+SBR+MES=70,2000,12600,12345,20,ON,OFF,ON,-5,Q,OFF\r\n", 70, 2000, 2, 'D', -5},  // unknown gear
      {"OBD+SBR+MES=7A,2000,12600,12345,20,ON,OFF,ON,5-,DD,OFF\r\n", 70, 2000, 2, 'D', -5},
      {"OBD+SBR+MES=80,2000,12600,12345,20,ON,OFF,ON,1,d,0N\r\n", 80, 2000, 2, 'D', 1},
      {"OBD+SBR+MES=80,2000,12600,12345,20,ON,OFF,ON,12345678901,N,OFF\r\n", 80, 2000, 2, 'N', 1},
  };
  // Lamp shows the carry-over: it starts at 3, stays 3 while the left lamp is "*", and becomes 2
  // once OFF and ON both arrive. Steering stays at -5 when "5-" fails the form check, moves to 1,
  // and then keeps 1 because 12345678901 does not fit the 32-bit range. Each line still returns
  // 12.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(obd_->ParseOBDPacket(c.line), 12);
    OBD_DIS_INFO i = Info();
    EXPECT_EQ(i.speed, c.speed);
    EXPECT_EQ(i.rpm, c.rpm);
    EXPECT_EQ(i.lamp, c.lamp);
    EXPECT_EQ(i.gear, c.gear);
    EXPECT_EQ(i.steering, c.swa);
  }
  StdoutCapture out;
  obd_->ParseOBDPacket("OBD+SBR+MES=80,2000,12600,12345,20,ON,OFF,ON,1,Q,OFF\r\n");
  EXPECT_NE(out.Take().find("OBD Message Invalid GEP:Q"), std::string::npos);
}

// The same text can pass for one type and fail for the other, so each row names its type. Empty
// text fails for both.
TEST_F(ObdParseTest, ValidationCheck) {
  const struct {
    int type;
    const char* text;
    int ok;
  } cases[] = {{0, "0", 1},  {0, "-15", 1}, {0, "1-5", 0}, {0, "-", 0},  {0, "12a", 0}, {0, "", 0},
               {1, "ON", 1}, {1, "D", 1},   {1, "O1", 0},  {1, "on", 0}, {1, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(obd_->ValidationCheck(c.type, c.text), c.ok);
  }
}

// Tests the lowest and highest speed of each band, such as 31 and 70, with the RPM on and one
// above each limit. Both limits belong to the lower level: at 31 km/h, 1800 gives 0, 1801 and 2400
// give 1, and 2401 gives 2.
TEST_F(ObdParseTest, EconomyBandsAtTheirEdges) {
  const struct {
    int speed, level0, level1;
  } bands[] = {{1, 1600, 2000},  {30, 1600, 2000},  {31, 1800, 2400},  {70, 1800, 2400}, {71, 2000, 2600},
               {90, 2000, 2600}, {91, 2200, 2800}, {120, 2200, 2800}, {121, 2400, 3000}, {250, 2400, 3000}};
  for (const auto& b : bands) {
    SCOPED_TRACE(b.speed);
    EXPECT_EQ(CObd::CalcurateEco(b.level0, b.speed), 0);
    EXPECT_EQ(CObd::CalcurateEco(b.level0 + 1, b.speed), 1);
    EXPECT_EQ(CObd::CalcurateEco(b.level1, b.speed), 1);
    EXPECT_EQ(CObd::CalcurateEco(b.level1 + 1, b.speed), 2);
  }
  // Standing still has its own limit of 900 RPM outside the band table.
  EXPECT_EQ(CObd::CalcurateEco(900, 0), 1);
  EXPECT_EQ(CObd::CalcurateEco(901, 0), 2);
}

// With 3000 digits the cut at 1024 characters removes the CR LF, so framing fails with 16. With
// 900 digits the whole line fits and is framed correctly, but it holds a single value instead of
// eleven and gives 13.
TEST_F(ObdParseTest, OverlongLineIsCutAndRejected) {
  std::string line = "OBD+SBR+MES=" + std::string(3000, '1') + "\r\n";
  EXPECT_EQ(obd_->ParseOBDPacket(line.c_str()), 16);
  line = "OBD+SBR+MES=" + std::string(900, '1') + "\r\n";
  EXPECT_EQ(obd_->ParseOBDPacket(line.c_str()), 13);
}

TEST_F(ObdParseTest, RecordIsZeroWhileNotReady) {
  ASSERT_EQ(obd_->ParseOBDPacket(kGood), 12);
  obd_->SetReady(0);
  OBD_DIS_INFO i{};
  // A non-zero speed is put in first, to prove that the call clears the caller's record and does
  // not just leave it alone.
  i.speed = 1;
  EXPECT_EQ(obd_->GetOBDDisplayInfo(&i), 0);
  EXPECT_EQ(i.speed, 0);
  obd_->SetReady(1);
  // Ready is set again before the check, so the zero speed comes from DataClear and not from the
  // not-ready case.
  obd_->DataClear();
  EXPECT_EQ(Info().speed, 0);
}

}  // namespace
