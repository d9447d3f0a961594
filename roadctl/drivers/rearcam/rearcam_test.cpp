// The rear-camera driver stepped pass by pass on a board root's status
// register, and its power line on the simulator.
#include "drivers/rearcam/rearcam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "sim/board.h"
#include "drivers/base/stepped_driver.h"

namespace {

using ctltest::StdoutCapture;
using drvtest::Post;

constexpr char kStatus[] = "/sys/devices/platform/n3/status";
constexpr int kIn = 257, kOut = 258, kChange = 259;

class RearCamTest : public drvtest::SteppedDriverTest {
 protected:
  void Status(const char* text) {
    if (text) {
      board_.WriteFile(kStatus, std::string(text) + "\n");
    } else {
      unlink(board_.Host(kStatus).c_str());
    }
  }
  // A driver whose input 0 is ready with the camera of that status.
  std::unique_ptr<CRearCam> Ready(const char* status) {
    Status(status);
    auto d = std::make_unique<CRearCam>(15, "RearCam Driver");
    for (int i = 0; i < 3 && !d->GetAllReady(); ++i) d->Pass();
    EXPECT_EQ(d->GetAllReady(), 1);
    return d;
  }
  void Passes(CRearCam* d, int n) {
    for (int i = 0; i < n; ++i) d->Pass();
  }
};

TEST_F(RearCamTest, StatusRegisterDecodes) {
  struct Case {
    const char* text;  // nullptr: no file
    int result, out, resolution;
    bool undefined;  // the "not defined" line
  };
  // Each read follows one of "40" (1920 wide).
  const Case cases[] = {
      {"9", 1, 9, 2560, false},      {"40", 1, 64, 1920, false},   {"7", 1, 7, 1920, false},
      {"109", 1, 9, 2560, false},    {"0", 0, 0, -1, false},       {"10", 0, 255, -1, false},
      {"3", 0, 255, -1, false},      {"6", 1, 6, 1920, true},      {"ff", 0, 255, 1920, false},
      {nullptr, 0, 255, 1920, false}, {"", 0, 255, 1920, false},   {"zz", 0, 255, 1920, false},
      {"-1", 0, 255, 1920, false},   {"40 junk", 0, 255, 1920, false},
  };
  auto d = std::make_unique<CRearCam>(15, "RearCam Driver");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : "no file");
    int out = -7;
    Status("40");
    ASSERT_EQ(d->GetHWStatus(0, &out), 1);
    Status(c.text);
    StdoutCapture log;
    EXPECT_EQ(d->GetHWStatus(0, &out), c.result);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(d->GetRearResolution(0), c.resolution);
    std::string text = log.Take();
    EXPECT_EQ(text.find("SetRearResolution[0] Error. resolution value is not defined. 6") != std::string::npos,
              c.undefined);
  }
  int out = -7;
  EXPECT_EQ(d->GetHWStatus(3, &out), 0);
  EXPECT_EQ(out, 255);
}

// After the start the boot wait lasts until the first camera code, at most
// 5 s; then the input is ready and the period is 300 ms.
TEST_F(RearCamTest, BootWaitEndsAtTheFirstCodeOrAfterFiveSeconds) {
  struct Case {
    int answerMs;  // -1: never
    const char* code;
    int readyPass;  // passes after the start, -1 not within 60
    const char* line;
  };
  const Case cases[] = {
      {3000, "40", 30, "Rearcam[0] Ready. reg:0x40, decision:1, resolution:1920, ready:1"},
      {0, "9", 1, "Rearcam[0] Ready. reg:0x9, decision:1, resolution:2560, ready:1"},
      {-1, "0", 51, "Rearcam[0] Ready. reg:0x0, decision:0, resolution:-1, ready:1"},
      {-1, nullptr, -1, nullptr},  // no register: never ready
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answerMs);
    Status("0");
    auto d = std::make_unique<CRearCam>(15, "RearCam Driver");
    d->Enable();
    StdoutCapture log;
    d->Pass();  // the start
    if (!c.code) Status(nullptr);
    int readyPass = -1;
    for (int pass = 1; pass <= 60 && readyPass < 0; ++pass) {
      if (c.code && c.answerMs >= 0 && pass * 100 >= c.answerMs) Status(c.code);
      d->Pass();
      if (d->GetAllReady()) readyPass = pass;
    }
    EXPECT_EQ(readyPass, c.readyPass);
    EXPECT_EQ(d->GetPeriod(), c.line ? 300 : 100);
    std::string text = log.Take();
    if (c.line) {
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    EXPECT_TRUE(Posts().empty()) << "the first decision is no report";
  }
}

// A power-on after ready: 8 s later the input is read again and taken over
// without a report, whatever changed while the power was off.
TEST_F(RearCamTest, PowerOnAfterReadyRereadsAfterEightSeconds) {
  struct Case {
    const char* during;  // status while off and after
    int connect, detected;
  };
  const Case cases[] = {{"0", 0, -1}, {"9", 1, 2560}, {"40", 1, 1920}, {nullptr, 1, 1920}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.during ? c.during : "no register");
    auto d = Ready("40");
    d->Enable();
    d->Power(false);
    Status(c.during);
    d->Power(true);
    StdoutCapture log;
    Passes(d.get(), 26);
    EXPECT_EQ(d->IsConnect(0), 1);
    EXPECT_EQ(log.Peek().find("Check Start"), std::string::npos);
    Passes(d.get(), 1);
    EXPECT_NE(log.Take().find("Rear[0] Check Start."), std::string::npos);
    EXPECT_EQ(d->IsConnect(0), c.connect);
    EXPECT_EQ(d->GetDetectRearResolution(0), c.detected);
    Passes(d.get(), 3);
    if (c.during == nullptr) {
      Status("40");
      Passes(d.get(), 3);
    }
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(d->IsEnable(), 1);
  }
}

// Each change is reported once at the first sample that shows it, and the
// driver then waits for Enable.
TEST_F(RearCamTest, ChangesAreReportedOnceThenDisable) {
  auto d = Ready("40");
  struct Step {
    bool enable;  // before the sample
    const char* status;
    std::vector<Post> want;
    int connect, detected;
  };
  const Step steps[] = {
      {true, "40", {}, 1, 1920},
      {false, "0", {{kOut, 0}}, 0, -1},
      {false, "40", {}, 0, -1},  // disabled since the report
      {true, "40", {{kIn, 0}}, 1, 1920},
      {true, "9", {{kChange, 0}}, 1, 2560},
      {true, "9", {}, 1, 2560},  // the new width is confirmed
      {false, "10", {}, 1, 2560},
      {false, "zz", {}, 1, 2560},
      {false, nullptr, {}, 1, 2560},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.status ? s.status : "no register");
    if (s.enable) d->Enable();
    Status(s.status);
    Passes(d.get(), 2);
    EXPECT_EQ(Posts(), s.want);
    EXPECT_EQ(d->IsConnect(0), s.connect);
    EXPECT_EQ(d->GetDetectRearResolution(0), s.detected);
    if (!s.want.empty()) {
      EXPECT_EQ(d->IsEnable(), 0);
    }
  }
  // Unpowered, nothing is watched.
  d->Enable();
  d->Power(false);
  Status("0");
  Passes(d.get(), 3);
  EXPECT_TRUE(Posts().empty());
}

TEST_F(RearCamTest, InputsOutsideZeroToTwo) {
  auto d = Ready("40");
  for (int i : {3, -1}) {
    SCOPED_TRACE(i);
    d->SetConnect(i, 1);
    d->SetReady(i, 1);
    d->SetRearStatusRaw(i, 1);
    EXPECT_EQ(d->IsConnect(i), 0);
    EXPECT_EQ(d->GetReady(i), 0);
    EXPECT_EQ(d->GetRearStatusRaw(i), 0);
    EXPECT_EQ(d->GetRearResolution(i), 0);
    EXPECT_EQ(d->GetDetectRearResolution(i), 0);
  }
  EXPECT_EQ(d->IsConnect(1), 0);
  EXPECT_EQ(d->GetReady(2), 0);
  d->SetReady(1, 1);
  d->SetReady(0, 0);
  EXPECT_EQ(d->GetAllReady(), 0) << "input 0 alone counts";
  d->SetReady(0, 1);
  d->SetReady(1, 0);
  EXPECT_EQ(d->GetAllReady(), 1);
}

// Without its power file the camera supply is line 239; a second power-on
// only says so.
TEST(RearCamPower, LineWithoutThePowerFile) {
  sim::BoardOptions o;
  o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
  sim::Board board(o);
  ASSERT_TRUE(board.ok()) << board.error();
  BoardSetRootForTest(board.root());
  ASSERT_TRUE(board.Execute("rear nopowerfile"));
  DriverSetThreadCreateForTest(drvtest::IdleThread);
  {
    StdoutCapture log;
    CRearCam d(15, "RearCam Driver");
    EXPECT_NE(log.Peek().find("There is no Rearcam power control path:/sys/devices/platform/n3/sensor_power_en"),
              std::string::npos);
    EXPECT_EQ(d.IsPower(), 1);
    d.Power(true);
    EXPECT_NE(log.Take().find(">>>>> rear camera already power on <<<<<"), std::string::npos);
    size_t mark = board.EventCount();
    d.Power(false);
    EXPECT_TRUE(board.WaitEvent([](const sim::Event& e) { return e.IsLineWrite(239, 0); }, 5000, &mark));
    EXPECT_EQ(d.IsPower(), 0);
    d.Power(true);
    EXPECT_TRUE(board.WaitEvent([](const sim::Event& e) { return e.IsLineWrite(239, 1); }, 5000, &mark));
    EXPECT_EQ(board.Line(239), 1);
  }
  DriverSetThreadCreateForTest(nullptr);
  BoardSetRootForTest("");
}

}  // namespace
