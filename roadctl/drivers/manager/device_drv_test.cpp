// The driver manager with the placeholder drivers on a board root of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "board/board.h"
#include "drivers/base/driver_trace.h"
#include "drivers/led/led.h"
#include "drivers/powerctrl/powerctrl.h"
#include "drivers/sdcard/sdcard.h"
#include "libcomponent/driver_base.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/sysenv_ids.h"
#include "libqjutil/libqjutil.h"
#include "libqjutil/qjutil_test_clock.h"
#include "drivers/manager/device_drv.h"
#include "drivers/manager/device_drv_seam.h"
#include "sim/board.h"
#include "sim/standin.h"

namespace {

using ctltest::AppTestBoard;
using ctltest::StdoutCapture;
using Calls = std::vector<std::string>;

std::mutex g_pause_lock;
std::vector<int> g_pauses;

// Notes the length and returns at once, without sleeping or moving a clock, so a test can check
// which pauses the manager asked for without spending the time.
void RecordPause(int ms) {
  std::lock_guard<std::mutex> lock(g_pause_lock);
  g_pauses.push_back(ms);
}

// The event flag the manager's links report.
std::atomic<int> g_event_enabled{0};
// The links are plain function pointers, so the lambda can capture nothing and the flag has to
// live at namespace scope. The members after the first two keep their null defaults: no prompt
// files, no rear-camera record, no prompt playback. The model name comes back in the card driver's
// constructor trace.
const DeviceDrvLinks kLinks{"TZ84", [] { return g_event_enabled.load(); }};

// The test clock moves by the pause.
void StepPause(int ms) { Clock_TestAdvanceMs(ms); }


// Gives each test a board of its own, the recording pause and an open driver trace, but no
// drivers: a test that needs them calls Init itself. The board is a member, so it exists before
// the constructor's body runs and goes only after the destructor's body, which lets the drivers be
// deleted while their board files are still there.
class DeviceDrvTest : public ::testing::Test {
 protected:
  DeviceDrvTest() {
    g_pauses.clear();
    DeviceDrvSetPauseForTest(RecordPause);
    DrvTraceOn(true);
  }
  // The drivers go first, while the trace, the pause hook and the test clock are still in place;
  // only then are those put back for the next test.
  ~DeviceDrvTest() override {
    DeviceDrvDeleteAll();
    DrvTraceOn(false);
    DeviceDrvSetPauseForTest(nullptr);
    Clock_TestStop();
  }
  // DeviceDrvInit with its output in *text.
  void Init(std::string* text = nullptr) {
    // A failed ASSERT leaves only this helper, not the calling test, and *text then stays as it
    // was.
    StdoutCapture out;
    ASSERT_EQ(DeviceDrvInit(kLinks), 1);
    std::string t = out.Take();
    if (text) *text = t;
  }
  AppTestBoard board_;
};

struct Identity {
  int id;
  const char* name;
};
// Ascending by id, and that order matters: StopAndDestroyDisableButKeep builds its expected
// Disable calls by walking this table. Ids 6, 9, 16 and 18 are absent because start-up leaves
// those entries empty.
const Identity kCreated[] = {
    {0, "Audio Driver"},    {1, "Battery Driver"},   {2, "Gsensor Driver"}, {3, "GPS Driver"},
    {4, "Key Driver"},      {5, "Led Driver"},       {7, "SDcard Driver"},  {8, "Temp Driver"},
    {10, "RTC Driver"},     {11, "Watchdog Driver"}, {12, "Lcd Driver"},    {13, "Speaker Driver"},
    {14, "Mic Driver"},     {15, "RearCam Driver"},  {17, "Wifi Driver"},   {19, "UserData Driver"},
    {20, "Log Driver"},
};

// Checks each driver three ways: its list entry, its own id and name, and the identity line
// printed at creation. The power-hold driver is the exception, as it gets a named reference but no
// list entry.
TEST_F(DeviceDrvTest, InitCreatesEveryDriverWithItsIdentity) {
  std::string text;
  Init(&text);
  for (const Identity& c : kCreated) {
    SCOPED_TRACE(c.name);
    CDriverBase* d = DeviceDrvGetDrv(c.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetId(), c.id);
    EXPECT_STREQ(d->GetName(), c.name);
    // Some classes extend the line (the keys with their count).
    std::string identity = std::string(c.name) + ", ID:" + std::to_string(c.id) + ", Dbg:0";
    size_t at = text.find(identity);
    ASSERT_NE(at, std::string::npos);
    // The identity must be followed by a line end or by ", " and more fields, so a longer debug
    // number that merely begins with 0 does not pass.
    EXPECT_TRUE(text.compare(at + identity.size(), 1, "\n") == 0 || text.compare(at + identity.size(), 2, ", ") == 0);
  }
  for (int id : {6, 9, 16, 18}) EXPECT_EQ(driverDrvList[id], nullptr) << id;
  // -1 and 21 lie just outside the valid range 0 to 20, while 6 is a valid id whose entry is
  // empty; all three must give null.
  for (int id : {-1, 21, 6}) EXPECT_EQ(DeviceDrvGetDrv(id), nullptr) << id;
  EXPECT_EQ(micomDrv, nullptr);
  EXPECT_EQ(schedulerDrv, nullptr);
  EXPECT_EQ(DeviceDrvPowerOn(), 1);
  EXPECT_EQ(driverDrvList[18], nullptr);
  ASSERT_NE(powerDrv, nullptr);
  EXPECT_EQ(powerDrv->GetId(), 18);
  // Enable state after start-up.
  for (const Identity& c : kCreated) {
    // Log and UserData are switched off during start-up. Wi-Fi is off too, although
    // InitOrderAndWiring shows that its Enable is called: the call is refused, which prints the
    // "already destroy" text checked below.
    bool enabled = c.id != 17 && c.id != 19 && c.id != 20;
    EXPECT_EQ(DeviceDrvGetDrv(c.id)->IsEnable() != 0, enabled) << c.name;
  }
  EXPECT_NE(text.find("thread enable error - already destroy"), std::string::npos);
  EXPECT_NE(text.find("[Battery] Wait Ready Complete(1).\n"), std::string::npos);
}

// The live block count is taken after the first start-up and again after the second. Equal counts
// mean the second run freed as much as it allocated, so the old set was deleted and not just
// overwritten.
TEST_F(DeviceDrvTest, SecondInitReplacesTheDriversOfTheFirst) {
  Init();
  long blocks = bbMemLiveBlocks();
  // The old address is never compared with the new one, because the allocator may hand out the
  // same address again and a difference would prove nothing.
  CDriverBase* firstLed = driverDrvList[5];
  Init();
  ASSERT_NE(driverDrvList[5], nullptr);
  EXPECT_EQ(static_cast<CDriverBase*>(ledDrv), driverDrvList[5]);
  // The first set is gone (its name blocks with it); under ASan a leak fails too.
  EXPECT_EQ(bbMemLiveBlocks(), blocks);
  (void)firstLed;
}

// Pins the creation order, which follows from what the constructors take: RTC and G-sensor come
// before Temp, Battery and Temp before Log, Speaker before Audio. The G-sensor needs the log
// driver but is created earlier, so it receives it afterwards through SetLogDrv.
TEST_F(DeviceDrvTest, InitOrderAndWiring) {
  Init();
  Calls calls;
  // A search with rfind from position 0 can match only at the start, so these tests mean "begins
  // with". Trace lines of other kinds are dropped from the comparison.
  for (const std::string& c : DrvTraceTake()) {
    // The constructors, the wiring and the enable state, in order.
    if (c.rfind("Enable(", 0) == 0 || c.rfind("Disable(", 0) == 0 || c.find("Drv(") != std::string::npos ||
        c.rfind("C", 0) == 0)
      calls.push_back(c);
  }
  const Calls expected = {
      "CRtc(10, RTC Driver)",
      "Enable(RTC Driver)",
      "CBattery(1, Battery Driver, -, -)",
      "Enable(Battery Driver)",
      "CGsensor(2, Gsensor Driver)",
      "Enable(Gsensor Driver)",
      "CTemp(8, Temp Driver, -, RTC Driver, Gsensor Driver)",
      "Enable(Temp Driver)",
      "CLog(20, Log Driver, Battery Driver, Temp Driver)",
      "Disable(Log Driver)",
      "CGsensor::SetLogDrv(Log Driver)",
      "CGps(3, GPS Driver)",
      "Enable(GPS Driver)",
      "CGps::SetLogDrv(Log Driver)",
      "CGps::SetGSensorDrv(Gsensor Driver)",
      "CKey(4, Key Driver, -, 3, 2@200/-1 8@201/-1 16@199/-1)",
      "Enable(Key Driver)",
      "CLed(5, Led Driver)",
      "Enable(Led Driver)",
      "CSDcard(7, SDcard Driver, TZ84)",
      "Enable(SDcard Driver)",
      "CWatchdog(11, Watchdog Driver)",
      "Enable(Watchdog Driver)",
      "CLcd(12, Lcd Driver)",
      "Enable(Lcd Driver)",
      "CSpeaker(13, Speaker Driver)",
      "Enable(Speaker Driver)",
      "CMic(14, Mic Driver)",
      "Enable(Mic Driver)",
      "CAudio(0, Audio Driver, Speaker Driver)",
      "Enable(Audio Driver)",
      "CRearCam(15, RearCam Driver)",
      "Enable(RearCam Driver)",
      "CUserData(19, UserData Driver)",
      "Disable(UserData Driver)",
      "CWifi(17, Wifi Driver)",
      "Enable(Wifi Driver)",
      "CLed::SetStatusMode(3)",
  };
  EXPECT_EQ(calls, expected);
}

TEST_F(DeviceDrvTest, DebugVariableReachesOnlyItsDriver) {
  // Has to be set before Init, since the identity lines carrying the debug level are printed
  // during start-up. It is unset right after, so later tests in the same process start without it.
  setenv("BB_DEBUG_TEMP", "3", 1);
  std::string text;
  Init(&text);
  unsetenv("BB_DEBUG_TEMP");
  EXPECT_NE(text.find("Temp Driver, ID:8, Dbg:3, powerOn:60,"), std::string::npos);
  EXPECT_NE(text.find("Gsensor Driver, ID:2, Dbg:0\n"), std::string::npos);
}

struct StartCase {
  int record, supply, parkRear, event;
  Calls calls;
};

// Runs all eight combinations of record mode, rear camera in park and event flag. The event flag
// decides only the G-sensor call, and the rear setting matters only in park, so drive has one
// expected tail and park has two.
TEST_F(DeviceDrvTest, StartWithRecordSwitchesTheDrivers) {
  Init();
  const Calls drive = {"CBattery::SetRecordMode(0)", "Enable(Battery Driver)", "CRearCam::Power(true)",
                       "Enable(RearCam Driver)", "CGps::Power(1, 2, 0)", "CGps::SetSpeedCamEnable(1)",
                       "CGps::SetCyclopsEnable(1)"};
  const Calls parkRearOn = {"CBattery::SetRecordMode(1)", "Enable(Battery Driver)", "CRearCam::Power(true)",
                            "Enable(RearCam Driver)", "CGps::Power(0, 3, 0)", "CGps::SetSpeedCamEnable(0)",
                            "CGps::SetCyclopsEnable(0)"};
  // The order is reversed against switching on: the rear driver is disabled before its power is
  // cut, whereas elsewhere the power comes first and the enable second.
  const Calls parkRearOff = {"CBattery::SetRecordMode(1)", "Enable(Battery Driver)", "Disable(RearCam Driver)",
                             "CRearCam::Power(false)", "CGps::Power(0, 3, 0)", "CGps::SetSpeedCamEnable(0)",
                             "CGps::SetCyclopsEnable(0)"};
  for (int record : {0, 1}) {
    for (int parkRear : {0, 1}) {
      for (int event : {0, 1}) {
        SCOPED_TRACE(testing::Message() << record << " rear " << parkRear << " event " << event);
        ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_REAR_USE, parkRear), 1);
        g_event_enabled.store(event);
        // Read from the settings and not written as a constant, so the expected LED call follows
        // whatever value the board's settings hold.
        int security = GetSettingValue(SYSENV_ID_SECURITY_LED);
        // Throws away the calls left by start-up or by saving the setting, so that the comparison
        // below sees this one start alone.
        DrvTraceTake();
        StdoutCapture out;
        // Passes (0, 1) for drive and (1, 0) for park, the two pairs that the manager's interface
        // describes.
        DeviceDrvStartWithRecord(record, record ? 0 : 1);
        std::string text = out.Take();
        Calls expected = {"Enable(Temp Driver)",
                          "CGsensor::SetRecordMode(" + std::to_string(record) + ")",
                          event ? "Enable(Gsensor Driver)" : "Disable(Gsensor Driver)",
                          "CLed::SetStatusMode(" + std::string(record ? "6" : "5") + ")",
                          "CLed::SetSecurityMode(" + std::to_string(security) + ")",
                          "CLed::SetRecordMode(" + std::to_string(record) + ")"};
        const Calls& tail = record == 0 ? drive : (parkRear ? parkRearOn : parkRearOff);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(DrvTraceTake(), expected);
        EXPECT_NE(text.find(record ? "[Device Drv] recordMode:PARK, parkMode:PARK\n"
                                   : "[Device Drv] recordMode:DRIVE, parkMode:DRIVE\n"),
                  std::string::npos);
      }
    }
  }
}

// Neither function deletes anything. Stop disables three drivers; Destroy silences the outputs and
// stops the G-sensor before it disables every driver in ascending id order, including the three
// that are already disabled. All list entries must still be there afterwards.
TEST_F(DeviceDrvTest, StopAndDestroyDisableButKeep) {
  Init();
  DrvTraceTake();
  DeviceDrvStopWithRecord();
  EXPECT_EQ(DrvTraceTake(), (Calls{"Disable(Gsensor Driver)", "Disable(Temp Driver)", "Disable(RearCam Driver)"}));
  DeviceDrvDestroy();
  Calls expected = {"CSpeaker::Mute()", "CLcd::TurnOff()", "CLcd::Reset()", "CGsensor::Stop()"};
  for (const Identity& c : kCreated) expected.push_back("Disable(" + std::string(c.name) + ")");
  // The Wi-Fi driver's flag stays as it was; its Disable is refused but called.
  EXPECT_EQ(DrvTraceTake(), expected);
  for (const Identity& c : kCreated) EXPECT_NE(DeviceDrvGetDrv(c.id), nullptr) << c.name;
}

// Of the drivers created at start-up, Audio, Led, Watchdog and Lcd stay, and every other entry
// must become null. The sound is muted first, because the speaker driver is among those deleted.
TEST_F(DeviceDrvTest, FirmwareUpgradeKeepsFiveIdsAndClearsTheRest) {
  Init();
  DrvTraceTake();
  // The battery's start-up wait may have polled.
  g_pauses.clear();
  DeviceDrvDestroyForFirmwareUpgrade();
  Calls calls = DrvTraceTake();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "CSpeaker::Mute()");
  // Exactly one pause of 1000 ms in the whole call; a second pause or another length fails.
  EXPECT_EQ(g_pauses, std::vector<int>{1000});
  for (int id : {0, 5, 11, 12}) EXPECT_NE(driverDrvList[id], nullptr) << id;
  for (const Identity& c : kCreated) {
    if (c.id == 0 || c.id == 5 || c.id == 11 || c.id == 12) continue;
    EXPECT_EQ(driverDrvList[c.id], nullptr) << c.name;
  }
  // The named references of the deleted drivers go with them.
  EXPECT_EQ(batteryDrv, nullptr);
  EXPECT_EQ(rearCamDrv, nullptr);
  EXPECT_EQ(gsensorDrv, nullptr);
  EXPECT_EQ(sdcardDrv, nullptr);
  EXPECT_EQ(speakerDrv, nullptr);
  EXPECT_NE(audioDrv, nullptr);
  EXPECT_NE(ledDrv, nullptr);
  EXPECT_NE(watchdogDrv, nullptr);
  EXPECT_NE(lcdDrv, nullptr);
  // What the inter-process thread and the status timer ask now answers safely.
  EXPECT_EQ(DeviceDrvRearsConnect(), 0);
  EXPECT_EQ(DeviceDrvAccStatus(), 0);
}

// The card driver is held in the list and in sdcardDrv, and both must point at the new object, or
// one group of callers would keep using the deleted one. Only the first and last trace calls are
// pinned: rear power at the start, the new driver's enable at the end.
TEST_F(DeviceDrvTest, RestartReplacesTheCardDriverInBothPlaces) {
  Init();
  CDriverBase* old = driverDrvList[7];
  DrvTraceTake();
  DeviceDrvRestart();
  ASSERT_NE(driverDrvList[7], nullptr);
  EXPECT_EQ(driverDrvList[7], static_cast<CDriverBase*>(sdcardDrv));
  EXPECT_EQ(sdcardDrv->IsEnable(), 1);
  Calls calls = DrvTraceTake();
  EXPECT_EQ(calls.front(), "CRearCam::Power(true)");
  EXPECT_EQ(calls.back(), "Enable(SDcard Driver)");
  (void)old;
}

TEST_F(DeviceDrvTest, WaitsEndOnReadinessOrAfterTenSeconds) {
  DeviceDrvSetPauseForTest(StepPause);
  Clock_TestStart(1000000, 5000);
  struct Case {
    int readyAtMs;  // -1 never
    int64_t wallStepMs;  // once, after the first poll
    int result;
    int64_t minMs, maxMs;  // wall time the wait took
  };
  // With a poll every 100 ms, readiness at 350 is first seen at 400, inside 350 to 450. In the
  // last row the wall clock goes back 5000 ms at the 100 ms poll, so it reaches start + 10000 only
  // once 15000 ms have really elapsed.
  const Case cases[] = {
      {0, 0, 1, 0, 0},
      {350, 0, 1, 350, 450},
      {-1, 0, 0, 10000, 10000},
      {-1, -5000, 0, 15000, 15100},  // a clock set back prolongs the wait
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readyAtMs);
    int64_t start = 0;
    struct timeval tv;
    Clock_GetTimeVal(&tv);
    start = tv.tv_sec * 1000LL + tv.tv_usec / 1000;
    int64_t mono0 = Clock_GetSystemElapseMSEC();
    bool stepped = false;
    StdoutCapture out;
    int r = DeviceDrvWaitReady("Battery", [&] {
      int64_t at = Clock_GetSystemElapseMSEC() - mono0;
      // Skips the first poll, where no time has passed, and fires once; repeated steps back would
      // keep the wait from ever timing out.
      if (!stepped && at > 0 && c.wallStepMs) {
        stepped = true;
        Clock_TestStepWallMs(c.wallStepMs);
      }
      return c.readyAtMs >= 0 && at >= c.readyAtMs ? 1 : 0;
    });
    std::string text = out.Take();
    EXPECT_EQ(r, c.result);
    // Measured on the elapsed clock, which the wall step does not move. Measured on the wall
    // clock, the last case would look like an ordinary wait of 10000 ms.
    int64_t took = Clock_GetSystemElapseMSEC() - mono0;
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    // The time-out text must appear exactly when the result is 0, while the Complete line is
    // printed in both cases and carries the result.
    EXPECT_EQ(text.find("[Battery] Wait Ready...time out.") != std::string::npos, c.result == 0);
    EXPECT_NE(text.find("[Battery] Wait Ready Complete(" + std::to_string(c.result) + ").\n"), std::string::npos);
    (void)start;
  }
}

TEST_F(DeviceDrvTest, TemperatureWaitGivesZeroAtTenDegreesOrLess) {
  // The wait polls in real time: the driver reads eleven times 20 ms apart.
  DeviceDrvSetPauseForTest(nullptr);
  // The file holds thousandths of a degree: 25000 gives 25 and 11000 gives 11, but 10000 is
  // exactly 10 degrees and already gives 0.
  const struct {
    const char* milli;
    int result;
  } cases[] = {{"25000", 25}, {"10000", 0}, {"-5000", 0}, {"11000", 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.milli);
    // Written before Init, because the new temperature driver begins reading as soon as it runs.
    // Each Init replaces the previous drivers, so every case waits for a first reading of its own.
    board_.WriteFile("/sys/devices/virtual/thermal/thermal_zone0/temp", std::string(c.milli) + "\n");
    Init();
    StdoutCapture out;
    EXPECT_EQ(DeviceDrvTempWaitInit(), c.result);
    // Complete(1) shows that the driver did become ready, so a result of 0 here comes from the
    // temperature and not from a time-out.
    EXPECT_NE(out.Take().find("[Temp] Wait Ready Complete(1). temp:"), std::string::npos);
  }
}

// Runs once with the external watchdog's enable file and once without. With the file, 0 is written
// to it and a 2000 ms pause follows before the reboot; without it, the reboot command runs with no
// write and no pause.
TEST_F(DeviceDrvTest, RebootStopsTheExternalWatchdogThenReboots) {
  for (bool file : {true, false}) {
    SCOPED_TRACE(file);
    g_pauses.clear();
    const std::string enable = "/sys/devices/platform/ext-watchdog/enable";
    if (file) {
      board_.WriteFile(enable, "1\n");
    } else if (board_.Exists(enable)) {
      unlink(board_.Host(enable).c_str());
    }
    // The board keeps its calls across both rounds, so the count is compared with the one taken
    // here and not with a fixed number.
    size_t before = board_.Calls("reboot").size();
    StdoutCapture out;
    EXPECT_EQ(DeviceDrvSystemReboot(0), 1);
    std::string text = out.Take();
    std::vector<sim::Call> reboots = board_.Calls("reboot");
    ASSERT_EQ(reboots.size(), before + 1);
    EXPECT_EQ(reboots.back().argv, (std::vector<std::string>{"reboot", "-nf"}));
    EXPECT_EQ(text.find("[System Reboot] " + enable + " > 0") != std::string::npos, file);
    EXPECT_NE(text.find("[System Reboot] reboot -nf"), std::string::npos);
    if (file) {
      EXPECT_EQ(board_.ReadFile(enable), "0");
      EXPECT_EQ(g_pauses, std::vector<int>{2000});
    } else {
      EXPECT_TRUE(g_pauses.empty());
    }
  }
  board_.WriteFile("/sys/devices/platform/ext-watchdog/force", "0\n");
  EXPECT_EQ(DeviceDrvRunExtWDG(), 1);
  EXPECT_EQ(board_.ReadFile("/sys/devices/platform/ext-watchdog/force"), "2000");
}

// Init is left out on purpose of the test: every manager call must cope with null references. The
// waits and queries give 0, yet DeviceDrvWatchdogOff still gives 1, and the empty trace at the end
// proves that no driver was created on the way.
TEST_F(DeviceDrvTest, WithoutDriversNothingIsCalled) {
  // The process frame's shut-down may run before DeviceDrvInit.
  StdoutCapture out;
  DeviceDrvDestroy();
  DeviceDrvStopWithRecord();
  DeviceDrvStartWithRecord(0, 1);
  DeviceDrvDestroyForFirmwareUpgrade();
  EXPECT_EQ(DeviceDrvRearsConnect(), 0);
  EXPECT_EQ(DeviceDrvAccStatus(), 0);
  EXPECT_EQ(DeviceDrvBatteryWaitInit(), 0);
  EXPECT_EQ(DeviceDrvRearCamWaitInit(), 0);
  EXPECT_EQ(DeviceDrvTempWaitInit(), 0);
  EXPECT_EQ(DeviceDrvWatchdogOff(), 1);
  EXPECT_NE(out.Take().find("DeviceDrvStartWithRecord: the drivers do not exist"), std::string::npos);
  EXPECT_TRUE(DrvTraceTake().empty());
}

TEST(DeviceDrvHost, RebootIsRefusedWithoutABoardRoot) {
  // No board root: the runner refuses the command; nothing reaches the host.
  BoardSetRootForTest("");
  StdoutCapture out;
  // The result is 1 even though the command was refused, so the failure can be seen only in the
  // printed line.
  EXPECT_EQ(DeviceDrvSystemReboot(0), 1);
  EXPECT_NE(out.Take().find("DeviceDrvSystemReboot: reboot failed"), std::string::npos);
}

// As the first power call, DeviceDrvPowerOff creates the driver, which raises
// the hold line, and then drops it. The simulator reads a line's file when it
// gets to the write, so two writes in quick succession can both read as the
// last one: the raise is checked on its own, with the simulator given the time
// to see it.
TEST(DeviceDrvPower, PowerOffFirstRaisesThenDropsTheHoldLine) {
  sim::BoardOptions o;
  o.config.bootgrace_s = 60;
  sim::Board board(o);
  BoardSetRootForTest(board.root());
  size_t mark = 0;
  DrvTraceOn(true);
  EXPECT_EQ(DeviceDrvPowerOff(), 1);
  EXPECT_EQ(DrvTraceTake(), (std::vector<std::string>{"CPowerCtrl(18, PowerCtrl Driver)", "CPowerCtrl::TurnOff()"}));
  DrvTraceOn(false);
  EXPECT_TRUE(board.WaitEvent([](const sim::Event& e) { return e.IsLineWrite(228, 0); }, 10000, &mark));
  EXPECT_EQ(board.Line(228), 0);
  // The power-hold driver has no list entry and this test has no fixture to clean up, so it is
  // deleted by hand. The reference is cleared too, as the next power call would otherwise use the
  // deleted object.
  delete powerDrv;
  powerDrv = nullptr;

  // Created directly, so that the raise to 1 can be awaited before DeviceDrvPowerOff, which now
  // finds an existing driver, drops the line.
  powerDrv = new CPowerCtrl(DRIVER_ID_POWERCTRL, "PowerCtrl Driver");
  EXPECT_TRUE(board.WaitEvent([](const sim::Event& e) { return e.IsLineWrite(228, 1); }, 10000, &mark));
  EXPECT_EQ(DeviceDrvPowerOff(), 1);
  EXPECT_TRUE(board.WaitEvent([](const sim::Event& e) { return e.IsLineWrite(228, 0); }, 10000, &mark));
  delete powerDrv;
  powerDrv = nullptr;
  BoardSetRootForTest("");
}

}  // namespace
