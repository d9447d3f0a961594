// The OBD adapter's thread against the simulated adapter of an in-process
// board, on its pseudo-terminal: the bring-up, the retries of a silent
// adapter, a step's command sent again, malformed lines and the replay.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/base/live_board_test.h"
#include "drivers/obd/obd.h"
#include "libqjsysenv/libqjsysenv.h"

namespace {

using ctltest::StdoutCapture;
using ctltest::WaitForText;

// The suite runs a real CObd thread against the board's simulated adapter and judges it from
// outside. A test sets the adapter's behaviour with Ctl, starts capturing stdout, calls Start,
// then waits for log text before it reads the driver's state. Fault settings and the capture come
// before Start, because the thread begins its bring-up at once and its first commands and lines
// would otherwise be missed. What the adapter received is taken from the board's event list, so
// sent commands are checked independently of the driver's own log.
class ObdTest : public drvtest::LiveBoardTest {
 protected:
  // The fixture keeps ownership; the returned pointer is valid only until obd_ is reset or
  // replaced.
  CObd* Start() {
    obd_ = std::make_unique<CObd>(9, "OBD Driver");
    obd_->Enable();
    return obd_.get();
  }
  // The commands the adapter received.
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const sim::Event& e : board_.Events())
      if (e.src == "obd" && e.Str("what") == "command") out.push_back(e.Str("text"));
    return out;
  }
  // Compares whole commands, arguments included, so "OBD+SRR+BAT" would not count "OBD+SRR+BAT?".
  size_t Count(const std::string& command) {
    size_t n = 0;
    for (const std::string& c : Commands()) n += c == command;
    return n;
  }
  template <class F>
  bool WaitUntil(F done, int ms = 20000) {
    // Polls every 10 ms, so the default of 20000 allows 2000 tries; the time spent inside done()
    // comes on top.
    for (int i = 0; i < ms / 10; ++i) {
      if (done()) return true;
      usleep(10000);
    }
    // One last look, for a condition that became true during the final sleep.
    return done();
  }
  static size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // As a member of the derived fixture it is destroyed before the inherited board, so the driver
  // never outlives its adapter.
  std::unique_ptr<CObd> obd_;
};

TEST_F(ObdTest, BringsTheAdapterUpAndMeasures) {
  StdoutCapture out;
  CObd* o = Start();
  ASSERT_TRUE(WaitForText(out, "OBD Ready", 20000)) << out.Peek();
  ASSERT_TRUE(WaitForText(out, "ECO:1", 10000));
  EXPECT_EQ(o->GetStep(), OBD_STEP_MEASURE);
  EXPECT_EQ(o->IsConnect(), 1);
  EXPECT_EQ(o->IsReady(), 1);
  OBD_DIS_INFO i{};
  ASSERT_EQ(o->GetOBDDisplayInfo(&i), 1);
  EXPECT_EQ(std::string(i.version, 4), "1234");
  EXPECT_EQ(i.battery, 12600);
  EXPECT_EQ(i.gear, 'D');
  // A second measurement does not make it ready again.
  size_t lines = Occurrences(out.Peek(), "mVolt");
  // A later measurement must have been handled before the single "OBD Ready" below proves
  // anything.
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(out.Peek(), "mVolt") > lines; }));
  // The driver is destroyed before the output is taken, so that its closing lines and its stop
  // command are part of what is checked.
  obd_.reset();
  std::string text = out.Take();
  EXPECT_EQ(Occurrences(text, "OBD Connect"), 1u);
  EXPECT_EQ(Occurrences(text, "OBD Ready"), 1u);
  // The stop command at the end reaches the adapter.
  ASSERT_TRUE(WaitUntil([&] { return Count("OBD+SBR+BRP<0") == 2; }));
  std::vector<std::string> c = Commands();
  // Six bring-up commands and the final stop; the check also keeps begin() + 6 below within the
  // vector.
  ASSERT_GE(c.size(), 7u);
  // Adding 0.5 rounds to the nearest millivolt: a limit of 11.8 gives 11800 even if the float
  // product falls just below it.
  int mv = static_cast<int>(GetLowBatteryVoltageValue(12) * 1000.0f + 0.5f);
  // Integer division turns a setting below 1000 into 0, and the expected command then carries
  // 2592000 instead.
  int parkOff = GetParkOffTimeValue() / 1000;
  std::vector<std::string> want = {"OBD+SBR+BRP<0", "OBD+INF+VER?", "OBD+SRR+BAT?",
                                   "OBD+INF+PWR<ENB," + std::to_string(mv) + "," +
                                       std::to_string(parkOff > 0 ? parkOff : 2592000),
                                   "OBD+SBR+BMC<SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK", "OBD+SBR+BRT<1000"};
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 6), want);
  EXPECT_EQ(c.back(), "OBD+SBR+BRP<0");
  EXPECT_NE(board_.Execute("obd").data.find("\"port\":\"115200 8N1\""), std::string::npos) << board_.Execute("obd").data;
}

TEST_F(ObdTest, SilentAdapterIsNoObd) {
  // Set before Start so that even the first stop command goes unanswered.
  Ctl("obd silent");
  StdoutCapture out;
  CObd* o = Start();
  ASSERT_TRUE(WaitForText(out, "NO OBD", 20000)) << out.Peek();
  EXPECT_EQ(o->IsConnect(), -1);
  EXPECT_EQ(o->IsReady(), -1);
  EXPECT_NE(out.Peek().find("OBD Not response. retry(2)"), std::string::npos);
  // The first stop command and two retries, then none.
  EXPECT_EQ(Count("OBD+SBR+BRP<0"), 3u);
  // A pause long enough to show that the count stays at three after the driver has given up.
  usleep(1500000);
  EXPECT_EQ(Count("OBD+SBR+BRP<0"), 3u);
  // An adapter that answers later still connects.
  Ctl("obd normal");
  // The driver no longer sends anything by now, so "normal" alone would change nothing; this
  // pushed answer is what sets the bring-up going again.
  Ctl("obd line OBD+SBR+BRP=OK");
  ASSERT_TRUE(WaitForText(out, "OBD Ready", 20000)) << out.Peek();
  EXPECT_EQ(o->IsConnect(), 1);
}

TEST_F(ObdTest, UnansweredStepIsSentAgain) {
  // Only the battery request is left unanswered, so the earlier steps pass and the driver is held
  // at OBD_STEP_BATTERY.
  Ctl("obd silent OBD+SRR+BAT");
  StdoutCapture out;
  CObd* o = Start();
  ASSERT_TRUE(WaitForText(out, "OBD Not command response. retry", 20000)) << out.Peek();
  EXPECT_EQ(o->GetStep(), OBD_STEP_BATTERY);
  ASSERT_TRUE(WaitUntil([&] { return Count("OBD+SRR+BAT?") >= 2; }));
  Ctl("obd normal");
  ASSERT_TRUE(WaitForText(out, "OBD Ready", 20000)) << out.Peek();
}

TEST_F(ObdTest, FailedStepIsAskedAgainUntilItPasses) {
  Ctl("obd fail OBD+SBR+BMC");
  StdoutCapture out;
  CObd* o = Start();
  // Three sends are the first request and two repeats, which shows that a refused step is neither
  // skipped nor given up.
  ASSERT_TRUE(WaitUntil([&] { return Count("OBD+SBR+BMC<SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK") >= 3; }));
  EXPECT_EQ(o->GetStep(), OBD_STEP_BROADCAST);
  EXPECT_NE(out.Peek().find("Broadcasting Fail(9):FAIL"), std::string::npos);
  Ctl("obd normal");
  ASSERT_TRUE(WaitForText(out, "OBD Ready", 20000)) << out.Peek();
}

TEST_F(ObdTest, MalformedLinesLeaveItRunning) {
  StdoutCapture out;
  CObd* o = Start();
  ASSERT_TRUE(WaitForText(out, "OBD Ready", 20000)) << out.Peek();
  Ctl("obd line " + std::string("OBD+SBR+MES=") + std::string(1500, '7'));
  Ctl("obd line OBD+SBR+MES=1,2,3 nocr");
  // Ten values, one fewer than the eleven fields that the broadcast command asks for.
  Ctl("obd line OBD+SBR+MES=1,2,3,4,5,6,7,8,9,10");
  ASSERT_TRUE(WaitForText(out, "underlow error", 10000)) << out.Peek();
  EXPECT_NE(out.Peek().find("Unknown OBD Message 2"), std::string::npos);
  // Measuring goes on.
  size_t lines = Occurrences(out.Peek(), "mVolt");
  ASSERT_TRUE(WaitUntil([&] { return Occurrences(out.Peek(), "mVolt") > lines; }));
  EXPECT_EQ(o->IsReady(), 1);
}

TEST_F(ObdTest, ScriptedValuesReachTheRecord) {
  std::string script = board_.root() + "/obd_script.csv";
  {
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The row follows the header's order. RPM "E" is expected as 0, FBK OFF as 0, RLL and LLL both
    // ON as LAMP:3, GEP P as GEAR:P and SBK ON as SBK:1.
    fputs("# SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK\n0,E,24500,7,0,OFF,ON,ON,0,P,ON\n", f);
    // Closing flushes the row to disk before the adapter is told to read it.
    fclose(f);
  }
  Ctl("obd script " + script);
  StdoutCapture out;
  CObd* o = Start();
  ASSERT_TRUE(WaitForText(out, "0 km/h, 0 RPM, 7 km, 24500 mVolt, ACP=0, FBK=0, LAMP:3, SWA:0, GEAR:P, SBK:1, ECO:1",
                          20000))
      << out.Peek();
  EXPECT_EQ(o->GetACC(), 1);
}

TEST_F(ObdTest, ReplaysTheRecordedFile) {
  // With a silent adapter the measured values can only come from the file.
  Ctl("obd silent");
  std::string dir = board_.root() + "/mnt/mmc/.CONFIG";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ASSERT_FALSE(ec) << dir;
  {
    FILE* f = fopen((dir + "/obd.log").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The two measurements end differently, one with CR LF and one with LF, and a one-character
    // line stands between them.
    fputs("OBD+SBR+MES=30,1500,12000,100,5,OFF,OFF,OFF,0,D,OFF\r\nx\nOBD+SBR+MES=91,2300,12000,101,5,OFF,OFF,OFF,0,D,OFF\n",
          f);
    fclose(f);
  }
  StdoutCapture out;
  CObd* o = Start();
  ASSERT_EQ(o->OpenOBDSimulationLog(), 1);
  EXPECT_EQ(o->IsOBDSimulation(), 1);
  ASSERT_TRUE(WaitForText(out, "91 km/h, 2300 RPM", 20000)) << out.Peek();
  // At its end the file is read again.
  ASSERT_TRUE(WaitForText(out, "Re-Open", 20000)) << out.Peek();
  // Replay alone makes the driver count as connected and ready, while its enable flag reads 0
  // although Start had set it.
  EXPECT_EQ(o->IsConnect(), 1);
  EXPECT_EQ(o->IsReady(), 1);
  EXPECT_EQ(o->IsEnable(), 0);
  // The short line is left out; both measurement lines were parsed.
  EXPECT_GE(Occurrences(out.Peek(), "OBD Simulation step:12"), 2u);
  EXPECT_EQ(Occurrences(out.Peek(), "OBD Simulation step:16"), 0u);
  o->CloseOBDSimulationLog();
  EXPECT_EQ(o->IsOBDSimulation(), 0);
}

}  // namespace
