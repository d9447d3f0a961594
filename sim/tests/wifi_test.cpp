// The Wi-Fi dongle on line 195 and its tools, run through the board runner
// as a board program runs them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>

#include "board/board_command.h"
#include "board/board_net.h"
#include "board/host_file.h"
#include "sim/standin.h"
#include "sim_fixture.h"

namespace {

constexpr char kUsb[] = "/sys/kernel/debug/usb/devices";
constexpr char kCfg[] = "/mnt/blackbox/bin/modules/cfg80211.ko";
constexpr char kAp[] = "/mnt/blackbox/bin/modules/wlan_ap.ko";

struct Ran {
  int status;
  std::string out;
};

// A board path argument for the arguments that start with "/".
Ran Tool(const std::string& name, const std::vector<std::string>& args) {
  BoardCommand c(name);
  for (const std::string& a : args) {
    // An empty argument is passed on as a plain one, which the access point case with an empty
    // name relies on.
    if (!a.empty() && a[0] == '/') c.Path(a);
    else c.Arg(a);
  }
  Ran r{-1, ""};
  BoardResult res;
  // Capture's own result is dropped, because callers compare the exit status and many of them
  // expect a failure.
  c.Capture(&r.out, 4096, &res);
  r.status = res.status;
  return r;
}

// Whether any regular file under dir holds text.
bool TreeHolds(const std::string& dir, const std::string& text) {
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened counts as not holding the text.
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link is neither walked nor read. That keeps the search
    // inside the tree and out of loops.
    if (lstat(path.c_str(), &st) != 0) continue;
    // The recursive call stands left of ||, so a subtree is searched even when a match was found
    // before.
    if (S_ISDIR(st.st_mode)) found = TreeHolds(path, text) || found;
    else if (S_ISREG(st.st_mode)) found = HostFileText(path).find(text) != std::string::npos || found;
  }
  closedir(d);
  return found;
}

class WifiTest : public simtest::SimBoardTest {
 protected:
  // Every test here begins with a running board and need not call Start itself.
  void SetUp() override { Start(); }
  // The board switches the dongle's supply; the dongle has seen it.
  void Line(int v) {
    // In the GPIO sysfs interface, writing "high" or "low" to direction makes the line an output
    // with that level in one step.
    ASSERT_EQ(1, BoardWriteText("/sys/class/gpio/gpio195/direction", v ? "high" : "low"));
    ASSERT_TRUE(Next([v](const sim::Event& e) { return e.Is("wifi", v ? "power on" : "power off"); }));
  }
  std::string Usb() { return HostFileText(b().root() + kUsb); }
  // Looks for the dongle's own text, because the list has a host controller entry even without it.
  bool Listed() { return Usb().find("WLAN") != std::string::npos; }
  void PowerUp() {
    // The delay is set before the supply comes on, so that it applies to this enumeration.
    ASSERT_TRUE(b().Execute("wifi enum 100"));
    Line(1);
    ASSERT_TRUE(Next([](const sim::Event& e) { return e.Is("wifi", "enumerate"); }));
  }
  void Up() {
    PowerUp();
    // The interface exists only while the dongle is listed and the module loaded, so ifconfig has
    // to come last.
    ASSERT_EQ(0, Tool("insmod", {kCfg}).status);
    ASSERT_EQ(0, Tool("insmod", {kAp}).status);
    ASSERT_EQ(0, Tool("ifconfig", {"ra0", "192.168.1.1", "netmask", "255.255.255.0", "up"}).status);
  }
  bool HasIf(const std::string& name) {
    struct stat st;
    return stat((b().root() + "/sys/class/net/" + name).c_str(), &st) == 0;
  }
};

TEST_F(WifiTest, ListFollowsPowerAndPlug) {
  EXPECT_FALSE(Listed());
  EXPECT_NE(std::string::npos, Usb().find("Host Controller"));
  ASSERT_TRUE(b().Execute("wifi enum 1500"));
  Line(1);
  // 300 ms after power-on still falls inside the delay set above, so the dongle must not be listed
  // yet.
  usleep(300000);
  EXPECT_FALSE(Listed()) << "listed before the enumeration delay";
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.Is("wifi", "enumerate"); }));
  EXPECT_TRUE(Listed());
  EXPECT_NE(std::string::npos, Usb().find("ProdID=8179"));
  Line(0);
  EXPECT_FALSE(Listed()) << "still listed with the supply off";
  // Powered up again, so that the unplug is tested with the supply on.
  PowerUp();
  ASSERT_TRUE(b().Execute("wifi unplug"));
  EXPECT_FALSE(Listed());
}

TEST_F(WifiTest, Products) {
  const struct {
    const char* product;
    const char* id;
  } cases[] = {{"8179", "ProdID=8179"}, {"902d", "ProdID=902d"}, {"none", "ProdID=0001"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(b().Execute(std::string("wifi product ") + c.product));
    PowerUp();
    std::string usb = Usb();
    EXPECT_NE(std::string::npos, usb.find(c.id)) << c.product;
    // "none" is still a listed device, with the id 0001, but must carry neither of the other two
    // ids.
    if (std::string(c.product) == "none") {
      EXPECT_EQ(std::string::npos, usb.find("ProdID=8179"));
      EXPECT_EQ(std::string::npos, usb.find("ProdID=902d"));
    }
    // With the supply off between cases, the next product comes in with an enumeration of its own.
    Line(0);
  }
}

TEST_F(WifiTest, InsmodTakesOnlyModulesOfTheRoot) {
  std::string root = b().root();
  // Each of these breaks one rule: a module outside the modules folder, a name without .ko, a
  // folder named like a module and a file outside the root.
  HostWriteWhole(root + "/mnt/mmc/x.ko", "x", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  HostWriteWhole(root + "/mnt/blackbox/bin/modules/notes.txt", "x", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  HostMakeFolders(root + "/mnt/blackbox/bin/modules/dir.ko", 0755);
  HostWriteWhole(root + "/../outside.ko", "x", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The link has the right folder and name, so only its target outside the root can get it
  // refused.
  ASSERT_EQ(0, symlink((root + "/../outside.ko").c_str(), (root + "/mnt/blackbox/bin/modules/link.ko").c_str()));
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/mnt/mmc/x.ko", 1},
      {"/mnt/blackbox/../../outside.ko", 1},
      {"/mnt/blackbox/bin/modules/link.ko", 1},
      {"/mnt/blackbox/bin/modules/notes.txt", 1},
      {"/mnt/blackbox/bin/modules/dir.ko", 1},
      {"/mnt/blackbox/bin/modules/missing.ko", 1},
      {kCfg, 0},
      {kCfg, 1},
  };
  // The cases run in order on one board: kCfg loads the first time with 0 and is refused the
  // second time with 1, being loaded already.
  for (const auto& c : cases) EXPECT_EQ(c.status, Tool("insmod", {c.path}).status) << c.path;
  // Lies beside the root, not in it, so the test removes it itself.
  unlink((root + "/../outside.ko").c_str());
  Ran again = Tool("insmod", {kAp});
  EXPECT_EQ(0, again.status);
  EXPECT_EQ(1, Tool("insmod", {}).status);
}

TEST_F(WifiTest, InterfaceOnlyWhileListedAndLoaded) {
  // The module alone is not enough; ra0 appears once the dongle is listed too.
  ASSERT_EQ(0, Tool("insmod", {kCfg}).status);
  EXPECT_FALSE(HasIf("ra0")) << "an interface without the dongle";
  PowerUp();
  EXPECT_TRUE(HasIf("ra0"));
  std::string mac = HostFileText(b().root() + "/sys/class/net/ra0/address");
  // 17 characters of address and a newline.
  EXPECT_EQ(18u, mac.size());
  // A first byte of 02 marks a locally administered address, which belongs to no manufacturer.
  EXPECT_EQ("02:", mac.substr(0, 3));
  EXPECT_EQ(mac, HostFileText(b().root() + "/sys/class/net/ra0/address"));
  {
    sim::Board other(simtest::QuickOptions());
    ASSERT_TRUE(other.ok());
    // The board layer has one root at a time, so it is pointed at the second board for this block
    // and put back before that board goes.
    BoardSetRootForTest(other.root());
    ASSERT_TRUE(other.Execute("wifi enum 0"));
    ASSERT_EQ(1, BoardWriteText("/sys/class/gpio/gpio195/direction", "high"));
    std::string path = other.root() + "/sys/kernel/debug/usb/devices";
    // Next listens to the fixture's own board only, so the other board's list is polled, for up to
    // 5 s.
    for (int i = 0; i < 500 && HostFileText(path).find("WLAN") == std::string::npos; ++i) usleep(10000);
    ASSERT_EQ(0, Tool("insmod", {kCfg}).status);
    // Two boards must not share an address, while the same board gave the same one twice above.
    EXPECT_NE(mac, HostFileText(other.root() + "/sys/class/net/ra0/address"));
    BoardSetRootForTest(b().root());
  }
  ASSERT_TRUE(b().Execute("wifi interface wlan0"));
  EXPECT_FALSE(HasIf("ra0"));
  EXPECT_TRUE(HasIf("wlan0"));
  Line(0);
  EXPECT_FALSE(HasIf("wlan0"));
}

TEST_F(WifiTest, IfconfigForms) {
  PowerUp();
  ASSERT_EQ(0, Tool("insmod", {kCfg}).status);
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"ra0", "192.168.1.1", "netmask", "255.255.255.0", "up"}, 0},
      {{"ra0", "down"}, 0},
      {{"eth0", "10.0.0.1", "netmask", "255.0.0.0", "up"}, 1},
      {{"ra0", "192.168.1", "netmask", "255.255.255.0", "up"}, 1},
      {{"ra0", "192.168.1.256", "netmask", "255.255.255.0", "up"}, 1},
      {{"ra0", "192.168.1.1", "mask", "255.255.255.0", "up"}, 1},
      {{"ra0", "192.168.1.1", "netmask", "255.255.255.0"}, 1},
      {{"ra0"}, 1},
      {{}, 1},
      {{"../x", "down"}, 1},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const auto& a : c.args) text += a + " ";
    EXPECT_EQ(c.status, Tool("ifconfig", c.args).status) << text;
  }
  std::string addr;
  // The first case gave ra0 an address and "down" took it away; the refused forms after that have
  // set none.
  EXPECT_EQ(-1, BoardInterfaceAddress("ra0", &addr));
  ASSERT_TRUE(b().Execute("wifi eth0 on"));
  // The same arguments were refused in the table, before eth0 was switched on.
  EXPECT_EQ(0, Tool("ifconfig", {"eth0", "10.0.0.1", "netmask", "255.0.0.0", "up"}).status);
  EXPECT_EQ(1, BoardInterfaceAddress("eth0", &addr));
  EXPECT_EQ("10.0.0.1", addr);
}

TEST_F(WifiTest, AccessPointForms) {
  Up();
  // Each lies one outside its limit: a name may have 32 bytes, and a WPA passphrase 8 to 63
  // characters.
  const std::string name33(33, 'n'), pass7(7, 'p'), pass64(64, 'p');
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"start", "192.168.2", "MYAP", "secret123"}, 1},
      {{"start", "192.168", "MYAP", "secret123"}, 1},
      {{"start", "192.168.1", name33, "secret123"}, 1},
      {{"start", "192.168.1", "", "secret123"}, 1},
      {{"start", "192.168.1", "MY\tAP", "secret123"}, 1},
      {{"start", "192.168.1", "MYAP", pass7}, 1},
      {{"start", "192.168.1", "MYAP", pass64}, 1},
      {{"start", "192.168.1", "MYAP", "secret\x01" "23"}, 1},
      {{"start", "192.168.1"}, 1},
      {{"begin"}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, Tool("control_ap", c.args).status) << c.args[0];
  // None of the refused starts may leave an access point running.
  EXPECT_NE(0, Tool("iwgetid", {"-r"}).status);
  EXPECT_EQ("", Tool("iwgetid", {"-r"}).out);
  ASSERT_TRUE(b().Execute("wifi ap fail"));
  EXPECT_EQ(1, Tool("control_ap", {"start", "192.168.1", "MYAP", "secret123"}).status);
  ASSERT_TRUE(b().Execute("wifi ap ok"));
  EXPECT_EQ(0, Tool("control_ap", {"start", "192.168.1", std::string(32, 'n'), "secret123"}).status);
  // There is no stop in between: a second start is accepted and its name replaces the first, as
  // iwgetid shows next.
  EXPECT_EQ(0, Tool("control_ap", {"start", "192.168.1", "MYAP", "secret123"}).status);
  Ran id = Tool("iwgetid", {"-r"});
  EXPECT_EQ(0, id.status);
  EXPECT_EQ("MYAP\n", id.out);
  ASSERT_TRUE(b().Execute("wifi ap name OTHER"));
  EXPECT_EQ("OTHER\n", Tool("iwgetid", {"-r"}).out);
  EXPECT_EQ(0, Tool("control_ap", {"stop"}).status);
  EXPECT_NE(0, Tool("iwgetid", {"-r"}).status);

  bool masked = false;
  for (const sim::Call& c : sim::ReadCalls(b().root())) {
    for (const std::string& a : c.argv) EXPECT_EQ(std::string::npos, a.find("secret123")) << c.name;
    // The record holds the tool's name and four arguments, so the passphrase is at index 4.
    if (c.name == "control_ap" && c.argv.size() == 5 && c.argv[4] == "***") masked = true;
  }
  EXPECT_TRUE(masked);
  EXPECT_FALSE(TreeHolds(b().root(), "secret123"));

  // A status file overrides the acting tool.
  ASSERT_EQ(1, sim::SetStandinStatus(b().root(), "iwgetid", 3));
  EXPECT_EQ(3, Tool("iwgetid", {"-r"}).status);
}

TEST_F(WifiTest, UnplugAndPowerOffClearTheNetwork) {
  Up();
  std::string addr;
  EXPECT_EQ(1, BoardInterfaceAddress("ra0", &addr));
  EXPECT_EQ("192.168.1.1", addr);
  EXPECT_EQ(-1, BoardInterfaceAddress("eth0", &addr)) << "absent";
  // A Linux host normally has lo, so -1 shows that the answer comes from the root.
  EXPECT_EQ(-1, BoardInterfaceAddress("lo", &addr)) << "the host is asked";
  // A name with a slash must not be used as a path.
  EXPECT_EQ(-1, BoardInterfaceAddress("bad/name", &addr));
  ASSERT_EQ(0, Tool("control_ap", {"start", "192.168.1", "MYAP", "secret123"}).status);
  ASSERT_TRUE(b().Execute("wifi addr lose"));
  EXPECT_EQ(-1, BoardInterfaceAddress("ra0", &addr));
  // Losing the address ends the access point too, so both are set up again below.
  EXPECT_NE(0, Tool("iwgetid", {"-r"}).status);
  ASSERT_EQ(0, Tool("ifconfig", {"ra0", "192.168.1.1", "netmask", "255.255.255.0", "up"}).status);
  ASSERT_EQ(0, Tool("control_ap", {"start", "192.168.1", "MYAP", "secret123"}).status);
  ASSERT_TRUE(b().Execute("wifi unplug"));
  EXPECT_FALSE(HasIf("ra0"));
  EXPECT_NE(0, Tool("iwgetid", {"-r"}).status);
  ASSERT_TRUE(b().Execute("wifi plug"));
  ASSERT_TRUE(Next([](const sim::Event& e) { return e.Is("wifi", "enumerate"); }));
  EXPECT_TRUE(HasIf("ra0")) << "the modules stay loaded";
  // No insmod is needed after the replug, only the address and the access point.
  ASSERT_EQ(0, Tool("ifconfig", {"ra0", "192.168.1.1", "netmask", "255.255.255.0", "up"}).status);
  ASSERT_EQ(0, Tool("control_ap", {"start", "192.168.1", "MYAP", "secret123"}).status);
  ASSERT_TRUE(b().Execute("acc off"));
  ASSERT_TRUE(b().Execute("supply cut"));
  // The board runs on for a while without its supply, so the checks wait for the power-off.
  ASSERT_TRUE(Next(simtest::Power("power off"), 20000));
  EXPECT_FALSE(HasIf("ra0"));
  EXPECT_EQ(-1, BoardInterfaceAddress("ra0", &addr));
  EXPECT_NE(0, Tool("iwgetid", {"-r"}).status);
  // Unlike the unplug, the power-off also unloads the modules.
  EXPECT_NE(std::string::npos, b().Status().data.find("\"modules\":[]")) << b().Status().data;
}

}  // namespace
