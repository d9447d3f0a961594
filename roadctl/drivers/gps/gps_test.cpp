// The GPS driver's device side live against the simulator's receiver on its
// pseudo-terminal, in the test's own process: connection events and their
// posts, the clock post, the moving event, power and the park duty cycle
// (on the test clock), the UBX commands, the replay of gps.log and bad input.
#include "drivers/gps/gps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_testkit.h"
#include "drivers/base/live_board_test.h"
#include "board/board.h"
#include "camdb_file.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/qjutil_test_clock.h"
#include "sim/board.h"

namespace {

using ctltest::StdoutCapture;

constexpr char kPowerFile[] = "/sys/devices/platform/qj_gpspwr/mode";

class GpsLiveTest : public drvtest::LiveBoardTest {
 protected:
  GpsLiveTest() { Ctl("gps ttff 1"); }
  ~GpsLiveTest() override {
    gps_.reset();
    if (Clock_TestIsOn()) Clock_TestStop();
  }
  void Make(int level = 0) {
    setenv("BB_DEBUG_GPS", std::to_string(level).c_str(), 1);
    gps_ = std::make_unique<CGps>(3, "GPS Driver");
    unsetenv("BB_DEBUG_GPS");
    gps_->Enable();
  }
  // Collects the posts of type 100; true once id came count times in all
  // (within timeout_ms).
  bool WaitPost(int id, int count = 1, int timeout_ms = 20000) {
    return WaitFor([&] { return Count(id) >= count; }, timeout_ms);
  }
  void Drain() {
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100, 1) > 0) {
      posts_.push_back(m.id);
      bbMemFree(m.payload);
    }
  }
  int Count(int id) {
    Drain();
    int n = 0;
    for (int p : posts_) n += p == id;
    return n;
  }
  static bool WaitFor(const std::function<bool()>& cond, int timeout_ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // A new course from the receiver, once the driver has taken it: every
  // read before it has been handled.
  void Course(double lat, double lon, int kmh, int course, const char* dims = "3d") {
    Ctl("gps fix " + std::to_string(lat) + " " + std::to_string(lon) + " " + std::to_string(kmh) + " " +
        std::to_string(course) + " " + dims);
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(gps_->GetGPSAngle() + 0.5f) == course; })) << course;
  }
  std::string GpsAnswer() { return board_.Execute("gps").data; }
  std::string PowerFile() {
    std::string t = HostFileText(board_.Host(kPowerFile));
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
  }

  std::unique_ptr<CGps> gps_;
  std::vector<int> posts_;
};

// Each driver loads the camera database anew (its Exit released the one
// before); the own lookup stays off whatever it is given.
TEST_F(GpsLiveTest, CameraDatabaseLoadsWithEachDriverAndTheOwnLookupStaysOff) {
  auto write = [&](uint32_t version, const char* country) {
    camdb::Database db;
    db.cameras.push_back(camdb::CameraOnRoad('T', 60, 37.5665, 126.978, 90));
    db.version = version;
    db.country = country;
    std::string error;
    ASSERT_EQ(1, camdb::WriteFile(kCyclopsDbPath, camdb::Encode(db), &error)) << error;
  };
  auto version = [&] {
    char v[kCyclopsVersionSize + 1] = {};
    gps_->CyclopsDBVersion(v);
    return std::string(v);
  };
  Make();
  EXPECT_EQ("", version()) << "no database yet";
  gps_.reset();
  write(41, "");
  Make();
  EXPECT_EQ("41", version());
  gps_.reset();
  write(42, "US");
  Make();
  EXPECT_EQ("42", version());

  StdoutCapture out;
  gps_->SetSpeedCamEnable(1);
  gps_->SetSpeedCamSetting(1, 2, 3);
  std::string text = out.Take();
  EXPECT_EQ(0, gps_->GetSpeedCamEnable());
  EXPECT_NE(std::string::npos, text.find("[SPEEDCAM] Enable Init:0, Set:1")) << text;
  EXPECT_NE(std::string::npos, text.find("[SPEEDCAM] RUN : 1, DISTANCE : 2, VOLUME : 3")) << text;
  char own[kSpeedCamVersionSize];
  memset(own, 'x', sizeof(own));
  gps_->SpeedCamDBVersion(own);
  EXPECT_EQ(std::string(kSpeedCamVersionSize, '\0'), std::string(own, sizeof(own)));
}

// Searching: the fourth read without a fix posts 240; the fix 243 once, the
// clock post 244 once per re-arm; four silent seconds 241 once, with the
// fix zeroed and the camera warnings reset.
TEST_F(GpsLiveTest, ConnectReceiveSyncAndLoss) {
  Ctl("gps fix 37.5665 126.978 40 90");
  Make();
  ASSERT_TRUE(WaitPost(240));
  ASSERT_TRUE(WaitPost(243));
  ASSERT_TRUE(WaitPost(244));
  EXPECT_EQ(2, gps_->GpsStatus());
  float lat = 0, lon = 0;
  gps_->GetGPSInfoFloatWGS84(&lat, &lon);
  EXPECT_NEAR(37.5665, lat, 0.0001);
  EXPECT_NEAR(126.978, lon, 0.0001);
  EXPECT_EQ(1, Count(240));
  EXPECT_EQ(1, Count(243));
  EXPECT_EQ(1, Count(244));
  Course(37.5665, 126.978, 40, 91);
  EXPECT_EQ(1, Count(244)) << "once per re-arm";
  gps_->GPSTimeSyncClear();
  ASSERT_TRUE(WaitPost(244, 2));
  EXPECT_EQ(2, Count(244));

  auto off = std::chrono::steady_clock::now();
  Ctl("gps off");
  ASSERT_TRUE(WaitPost(241));
  EXPECT_GE(std::chrono::steady_clock::now() - off, std::chrono::seconds(3)) << "three silent seconds post nothing";
  EXPECT_EQ(0, gps_->GpsStatus());
  EXPECT_EQ(0, gps_->GetGPSRMCInfo()->hour | gps_->GetGPSRMCInfo()->day);
  EXPECT_EQ(0.0f, gps_->GetGPSRMCInfo()->latDeg);
  EXPECT_EQ(1, gps_->CyclopsResetCount());
  // Sentences again: connected, then receiving.
  Ctl("gps fix 37.5665 126.978 40 92");
  ASSERT_TRUE(WaitPost(243, 2));
  EXPECT_EQ(1, Count(241));
}

// A 2D fix is received but never sets the clock; without a date the clock
// post is refused on every read until a date comes.
TEST_F(GpsLiveTest, ClockPostNeedsA3dFixAndADate) {
  Ctl("gps fix 37.5665 126.978 10 10 2d");
  Make();
  ASSERT_TRUE(WaitPost(243));
  Course(37.5665, 126.978, 10, 11, "2d");
  Course(37.5665, 126.978, 10, 12, "2d");
  EXPECT_EQ(0, Count(244));

  StdoutCapture out;
  Ctl("gps option nodate");
  Course(37.5665, 126.978, 10, 13);
  const std::string refused = "GPS Time is invalid. Time Sync is cancel.";
  auto refusals = [&] {
    std::string log = out.Peek();
    size_t n = 0;
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++n;
    return n;
  };
  // Every read of two dateless seconds, the RMC of the second one too.
  EXPECT_TRUE(WaitFor([&] { return refusals() >= 5; })) << out.Peek();
  EXPECT_EQ(0, Count(244));
  Ctl("gps option nodate off");
  ASSERT_TRUE(WaitPost(244));
  std::string log = out.Take();
  EXPECT_NE(std::string::npos, log.find("GPS Time Sync. NMEA:$GPRMC,")) << log;
}

// Armed, 30 km/h or more for 10 s (the test clock) posts 245 once; a dip
// below 30 starts the count again.
TEST_F(GpsLiveTest, MovingEventAfterTenSecondsAtThirty) {
  Clock_TestStart(1700000000000LL, 100000);
  Ctl("gps fix 37.5665 126.978 40 10");
  Make();
  ASSERT_TRUE(WaitPost(243));
  gps_->GpsActivateEnable(1);
  Course(37.5665, 126.978, 40, 20);
  Clock_TestAdvanceMs(6000);
  Course(37.5665, 126.978, 20, 30);  // the dip
  Course(37.5665, 126.978, 40, 40);  // the count starts here
  Clock_TestAdvanceMs(6000);
  Course(37.5665, 126.978, 40, 50);
  EXPECT_EQ(0, Count(245)) << "the dip restarted the count";
  Clock_TestAdvanceMs(5000);
  ASSERT_TRUE(WaitPost(245));
  Clock_TestAdvanceMs(20000);
  Course(37.5665, 126.978, 40, 60);
  EXPECT_EQ(1, Count(245)) << "one-shot";
}

// Power: the supply line and the rail file per call; logical off posts 242
// once; park runs 600 s on, 3000 s off on the monotonic clock; the
// always-on option keeps the receiver logically on.
TEST_F(GpsLiveTest, PowerTableAndParkDutyCycle) {
  Clock_TestStart(1700000000000LL, 100000);
  Make();
  ASSERT_TRUE(WaitPost(240));
  struct Case {
    int on, mode;
    int line;
    const char* file;
    int logical, parkOn;
  } cases[] = {{1, 1, 1, "1", 1, 1}, {1, 2, 1, "1", 1, 1}, {0, 3, 1, "1", 0, 1}, {0, 0, 0, "0", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + "," + std::to_string(c.mode));
    gps_->Power(c.on, c.mode, 0);
    EXPECT_TRUE(WaitFor([&] { return board_.Line(226) == c.line && PowerFile() == c.file; }))
        << board_.Line(226) << " " << PowerFile();
    EXPECT_EQ(c.logical, gps_->GetGPSPowerOn());
    int parkOn = -1;
    EXPECT_EQ(c.mode, gps_->GetGPSPowerMode(&parkOn));
    EXPECT_EQ(c.parkOn, parkOn);
  }
  ASSERT_TRUE(WaitPost(242));
  EXPECT_EQ(0, gps_->GpsStatus());

  StdoutCapture out;
  gps_->Power(0, 3, 0);
  ASSERT_TRUE(WaitFor([&] { return board_.Line(226) == 1; }));
  Clock_TestAdvanceMs(599000);
  Clock_TestAdvanceMs(1000);
  ASSERT_TRUE(WaitFor([&] { return board_.Line(226) == 0 && PowerFile() == "0"; })) << "600 s on";
  Clock_TestAdvanceMs(3000000);
  ASSERT_TRUE(WaitFor([&] { return board_.Line(226) == 1; })) << "3000 s off";
  // A monotonic time below the start only restarts the interval.
  Clock_TestAdvanceMs(-50000);
  ASSERT_TRUE(ctltest::WaitForText(out, "GPS_POWER_MODE_PARK ON time is rollover"));
  EXPECT_EQ(1, board_.Line(226));
  EXPECT_EQ(1, Count(242)) << "nothing parsed in park";
  EXPECT_EQ(0, gps_->GpsStatus());

  gps_->SetGPSAlwaysPowerOn(1);
  gps_->Power(0, 3, 0);
  EXPECT_EQ(1, gps_->GetGPSAlwaysPowerOn());
  EXPECT_EQ(1, gps_->GetGPSPowerOn()) << "always on";
  EXPECT_TRUE(WaitPost(240, 2)) << "sentences parsed again";
}

// UBX: CFG-NMEA's 28 bytes once per power-on once connected; CFG-RST's 12
// bytes on a cold start request while connected, refused while not.
TEST_F(GpsLiveTest, UbxCommands) {
  Make();
  ASSERT_TRUE(WaitPost(240));
  const char* nmea = "b5 62 06 17 14 00 00 40 00 02 00 00 00 00 01 00 00 01 00 00 00 00 00 00 00 00 75 50";
  ASSERT_TRUE(board_.WaitEvent([&](const sim::Event& e) { return e.Str("msg") == "CFG-NMEA"; }, 10000));
  EXPECT_TRUE(board_.WaitEvent([&](const sim::Event& e) { return e.Str("hex") == nmea; }, 1));
  EXPECT_NE(std::string::npos, GpsAnswer().find("\"CFG-NMEA\":1")) << GpsAnswer();
  gps_->Power(1, 2, 0);  // already on: no second one
  gps_->Power(0, 0, 0);
  ASSERT_TRUE(WaitPost(242));
  gps_->Power(1, 2, 0);
  ASSERT_TRUE(WaitFor([&] { return GpsAnswer().find("\"CFG-NMEA\":2") != std::string::npos; })) << GpsAnswer();

  ASSERT_TRUE(WaitFor([&] { return gps_->GpsStatus() >= 1; }));
  gps_->SetColdStart();
  ASSERT_TRUE(WaitFor([&] { return GpsAnswer().find("\"CFG-RST\":1") != std::string::npos; })) << GpsAnswer();
  EXPECT_TRUE(board_.WaitEvent(
      [&](const sim::Event& e) { return e.Str("msg") == "CFG-RST" && e.Str("hex") == "b5 62 06 04 04 00 ff 87 02 00 96 f9"; },
      1000));
  EXPECT_NE(std::string::npos, GpsAnswer().find("\"state\":\"searching\"")) << "a cold start searches";

  StdoutCapture out;
  Ctl("gps off");
  ASSERT_TRUE(WaitPost(241));
  gps_->SetColdStart();
  EXPECT_TRUE(ctltest::WaitForText(out, "Cold Start CMD Error. GPS is not connected"));
  EXPECT_NE(std::string::npos, GpsAnswer().find("\"CFG-RST\":1"));
}

// The replay of gps.log: the live thread disabled, the fix forced without a
// GSA, the file read again at its end, a second open ignored, the close joins.
TEST_F(GpsLiveTest, ReplayOfTheRecordedFile) {
  Ctl("gps fix 10.5 20.5 40 90");
  Make();
  StdoutCapture out;
  EXPECT_EQ(1, gps_->OpenGpsSimulationLog()) << "no file: the live thread goes on";
  EXPECT_EQ(0, gps_->IsGpsSimulation());
  EXPECT_EQ(1, gps_->IsEnable());
  ASSERT_TRUE(WaitPost(243));

  ASSERT_EQ(1, BoardMkdirs("/mnt/mmc/.CONFIG"));
  std::string log = "\n$GPRMC,101500.00,A,3733.99000,N,12658.68000,E,21.60,45.0,010324,,,A*69\r\nx\n";
  ASSERT_EQ(1, HostWriteWhole(board_.Host("/mnt/mmc/.CONFIG/gps.log"), log, O_WRONLY | O_CREAT | O_TRUNC, 0644));
  EXPECT_EQ(1, gps_->OpenGpsSimulationLog());
  EXPECT_EQ(1, gps_->OpenGpsSimulationLog()) << "a second open while it runs does nothing";
  EXPECT_EQ(1, gps_->IsGpsSimulation());
  ASSERT_TRUE(WaitFor([&] { return gps_->IsEnable() == 0; }));
  ASSERT_TRUE(WaitFor([&] {
    float lat = 0, lon = 0;
    gps_->GetGPSInfoFloatWGS84(&lat, &lon);
    return lat > 37.5 && lat < 37.6;
  }));
  EXPECT_EQ(2, gps_->GpsStatus());
  ASSERT_TRUE(ctltest::WaitForText(out, "Re-Open. Simulation Start.", 10000));
  std::string text = out.Peek();
  EXPECT_NE(std::string::npos, text.find("Run Simulation Mode"));
  EXPECT_NE(std::string::npos, text.find("simulation thread - already running"));
  // The live line is drained, never parsed.
  Ctl("gps fix 10.5 20.5 40 95");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NEAR(45.0, gps_->GetGPSAngle(), 0.01);
  EXPECT_EQ(1, gps_->CloseGpsSimulationLog());
  EXPECT_EQ(0, gps_->IsGpsSimulation());
  EXPECT_NE(std::string::npos, out.Take().find("simulation thread - destroy"));
}

// Garbage keeps the receiver connected; one write of a whole second hands the
// driver only its RMC, so no fix is ever taken; without a port the receiver
// counts as silent.
TEST_F(GpsLiveTest, BadInputKeepsTheDriverRunning) {
  Ctl("gps fix 37.5665 126.978 40 90");
  Ctl("gps option badsum 100");
  {
    StdoutCapture out;
    Make();
    ASSERT_TRUE(WaitPost(240));
    ASSERT_TRUE(WaitFor([&] { return gps_->RejectTotal() >= 20; }));
    EXPECT_EQ(1, gps_->GpsStatus());
    EXPECT_NE(std::string::npos, out.Take().find("NMEA rejected (bad checksum)"));
  }
  Ctl("gps option badsum 0");
  Ctl("gps option burst");
  int rejects = gps_->RejectTotal();
  ASSERT_TRUE(WaitFor([&] { return gps_->LastHandled() == CGps::kRmc; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(1, gps_->GpsStatus()) << "the GSA of each burst is lost";
  EXPECT_EQ(0, Count(243));
  EXPECT_EQ(rejects, gps_->RejectTotal());
  gps_.reset();

  unlink(board_.Host("/dev/ttyS4").c_str());
  StdoutCapture out;
  Make();
  EXPECT_TRUE(ctltest::WaitForText(out, "device open failed. (/dev/ttyS4)"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(0, gps_->GpsStatus());
  EXPECT_EQ(0, Count(243));
}

}  // namespace
