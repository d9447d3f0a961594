// The monitor's link states and the controller's commands, one pass at a
// time against the fake seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "roadlink/wifi_config.h"
#include "roadlink/wifi_link.h"
#include "wifi_fake_seam.h"
#include "wifi_test_support.h"

namespace {

using wifitest::FakeSeam;
using wifitest::StdoutCapture;
using wifitest::TempBoard;

// Runs the Wi-Fi monitor one WifiMonitorPass() at a time against FakeSeam, which supplies the
// dongle, address, network name and command results and records messages, power changes, commands
// and sleeps. The fixture's monitor_ holds the pacing and the pause flag, while the link state
// lives outside it and is reached through WifiLinkNow(). Tests set up the world and the link
// first, then run passes, then compare what the seam recorded. Queued commands are taken by the
// same passes that step the link.
constexpr int kInsert = IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_INSERT;
constexpr int kRemove = IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_REMOVE;
constexpr int kSuccess = IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_SUCCESS;
constexpr int kFail = IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_FAIL;
constexpr char kRunningName[] = "MYAP_TZ84_a1b2c3";

class WifiMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces any BB_DEBUG_WIFI value inherited from the environment, so the log text the tests
    // look for does not depend on it.
    wifitest::SetWifiLevel("0");
    WifiConfigClear();
    wifitest::WriteBoardFile(kWifiFactoryConfigPath,
                             "AP DRIVER=/mnt/blackbox/bin/modules/wlan_ap.ko\nAPIP=192.168.1.1\n"
                             "SSID=MYAP##_##MODEL_NAME\nWPAPSK=1234567890\n");
    // The factory file has to be written before this read. A fatal failure here keeps the test
    // body from running.
    ASSERT_EQ(1, wifi_get_config());
    // The last three octets, a1:b2:c3, are the ending of kRunningName, the name the rows treat as
    // verified.
    seam_.files["/sys/class/net/ra0/address"] = "02:1a:2b:a1:b2:c3\n";
  }
  void World(bool dongle, bool address, const std::string& running_name) {
    if (dongle) seam_.Dongle();
    else seam_.NoDongle();
    if (address) seam_.addresses["ra0"] = "192.168.1.1";
    else seam_.addresses.erase("ra0");
    seam_.iwgetid = {running_name};
  }
  int Pass() { return WifiMonitorPass(&monitor_); }

  // Built before SetUp runs, so the files written there land in the temporary root. Declared
  // first, it is destroyed last, after the seam and the monitor.
  TempBoard board_;
  FakeSeam seam_;
  WifiMonitor monitor_;
};

TEST_F(WifiMonitorTest, EachLinkStateOnePass) {
  struct Row {
    const char* what;
    int state, verified;
    bool running, dongle, address;
    const char* running_name;
    int control_ap_status, factor;
    // Expected results start here; the fields above are what the pass is given.
    int next_state;
    std::vector<int> sent;
    std::vector<int> power;
    // In every row the sleep is the factor left by the pass times 1000 ms: a link that stays up at
    // factor 1 moves to 3 and sleeps 3000, a lost one drops from 3 to 1 and sleeps 1000.
    int slept, next_factor;
  };
  // CONNECT_FAIL is sent once per loss of verification: "5 all lost" has both a wrong name and a
  // missing dongle, yet expects one. In "5 lost, check back" the name check comes first, so
  // success is sent before the loss sends fail and remove.
  const Row rows[] = {
      {"0 dongle found", 0, 0, false, true, false, "", 0, 1, 1, {kInsert}, {}, 1000, 1},
      {"0 no dongle", 0, 0, false, false, false, "", 0, 1, 0, {}, {}, 1000, 1},
      {"0 at factor 3", 0, 0, false, false, false, "", 0, 3, 0, {}, {}, 3000, 3},
      {"1 started", 1, 0, false, true, true, "", 0, 1, 3, {}, {}, 1000, 1},
      {"1 start failed", 1, 0, false, true, true, "", 1, 3, 0, {kRemove}, {0}, 1000, 1},
      {"3 address, verified", 3, 0, true, true, true, kRunningName, 0, 1, 5, {kSuccess}, {}, 1000, 1},
      {"3 address, other name", 3, 0, true, true, true, "OTHER", 0, 1, 5, {kFail}, {}, 1000, 1},
      {"3 no address", 3, 0, true, true, false, kRunningName, 0, 3, 0, {kRemove}, {0}, 1000, 1},
      {"2 acts as 3", 2, 0, true, true, true, kRunningName, 0, 1, 5, {kSuccess}, {}, 1000, 1},
      {"5 up, unchanged", 5, 1, true, true, true, kRunningName, 0, 1, 5, {}, {}, 3000, 3},
      {"5 up, check lost", 5, 1, true, true, true, "OTHER", 0, 3, 5, {kFail}, {}, 3000, 3},
      {"5 up, check back", 5, 0, true, true, true, kRunningName, 0, 3, 5, {kSuccess}, {}, 3000, 3},
      {"5 dongle lost", 5, 1, true, false, true, kRunningName, 0, 3, 0, {kFail, kRemove}, {0}, 1000, 1},
      {"5 address lost", 5, 1, true, true, false, kRunningName, 0, 3, 0, {kFail, kRemove}, {0}, 1000, 1},
      {"5 all lost", 5, 1, true, false, false, "OTHER", 0, 3, 0, {kFail, kRemove}, {0}, 1000, 1},
      {"5 lost, check back", 5, 0, true, false, true, kRunningName, 0, 3, 0, {kSuccess, kFail, kRemove}, {0}, 1000,
       1},
      {"7 acts as 5", 7, 1, true, true, true, kRunningName, 0, 1, 7, {}, {}, 3000, 3},
  };
  for (const Row& r : rows) {
    WifiLinkReset();
    seam_.Clear();
    World(r.dongle, r.address, r.running_name);
    seam_.statuses["control_ap"] = r.control_ap_status;
    // A reference to the live link, so the row's values reach the pass and the checks below read
    // what it left.
    WifiLink& link = WifiLinkNow();
    link.state = r.state;
    link.verified = r.verified;
    link.ap_running = r.running;
    monitor_ = WifiMonitor();
    monitor_.factor = r.factor;
    // A new monitor prints the status line on its first pass; starting the count at 1 avoids that.
    monitor_.pass = 1;  // no status line
    StdoutCapture out;
    EXPECT_EQ(r.slept, Pass()) << r.what;
    // Puts standard output back, so failure messages from the checks below are not swallowed by
    // the capture.
    out.Take();
    EXPECT_EQ(r.next_state, link.state) << r.what;
    EXPECT_EQ(r.sent, seam_.SentIds()) << r.what;
    for (const IPC_MESSAGE& m : seam_.sent) EXPECT_EQ(0, m.size) << r.what;
    EXPECT_EQ(r.power, seam_.power) << r.what;
    // Stops here when nothing slept, because back() on an empty list is undefined.
    ASSERT_FALSE(seam_.sleeps.empty()) << r.what;
    EXPECT_EQ(r.slept, seam_.sleeps.back()) << r.what;
    EXPECT_EQ(r.next_factor, monitor_.factor) << r.what;
    // Falling back to 0 must also clear the flags, or the next bring-up would start with stale
    // ones.
    if (r.next_state == 0 && r.state != 0) {
      EXPECT_EQ(0, link.verified) << r.what;
      EXPECT_EQ(0, link.ap_running) << r.what;
    }
  }
}

TEST_F(WifiMonitorTest, BringUpAndTheStatusLineEveryFifthPass) {
  World(true, true, kRunningName);
  StdoutCapture out;
  // The passes go 0 to 1 with the insert message, 1 to 3, then 3 to 5 with success; the last three
  // stay in 5. The status line comes on the first and sixth pass.
  for (int i = 0; i < 6; ++i) Pass();
  std::string log = out.Take();
  EXPECT_EQ((std::vector<int>{kInsert, kSuccess}), seam_.SentIds());
  EXPECT_EQ(5, WifiLinkNow().state);
  EXPECT_NE(std::string::npos, log.find("POWER:0\n")) << log;
  EXPECT_NE(std::string::npos, log.find("IP:192.168.1.1, ID:MYAP_TZ84_a1b2c3\n")) << log;
  // First and last match coincide, so POWER is printed once; the sixth pass prints the address and
  // name instead.
  EXPECT_EQ(log.find("POWER:"), log.rfind("POWER:")) << log;

  seam_.NoDongle();  // no dongle: the status line tells the power
  WifiLinkReset();
  monitor_ = WifiMonitor();
  // The earlier Take() has already restored standard output, so this capture saves the real
  // descriptor.
  StdoutCapture out2;
  for (int i = 0; i < 6; ++i) Pass();
  log = out2.Take();
  size_t first = log.find("POWER:0\n");
  ASSERT_NE(std::string::npos, first) << log;
  EXPECT_NE(first, log.rfind("POWER:0\n")) << log;
}

TEST_F(WifiMonitorTest, StartAndStopCommands) {
  WifiLink& link = WifiLinkNow();
  World(true, true, kRunningName);
  link.state = 5;
  link.ap_running = 1;
  // Starts away from 1, so the reset done by the start command is visible.
  monitor_.factor = 3;
  // Start and stop in one go: both taken without a sleep between.
  seam_.Push(IPC_MSG_ID_ROADLINK_CONNECT_START);
  seam_.Push(IPC_MSG_ID_ROADLINK_CONNECT_STOP);
  StdoutCapture out;
  // A return of 0 means a command was taken and the pass did not sleep.
  EXPECT_EQ(0, Pass());
  EXPECT_EQ(0, link.state);
  EXPECT_FALSE(monitor_.paused);
  EXPECT_EQ(1, monitor_.factor);
  EXPECT_EQ(0, Pass());
  EXPECT_TRUE(seam_.sleeps.empty());
  std::string log = out.Take();
  EXPECT_NE(std::string::npos, log.find("roadlink ipc msg : IPC_MSG_ID_ROADLINK_CONNECT_START\n")) << log;
  EXPECT_NE(std::string::npos, log.find("roadlink ipc msg : IPC_MSG_ID_ROADLINK_CONNECT_STOP\n")) << log;
  EXPECT_EQ((std::vector<int>{1, 0}), seam_.power);
  // Start only switches the power and resets the state; the single command comes from stop, which
  // still finds the access point marked as running.
  EXPECT_EQ(std::vector<std::string>{"control_ap stop"}, seam_.calls);
  EXPECT_TRUE(monitor_.paused);
  EXPECT_EQ(0, link.state);

  // Paused: the queue is still read every second, the link left alone.
  EXPECT_EQ(1000, Pass());
  EXPECT_EQ(std::vector<std::string>{"control_ap stop"}, seam_.calls);
  // A stop with nothing running runs nothing.
  seam_.Push(IPC_MSG_ID_ROADLINK_CONNECT_STOP);
  StdoutCapture out2;
  Pass();
  EXPECT_NE(std::string::npos, out2.Take().find("ap is not run\n"));
  EXPECT_EQ(1u, seam_.calls.size());
  // Start resumes.
  seam_.Push(IPC_MSG_ID_ROADLINK_CONNECT_START);
  Pass();
  EXPECT_FALSE(monitor_.paused);
  EXPECT_EQ(1, seam_.power.back());
  EXPECT_TRUE(seam_.sent.empty());
}

TEST_F(WifiMonitorTest, NewCredentialsAreSavedAndAnnounced) {
  // Saving new credentials must not resume a paused monitor, which is checked after each case.
  monitor_.paused = true;
  struct Case {
    const char* ssid;
    const char* password;
    bool saved;
  };
  // "short" has five characters, below the eight a WPA passphrase needs.
  const Case cases[] = {{"car", "password1", true}, {"car", "short", false}};
  for (const Case& c : cases) {
    seam_.Clear();
    NETDEVICE_NETCONFIG config = {};
    snprintf(config.ssid, sizeof config.ssid, "%s", c.ssid);
    snprintf(config.password, sizeof config.password, "%s", c.password);
    seam_.Push(IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG, &config, sizeof config);
    StdoutCapture out;
    EXPECT_EQ(0, Pass());
    std::string log = out.Take();
    EXPECT_NE(std::string::npos, log.find("IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG ssid:car\n")) << log;
    // The log names the network but must not show the password, whether it is saved or refused.
    EXPECT_EQ(std::string::npos, log.find(c.password)) << log;
    EXPECT_EQ(c.saved ? std::vector<int>{IPC_MSG_ID_ROADCTL_NETWORK_WIFI_CONFIG_UPDATE} : std::vector<int>{},
              seam_.SentIds())
        << c.password;
    EXPECT_TRUE(monitor_.paused);
  }
  // The refused case ran last, so finding password1 here also shows that it left the file alone.
  // The SSID "car" is stored with the MYAP_ prefix.
  std::string saved = wifitest::ReadBoardFile(kWifiUserConfigPath);
  EXPECT_NE(std::string::npos, saved.find("SSID=\"MYAP_car\"")) << saved;
  EXPECT_NE(std::string::npos, saved.find("password1")) << saved;
}

TEST_F(WifiMonitorTest, ExitEndsTheMonitorAndUnknownIdsAreDropped) {
  World(true, true, kRunningName);
  seam_.Push(9100);
  // Queued before the call, because wifi_monitor() loops until it is told to stop. The unknown id
  // ahead of it must not end the loop.
  seam_.Push(IPC_MSG_ID_ROADLINK_EXIT);
  StdoutCapture out;
  EXPECT_EQ(1, wifi_monitor());
  std::string log = out.Take();
  EXPECT_EQ(0, WifiLinkNow().state);
  EXPECT_TRUE(seam_.calls.empty());
  EXPECT_TRUE(seam_.power.empty());
  // The dongle is present, so a link step would have sent the insert message; none ran before the
  // exit.
  EXPECT_TRUE(seam_.sent.empty());
  EXPECT_TRUE(seam_.sleeps.empty());
  // One contiguous match, which fixes the order and allows no other line in between.
  EXPECT_NE(std::string::npos,
            log.find("start monitor\n[WIFI] roadlink ipc msg : unknown id 9100 dropped\n"
                     "[WIFI] roadlink ipc msg : IPC_MSG_ID_ROADLINK_EXIT\n[WIFI] exit monitor\n[WIFI] end monitor\n"))
      << log;
}

}  // namespace
