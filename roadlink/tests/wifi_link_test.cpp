// Detection, the access-point check and start, the driver modules and the
// power line, against the fake seam.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ipc_ids.h"
#include "roadlink/wifi_config.h"
#include "roadlink/wifi_link.h"
#include "wifi_fake_seam.h"
#include "wifi_test_support.h"

namespace {

using wifitest::FakeSeam;
using wifitest::StdoutCapture;
using wifitest::TempBoard;
using wifitest::WriteBoardFile;

// The path contains ra0 because Config writes INTERFACE=ra0; the two must change together.
constexpr char kMacFile[] = "/sys/class/net/ra0/address";

// The defaults make a start succeed, so a test changes just the value it is about.
struct ConfigValues {
  std::string apip = "192.168.1.1";
  std::string ssid = "MYAP##_##MODEL_NAME";
  std::string passphrase = "1234567890";
  std::string driver = "/mnt/blackbox/bin/modules/cfg80211.ko,/mnt/blackbox/bin/modules/wlan_ap.ko";
};

// Joins a real configuration, read from board files, with a faked outside world. seam_ is declared
// after board_ and so is destroyed first, which uninstalls the fake while the board still exists.
class WifiLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wifitest::SetWifiLevel("0");
    Config(ConfigValues());
    // The last three octets become the name's suffix, _a1b2c3. The line feed is there as the
    // kernel's file would have it.
    seam_.files[kMacFile] = "02:1a:2b:a1:b2:c3\n";
  }
  // Reads this configuration, from the card when card is set.
  void Config(const ConfigValues& v, bool card = false) {
    WifiConfigClear();
    // A card file left from an earlier call would win over the factory file written next.
    unlink(BoardPath(kWifiCardConfigPath).c_str());
    WriteBoardFile(card ? kWifiCardConfigPath : kWifiFactoryConfigPath,
                   "INTERFACE=ra0\nAP DRIVER=" + v.driver + "\nAPIP=" + v.apip + "\nSSID=" + v.ssid +
                       "\nWPAPSK=" + v.passphrase + "\n");
    ASSERT_EQ(1, wifi_get_config());
  }
  TempBoard board_;
  FakeSeam seam_;
};

// A product ID of 902d counts by itself and is reported as the number 0x902d, 36909. 8179 is
// reported as decimal 8179 and counts once a product line follows it, whatever that line says; a
// product line before it does not help. The first match wins, so 8179 beats a later 902d.
TEST_F(WifiLinkTest, DetectionReadsTheUsbList) {
  struct Case {
    const char* list;  // null: no list
    int found;
  };
  const Case cases[] = {
      {"P:  Vendor=ffff ProdID=902d Rev= 2.00\n", 36909},
      {"P:  Vendor=ffff ProdID=8179 Rev= 2.00\nS:  Product=802.11n WLAN Adapter\n", 8179},
      {"P:  Vendor=ffff ProdID=8179 Rev= 2.00\nS:  product=usb wlan\n", 8179},
      {"P:  Vendor=ffff ProdID=8179 Rev= 2.00\nS:  Product=Mass Storage\n", 8179},
      {"S:  Product=802.11n WLAN Adapter\nP:  Vendor=ffff ProdID=8179\n", 0},
      {"P:  Vendor=ffff ProdID=0001 Rev= 2.00\nS:  Product=802.11n WLAN Adapter\n", 0},
      {"P:  Vendor=ffff ProdID=8179\nS:  Product=WLAN\nP:  Vendor=ffff ProdID=902d\n", 8179},
      {"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    seam_.files.erase("/sys/kernel/debug/usb/devices");
    if (c.list) seam_.files["/sys/kernel/debug/usb/devices"] = c.list;
    StdoutCapture out;
    EXPECT_EQ(c.found, wifi_dongle_detect(1)) << (c.list ? c.list : "no list");
    std::string log = out.Take();
    // The log tells a missing list apart from a list without a known dongle, although both return
    // 0.
    if (!c.list) EXPECT_NE(std::string::npos, log.find("/sys/kernel/debug/usb/devices file is not exist")) << log;
    else if (c.found) EXPECT_NE(std::string::npos, log.find("WIFI DONGLE ProdID : " + std::to_string(c.found))) << log;
    else EXPECT_NE(std::string::npos, log.find("WIFI DONGLE is not detect")) << log;
  }
}

// The printed name has to start with the configured one, so the MAC suffix is accepted while the
// shorter MYAP_TZ8 is not. The check gives up after 10 runs of iwgetid. It sleeps 100 ms after an
// empty answer but not after a wrong name: two empty answers and then a match make 3 runs and 2
// waits.
TEST_F(WifiLinkTest, TheCheckComparesTheQuotedNameWithoutItsClosingQuote) {
  struct Case {
    const char* configured;
    std::vector<std::string> printed;
    int verified;
    size_t runs, waits;
  };
  const Case cases[] = {
      {"\"MYAP_TZ84\"", {"MYAP_TZ84_a1b2c3"}, 1, 1, 0},
      {"\"MYAP_TZ84\"", {"MYAP_TZ84"}, 1, 1, 0},
      {"\"MYAP_TZ84\"", {"", "", "MYAP_TZ84_a1b2c3"}, 1, 3, 2},
      {"\"MYAP_TZ84\"", {"OTHER_AP"}, 0, 10, 0},
      {"\"MYAP_TZ84\"", {"MYAP_TZ8"}, 0, 10, 0},
      {"\"MYAP_TZ84\"", {""}, 0, 10, 10},
      {"\"\"", {"ANY_NAME"}, 0, 0, 0},  // an empty name never verifies
      {"", {"ANY_NAME"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    seam_.Clear();
    // The fake keeps repeating its last line, so a list of one answer serves all ten tries.
    seam_.iwgetid.assign(c.printed.begin(), c.printed.end());
    StdoutCapture out;
    EXPECT_EQ(c.verified, wifi_verify_ap(c.configured, static_cast<int>(strlen(c.configured))))
        << c.configured << " " << c.printed.back();
    std::string log = out.Take();
    EXPECT_EQ(c.runs, seam_.calls.size()) << c.printed.back();
    EXPECT_EQ(std::vector<int>(c.waits, 100), seam_.sleeps) << c.printed.back();
    if (!c.verified && c.runs) {
      EXPECT_NE(std::string::npos, log.find("AP is not detect : " + c.printed.back() + "\n")) << log;
    }
  }
  for (const std::string& call : seam_.calls) EXPECT_EQ("iwgetid -r", call);
}

TEST_F(WifiLinkTest, StartAddressesTheInterfaceAndNamesTheApAfterTheMac) {
  ConfigValues v;
  v.apip = "192.168.50.254";
  Config(v);
  StdoutCapture out;
  EXPECT_EQ(1, wifi_connect());
  std::string log = out.Take();
  EXPECT_EQ((std::vector<std::string>{"ifconfig ra0 192.168.50.1 netmask 255.255.255.0 up",
                                      "control_ap start 192.168.50 MYAP_TZ84_a1b2c3 1234567890"}),
            seam_.calls);
  EXPECT_EQ(std::vector<int>{1000}, seam_.sleeps);
  EXPECT_NE(std::string::npos, log.find("ifconfig:ifconfig ra0 192.168.50.1 netmask 255.255.255.0 up\n")) << log;
  EXPECT_NE(std::string::npos, log.find("start ap:control_ap start 192.168.50 MYAP_TZ84_a1b2c3 ***\n")) << log;
  // The command gets the real passphrase, but its logged form has *** in that place.
  EXPECT_EQ(std::string::npos, log.find("1234567890")) << log;
  EXPECT_EQ(1, WifiLinkNow().ap_running);

  // The wired interface goes down first when there is one.
  seam_.Clear();
  seam_.folders.insert("/sys/class/net/eth0");
  EXPECT_EQ(1, wifi_connect());
  // The count must be an ASSERT, as the next line indexes the list.
  ASSERT_EQ(3u, seam_.calls.size());
  EXPECT_EQ("ifconfig eth0 down", seam_.calls[0]);
}

// A name from the card is used exactly as written, so a start needs no MAC at all.
TEST_F(WifiLinkTest, TheCardsConfigurationGetsNoSuffix) {
  ConfigValues v;
  v.ssid = "CARD_AP";
  Config(v, true);
  ASSERT_EQ(1, WifiIsExternalConfig());
  seam_.files.erase(kMacFile);  // not needed
  EXPECT_EQ(1, wifi_connect());
  ASSERT_EQ(2u, seam_.calls.size());
  EXPECT_EQ("control_ap start 192.168.1 CARD_AP 1234567890", seam_.calls[1]);
}

// The MAC must be six hex pairs separated by colons; a missing, empty, short, dashed or non-hex
// one fails the start.
TEST_F(WifiLinkTest, StartFailsWithoutAMacOrWhenTheApDoesNotStart) {
  const char* macs[] = {nullptr, "", "02:1a:2b", "02-1a-2b-a1-b2-c3", "02:1a:2b:a1:b2:zz"};
  for (const char* mac : macs) {
    WifiLinkReset();
    seam_.Clear();
    if (mac) seam_.files[kMacFile] = mac;
    else seam_.files.erase(kMacFile);
    StdoutCapture out;
    EXPECT_EQ(0, wifi_connect()) << (mac ? mac : "no file");
    EXPECT_NE(std::string::npos, out.Take().find("address File is not existed!\n"));
    // The interface has already been given its address when the MAC fails, and control_ap is not
    // reached.
    ASSERT_EQ(1u, seam_.calls.size());
    EXPECT_EQ(0, WifiLinkNow().ap_running);
  }
  // Upper-case digits without a line feed are accepted too and give the same lower-case suffix.
  // The failure here comes from the exit status of control_ap alone.
  seam_.files[kMacFile] = "02:1A:2B:A1:B2:C3";
  seam_.statuses["control_ap"] = 1;
  seam_.Clear();
  EXPECT_EQ(0, wifi_connect());
  EXPECT_EQ("control_ap start 192.168.1 MYAP_TZ84_a1b2c3 1234567890", seam_.calls.back());
  EXPECT_EQ(0, WifiLinkNow().ap_running);
}

// Values from the card's file never passed the save checks: they are checked
// before anything runs.
TEST_F(WifiLinkTest, RefusedValuesStartNothing) {
  struct Case {
    const char* what;
    ConfigValues v;
  };
  // Builds a card configuration with a plain name, which the row's function may replace. Since the
  // card's name gets no suffix, 33 bytes in a row are 33 bytes in the finished name.
  auto with = [](auto set) {
    ConfigValues v;
    v.ssid = "CARD_AP";
    set(&v);
    return v;
  };
  // In the last row the literal is split after \x01 because a hex escape takes in all the hex
  // digits that follow, and 678 would be read as part of it.
  const Case cases[] = {
      {"APIP of three numbers", with([](ConfigValues* v) { v->apip = "192.168.1"; })},
      {"APIP over 255", with([](ConfigValues* v) { v->apip = "192.168.300.1"; })},
      {"APIP with a command", with([](ConfigValues* v) { v->apip = "1.2.3.4;reboot"; })},
      {"APIP empty", with([](ConfigValues* v) { v->apip = ""; })},
      {"name of 33 bytes", with([](ConfigValues* v) { v->ssid = std::string(33, 'a'); })},
      {"name taken for an option", with([](ConfigValues* v) { v->ssid = "-x"; })},
      {"name with a quote", with([](ConfigValues* v) { v->ssid = "a\"b"; })},
      {"name with a control character", with([](ConfigValues* v) { v->ssid = "a\tb"; })},
      {"passphrase of 7", with([](ConfigValues* v) { v->passphrase = "1234567"; })},
      {"passphrase of 64", with([](ConfigValues* v) { v->passphrase = std::string(64, 'p'); })},
      {"passphrase with a control character", with([](ConfigValues* v) { v->passphrase = "12345\x01" "678"; })},
  };
  for (const Case& c : cases) {
    Config(c.v, true);
    seam_.Clear();
    StdoutCapture out;
    EXPECT_EQ(0, wifi_connect()) << c.what;
    // The message is evaluated when the expectation fails, that is, when there is a first call, so
    // front() is not reached on an empty list.
    EXPECT_TRUE(seam_.calls.empty()) << c.what << ": " << seam_.calls.front();
    EXPECT_EQ(std::string::npos, out.Take().find(c.v.passphrase)) << c.what;
  }
  // With the suffix the name is 7 bytes longer.
  ConfigValues v;
  // Read from the factory file this time, so the suffix counts: 26 + 7 is 33 and is refused, 25 +
  // 7 is 32 and starts.
  v.ssid = std::string(26, 'a');
  Config(v);
  seam_.Clear();
  EXPECT_EQ(0, wifi_connect());
  EXPECT_TRUE(seam_.calls.empty());
  v.ssid = std::string(25, 'a');
  Config(v);
  EXPECT_EQ(1, wifi_connect());
}

// The stop depends on ap_running, which a successful wifi_connect sets. Without it control_ap is
// not run and the result is 0; after a stop the flag is clear again.
TEST_F(WifiLinkTest, StopRunsOnlyForARunningAp) {
  StdoutCapture out;
  EXPECT_EQ(0, wifi_stop_dhcpd());
  EXPECT_TRUE(seam_.calls.empty());
  EXPECT_NE(std::string::npos, out.Take().find("ap is not run\n"));
  ASSERT_EQ(1, wifi_connect());
  // Drops the commands of the start so that the stop is compared alone.
  seam_.Clear();
  StdoutCapture out2;
  EXPECT_EQ(1, wifi_stop_dhcpd());
  EXPECT_EQ(std::vector<std::string>{"control_ap stop"}, seam_.calls);
  EXPECT_NE(std::string::npos, out2.Take().find("stop ap:control_ap stop\n"));
  EXPECT_EQ(0, WifiLinkNow().ap_running);
}

// An entry is loaded if it ends in .ko, exists and still lies in the unit's folder once its path
// is resolved. A refused entry is logged and passed over, and neither stops the ones after it nor
// changes the result.
TEST_F(WifiLinkTest, ModulesLoadInOrderOnlyFromTheUnitsFolder) {
  const std::string bin = "/mnt/blackbox/bin/modules/";
  for (const char* f : {"cfg80211.ko", "wlan_ap.ko", "notes.txt"}) seam_.files[bin + f] = "m";
  // These two exist in the fake, so their refusal is due to where they lead and not to a missing
  // file.
  seam_.files["/mnt/blackbox/l.ko"] = "m";
  seam_.files["/mnt/mmc/x.ko"] = "m";
  seam_.links["/mnt/blackbox/l.ko"] = "/mnt/mmc/x.ko";          // a link out of the folder
  // The fake does not work out ".." itself, so the resolved path is given as a link.
  seam_.links["/mnt/blackbox/../mmc/x.ko"] = "/mnt/mmc/x.ko";
  // The list is one 128-byte text: the refused kinds in two lists.
  const std::vector<std::string> skipped[] = {
      {"/mnt/mmc/x.ko", bin + "notes.txt"},
      {"/mnt/blackbox/l.ko", "/mnt/blackbox/../mmc/x.ko"},
      {bin + "missing.ko", ""},
  };
  for (const std::vector<std::string>& refused : skipped) {
    ConfigValues v;
    // The refused entries sit between two good ones, to show that loading goes on past them. The
    // longest list is 37 + 13 + 35 + 36 bytes and 3 commas, 124 in all, which fits the 128.
    v.driver = bin + "cfg80211.ko," + refused[0] + "," + refused[1] + "," + bin + "wlan_ap.ko";
    Config(v);
    seam_.Clear();
    StdoutCapture out;
    EXPECT_EQ(1, wifi_insert_driver());
    std::string log = out.Take();
    // The fake puts @ before an argument flagged as a board path, so this also checks that flag on
    // the module's path.
    EXPECT_EQ((std::vector<std::string>{"insmod @" + bin + "cfg80211.ko", "insmod @" + bin + "wlan_ap.ko"}),
              seam_.calls)
        << v.driver;
    EXPECT_NE(std::string::npos, log.find("ap driver:" + bin + "cfg80211.ko\n")) << log;
    for (const std::string& entry : refused)
      if (!entry.empty()) {
        EXPECT_NE(std::string::npos, log.find("ap driver " + entry + " skipped")) << log;
      }
  }
}

// A failed opening is reported and sets no level, and it is not remembered: the next call tries
// again and succeeds.
TEST_F(WifiLinkTest, PowerOpensTheLineOnceItCan) {
  seam_.power_opens = false;
  StdoutCapture out;
  EXPECT_EQ(0, wifiPower(1));
  EXPECT_NE(std::string::npos, out.Take().find("WIFI POWER bbGpioInit(195) returns NULL!\n"));
  EXPECT_TRUE(seam_.power.empty());
  seam_.power_opens = true;  // tried again at the next use
  StdoutCapture out2;
  EXPECT_EQ(1, wifiPower(1));
  EXPECT_EQ(1, wifiPower(0));
  std::string log = out2.Take();
  EXPECT_EQ((std::vector<int>{1, 0}), seam_.power);
  EXPECT_NE(std::string::npos, log.find("WIFI POWER ON\n"));
  EXPECT_NE(std::string::npos, log.find("WIFI POWER OFF\n"));
}

// The plain command carries an ID and no payload, while the stream information carries the whole
// 480-byte record, byte for byte as WifiStreamInfo holds it.
TEST_F(WifiLinkTest, SendersTellTheController) {
  EXPECT_EQ(1, send_app_ipc_command(IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_INSERT));
  EXPECT_EQ(1, send_app_stream_info_ipc_command());
  ASSERT_EQ(2u, seam_.sent.size());
  EXPECT_EQ(IPC_MSG_TYPE_ROADCTL, seam_.sent[0].type);
  EXPECT_EQ(0, seam_.sent[0].size);
  EXPECT_EQ(IPC_MSG_ID_ROADCTL_NETWORK_INFO, seam_.sent[1].id);
  EXPECT_EQ(480, seam_.sent[1].size);
  EXPECT_EQ(0, memcmp(seam_.sent[1].data, WifiStreamInfo(), 480));
}

}  // namespace
