/*
 * Checks how wifi_save_config turns a pair of credentials into the user's copy of the Wi-Fi
 * configuration, and what it leaves alone when it fails. A test writes board files under a
 * TempBoard, loads them with wifi_get_config, saves through Save and then compares the file, its
 * mode, its folder or the captured log. The load has to come first, because the save writes out
 * the values the last read left in the process. The round-trip tests at the end read the saved
 * copy back and compare the two records.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "common/field_text.h"
#include "roadlink/wifi_config.h"
#include "wifi_test_support.h"

namespace {

using wifitest::BoardFileExists;
using wifitest::FolderListing;
using wifitest::ReadBoardFile;
using wifitest::StdoutCapture;
using wifitest::TempBoard;
using wifitest::WriteBoardFile;

// The part before the first ## is the prefix for new names. With no new name the whole template
// expands, so this one gives MYAP_TZ84.
const char kFactory[] = "SSID=MYAP##_##MODEL_NAME\nWPAPSK=factory99\n";

// Every key, in the reader's order.
const char kFullFile[] =
    "INTERFACE=wlan0\n"
    "DRIVER=d\n"
    "AP DRIVER=/a.ko,/b.ko\n"
    "IP=192.168.1.1\n"
    "PORT=80\n"
    "STREAM IP=224.1.1.1\n"
    "STREAM PORT=9010\n"
    "STREAM VIDEO=1\n"
    "STREAM MNT=live\n"
    "STREAM ENC=H264\n"
    "STREAM WIDTH=640\n"
    "STREAM HEIGHT=480\n"
    "STREAM BITRATE=512000\n"
    "STREAM FPS=15\n"
    "UUID=u-1\n"
    "APIP=192.168.1.1\n"
    "AuthMode=WPA2PSK\n"
    "EncrypType=AES\n"
    "SSID=MYAP##_##MODEL_NAME\n"
    "WPAPSK=factory99\n";

// The credentials as the 9003 message carries them, in a block of exactly
// their size.
std::unique_ptr<NETDEVICE_NETCONFIG> Credentials(const std::string& ssid,
                                                 const std::string& password) {
  // The whole record is zeroed first, so a short value ends in a NUL. A value as long as its
  // field, such as 48 bytes, fills it and has no NUL, which the length tests below rely on.
  auto c = std::make_unique<NETDEVICE_NETCONFIG>();
  memset(c.get(), 0, sizeof *c);
  memcpy(c->ssid, ssid.data(), std::min(ssid.size(), sizeof c->ssid));
  memcpy(c->password, password.data(), std::min(password.size(), sizeof c->password));
  return c;
}

// The temporary record lives until the end of the full expression, so the pointer stays valid for
// the whole call.
int Save(const std::string& ssid, const std::string& password) {
  return wifi_save_config(Credentials(ssid, password).get());
}

// The file's first line of that key.
std::string Line(const std::string& text, const std::string& key) {
  // The "=" belongs to the match, so asking for SSID does not return an SSIDX line. A missing key
  // gives an empty string, which differs from a present but empty one such as SSID="".
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line;
  return "";
}

// A failed stat gives 0, which no test expects as a mode, so a missing file shows up as a
// mismatch.
mode_t ModeOf(const std::string& board_path) {
  struct stat st;
  if (stat(BoardPath(board_path).c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Each test gets its own board and log level 0, the level at which the messages compared below are
// printed.
class wifi_config_Save : public ::testing::Test {
 protected:
  void SetUp() override { wifitest::SetWifiLevel("0"); }

  // The factory file, and the configuration read from the given file.
  void ReadConfig(const std::string& file, const char* path = kWifiFactoryConfigPath,
                  const std::string& factory = kFactory) {
    // When the given file is itself the factory file, writing the default factory text as well
    // would be pointless, so that is done just for the other paths.
    if (strcmp(path, kWifiFactoryConfigPath) != 0) WriteBoardFile(kWifiFactoryConfigPath, factory);
    WriteBoardFile(path, file);
    // A failed ASSERT leaves this helper but not the test that called it, which then runs on with
    // whatever was loaded.
    ASSERT_EQ(wifi_get_config(), 1);
  }
  std::string UserCopy() { return ReadBoardFile(kWifiUserConfigPath); }

  TempBoard board_;
};

// The writer's order differs from the reader's in one place: STREAM MNT comes before STREAM PORT.
// The SSID is the factory prefix MYAP, an underscore and the new name, and both credentials are
// written in quotes.
TEST_F(wifi_config_Save, WritesTheKeysInTheWritersOrderThenSsidAndWpapsk) {
  ReadConfig(kFullFile);
  ASSERT_EQ(Save("car", "newpass123"), 1);
  EXPECT_EQ(UserCopy(),
            "INTERFACE=wlan0\n"
            "DRIVER=d\n"
            "AP DRIVER=/a.ko,/b.ko\n"
            "IP=192.168.1.1\n"
            "PORT=80\n"
            "STREAM IP=224.1.1.1\n"
            "STREAM MNT=live\n"
            "STREAM PORT=9010\n"
            "STREAM VIDEO=1\n"
            "STREAM ENC=H264\n"
            "STREAM WIDTH=640\n"
            "STREAM HEIGHT=480\n"
            "STREAM BITRATE=512000\n"
            "STREAM FPS=15\n"
            "UUID=u-1\n"
            "APIP=192.168.1.1\n"
            "AuthMode=WPA2PSK\n"
            "EncrypType=AES\n"
            "SSID=\"MYAP_car\"\n"
            "WPAPSK=\"newpass123\"\n");
  EXPECT_EQ(ModeOf(kWifiUserConfigPath), 0600u);
  // The exact listing also proves that no temporary file is left beside the copy.
  EXPECT_EQ(FolderListing("/mnt/userdata"), "network_ap.cfg\n");
}

// The save works from the text of each value, not from its parsed number: STREAM WIDTH=abc comes
// back as abc, and a key that was absent is written with nothing after the "=".
TEST_F(wifi_config_Save, AbsentKeysAreWrittenEmptyAndNumbersAsTheyWereWritten) {
  ReadConfig(std::string(kFactory) + "STREAM WIDTH=abc\nSTREAM MNT=/x\n");
  ASSERT_EQ(Save("", ""), 1);
  EXPECT_EQ(UserCopy(),
            "INTERFACE=\n"
            "DRIVER=\n"
            "AP DRIVER=\n"
            "IP=\n"
            "PORT=\n"
            "STREAM IP=\n"
            "STREAM MNT=/x\n"
            "STREAM PORT=\n"
            "STREAM VIDEO=\n"
            "STREAM ENC=\n"
            "STREAM WIDTH=abc\n"
            "STREAM HEIGHT=\n"
            "STREAM BITRATE=\n"
            "STREAM FPS=\n"
            "UUID=\n"
            "APIP=\n"
            "AuthMode=\n"
            "EncrypType=\n"
            "SSID=\"MYAP_TZ84\"\n"
            "WPAPSK=\"factory99\"\n");
}

// An empty credential means "keep", and what is kept comes from the configuration in use, not from
// the factory file. A value already in quotes gets no second pair, and one that was never set is
// saved as "". A new name still takes the factory prefix, even when the name in use is Mine, and
// UTF-8 bytes pass unchanged.
TEST_F(wifi_config_Save, AnEmptySsidOrPasswordKeepsTheCurrentOne) {
  struct Case {
    const char* file;  // the configuration in use (the user's copy)
    const char* ssid;
    const char* password;
    const char* ssid_line;
    const char* wpapsk_line;
  };
  const Case cases[] = {
      {kFactory, "car", "", "SSID=\"MYAP_car\"", "WPAPSK=\"factory99\""},
      {kFactory, "", "newpass123", "SSID=\"MYAP_TZ84\"", "WPAPSK=\"newpass123\""},
      {kFactory, "", "", "SSID=\"MYAP_TZ84\"", "WPAPSK=\"factory99\""},
      {"SSID=\"Mine_a1b2\"\nWPAPSK=\"kept pass\"\n", "", "", "SSID=\"Mine_a1b2\"",
       "WPAPSK=\"kept pass\""},
      {"SSID=Mine\n", "", "", "SSID=\"Mine\"", "WPAPSK=\"\""},
      {"APIP=1.2.3.4\n", "", "", "SSID=\"\"", "WPAPSK=\"\""},
      {"SSID=Mine\n", "B\xc3\xbcro", "", "SSID=\"MYAP_B\xc3\xbcro\"", "WPAPSK=\"\""},
  };
  for (const Case& c : cases) {
    // A fresh board per case keeps the copy saved by one case from being the input of the next.
    TempBoard board;
    ReadConfig(c.file, kWifiUserConfigPath);
    ASSERT_EQ(Save(c.ssid, c.password), 1) << c.file;
    std::string copy = UserCopy();
    EXPECT_EQ(Line(copy, "SSID"), c.ssid_line) << copy;
    EXPECT_EQ(Line(copy, "WPAPSK"), c.wpapsk_line) << copy;
  }
}

// The prefix is the factory SSID up to ##, or all of it without ##, after quotes and a carriage
// return are dropped. A line starting with SSIDX= also supplies it when it comes first, while "#
// SSID=x" does not. With no usable factory file the prefix is empty and the name starts with the
// underscore.
TEST_F(wifi_config_Save, TheNewNameTakesTheFactoryPrefix) {
  struct Case {
    const char* factory;  // null: no factory file; "dir": a folder in its place
    const char* ssid_line;
  };
  const Case cases[] = {
      {"SSID=MYAP##_##MODEL_NAME\n", "SSID=\"MYAP_car\""},
      {"SSID=\"MYAP##_##MODEL_NAME\"\r\n", "SSID=\"MYAP_car\""},
      {"SSID=\"Cam\"\n", "SSID=\"Cam_car\""},
      {"SSID=Cam\n", "SSID=\"Cam_car\""},
      {"# SSID=x\nSSIDX=Other\nSSID=MYAP##_##MODEL_NAME\n", "SSID=\"Other_car\""},
      {"APIP=1.2.3.4\n", "SSID=\"_car\""},
      {nullptr, "SSID=\"_car\""},
      {"dir", "SSID=\"_car\""},
  };
  for (const Case& c : cases) {
    TempBoard board;
    // The user's copy lets wifi_get_config succeed in the rows without a factory file. Its name,
    // User, must not turn up as a prefix.
    WriteBoardFile(kWifiUserConfigPath, "SSID=User\n");
    if (c.factory && strcmp(c.factory, "dir") == 0)
      std::filesystem::create_directories(BoardPath(kWifiFactoryConfigPath));
    else if (c.factory)
      WriteBoardFile(kWifiFactoryConfigPath, c.factory);
    ASSERT_EQ(wifi_get_config(), 1);
    ASSERT_EQ(Save("car", ""), 1) << (c.factory ? c.factory : "no factory file");
    EXPECT_EQ(Line(UserCopy(), "SSID"), c.ssid_line) << (c.factory ? c.factory : "no factory file");
  }
}

// The log shows the saved text up to the WPAPSK line, so both the new and the replaced passphrase
// must stay out of it.
TEST_F(wifi_config_Save, LogsTheCopyWithoutItsPassphrase) {
  ReadConfig(kFullFile);
  StdoutCapture out;
  ASSERT_EQ(Save("car", "newpass123"), 1);
  std::string printed = out.Take();
  std::string copy = UserCopy();
  // The expected log is cut from the saved copy itself, so it follows any change in the writer's
  // keys or order.
  EXPECT_EQ(printed, "[WIFI] [Save User Network Config]\n" + copy.substr(0, copy.find("WPAPSK=")));
  EXPECT_EQ(printed.find("newpass123"), std::string::npos);
  EXPECT_EQ(printed.find("factory99"), std::string::npos);
  EXPECT_EQ(printed.find("WPAPSK"), std::string::npos);
}

// A save changes the file and nothing in memory; the new credentials take effect at the next
// wifi_get_config, as the round-trip tests show.
TEST_F(wifi_config_Save, TheValuesInUseDoNotChange) {
  ReadConfig(kFullFile);
  StreamInfo before;
  // WifiStreamInfo returns a pointer into the live record, so a byte copy is needed to have
  // something to compare with afterwards.
  memcpy(&before, WifiStreamInfo(), sizeof before);
  std::string texts_before;
  for (int k = 0; k < WIFI_KEY_COUNT; ++k)
    texts_before += WifiConfigText(static_cast<WifiConfigKey>(k)) + std::string("\n");
  ASSERT_EQ(Save("car", "newpass123"), 1);
  EXPECT_EQ(memcmp(&before, WifiStreamInfo(), sizeof before), 0);
  std::string texts_after;
  for (int k = 0; k < WIFI_KEY_COUNT; ++k)
    texts_after += WifiConfigText(static_cast<WifiConfigKey>(k)) + std::string("\n");
  EXPECT_EQ(texts_after, texts_before);
  EXPECT_STREQ(WifiInterfaceName(), "wlan0");
}

// A line feed would start a new line in the file: "car\nAP DRIVER=..." would add a driver entry. A
// quote would end the quoted value early. The 33-byte row counts the finished name: MYAP_ is 5,
// the name 21 and the MAC suffix added at start 7.
TEST_F(wifi_config_Save, RefusesCredentialsThatWouldBreakTheFileOrTheAccessPoint) {
  struct Case {
    const char* what;
    std::string ssid;
    std::string password;
    const char* logged;
  };
  const Case cases[] = {
      {"line feed in the SSID", "car\nAP DRIVER=/mnt/mmc/evil.ko", "", "new SSID refused"},
      {"carriage return in the SSID", "car\r", "", "new SSID refused"},
      {"quote in the SSID", "ca\"r", "", "new SSID refused"},
      {"control character in the SSID", "c\x01r", "", "new SSID refused"},
      {"delete in the SSID", "c\x7fr", "", "new SSID refused"},
      {"line feed in the password", "", "pass\nAP DRIVER=/x.ko", "new password refused"},
      {"quote in the password", "", "pass\"word1", "new password refused"},
      {"tab in the password", "", "pass\tword1", "new password refused"},
      {"name of 33 bytes", std::string(21, 'n'), "", "would be 33 bytes"},
      {"SSID filling its field", std::string(48, 'n'), "", "new SSID refused"},
      {"password of 7", "", "1234567", "new password refused: 7 characters"},
  };
  // An existing copy with other credentials makes it visible if a refused save touches the file at
  // all.
  const std::string old_copy = "SSID=old\nWPAPSK=oldpass99\n";
  for (const Case& c : cases) {
    TempBoard board;
    WriteBoardFile(kWifiFactoryConfigPath, kFactory);
    WriteBoardFile(kWifiUserConfigPath, old_copy);
    ASSERT_EQ(wifi_get_config(), 1);
    StdoutCapture out;
    EXPECT_EQ(Save(c.ssid, c.password), -1) << c.what;
    std::string printed = out.Take();
    EXPECT_NE(printed.find(std::string("[WIFI] [Save User Network Config] wifi_save_config: ")),
              std::string::npos)
        << c.what << ": " << printed;
    EXPECT_NE(printed.find(c.logged), std::string::npos) << c.what << ": " << printed;
    // Searching for an empty string succeeds at position 0, so the check that the password is not
    // logged would fail for the rows without one.
    if (!c.password.empty()) {
      EXPECT_EQ(printed.find(c.password), std::string::npos) << c.what;
    }
    EXPECT_EQ(UserCopy(), old_copy) << c.what;
    EXPECT_EQ(FolderListing("/mnt/userdata"), "network_ap.cfg\n") << c.what;
  }
}

// These are the accepted neighbours of the refused rows above: 20 bytes of name where 21 fail, and
// 8 characters of password where 7 fail.
TEST_F(wifi_config_Save, AcceptsTheLongestNameAndPasswords) {
  struct Case {
    std::string ssid;
    std::string password;
  };
  const Case cases[] = {
      {std::string(20, 'n'), ""},  // MYAP_ + 20 + _a1b2c3: 32 bytes
      {"", "12345678"},
      {"", std::string(48, 'p')},  // fills its field without a NUL
  };
  for (const Case& c : cases) {
    TempBoard board;
    ReadConfig(kFactory);
    ASSERT_EQ(Save(c.ssid, c.password), 1) << c.ssid << c.password;
    std::string copy = UserCopy();
    // An empty credential keeps the current value, so a row checks just the one it sets.
    if (!c.ssid.empty()) {
      EXPECT_EQ(Line(copy, "SSID"), "SSID=\"MYAP_" + c.ssid + "\"");
    }
    if (!c.password.empty()) {
      EXPECT_EQ(Line(copy, "WPAPSK"), "WPAPSK=\"" + c.password + "\"");
    }
  }
}

// A null pointer is refused before the copy is created.
TEST_F(wifi_config_Save, NoCredentialsIsAFailure) {
  ReadConfig(kFactory);
  EXPECT_EQ(wifi_save_config(nullptr), -1);
  EXPECT_FALSE(BoardFileExists(kWifiUserConfigPath));
}

TEST_F(wifi_config_Save, AFolderThatCannotTakeTheCopyIsAFailure) {
  // This board hides the fixture's own and lacks the folder the copy goes into. The factory file
  // can still be written and read, so the failure comes from the save and not from the load.
  TempBoard board(false);  // no /mnt/userdata
  ReadConfig(kFactory);
  StdoutCapture out;
  EXPECT_EQ(Save("car", ""), -1);
  EXPECT_NE(out.Take().find("[WIFI] [Save User Network Config] can't create new config file"
                            "(/mnt/userdata/network_ap.cfg)\n"),
            std::string::npos);
}

TEST_F(wifi_config_Save, AShortWriteKeepsTheOldCopy) {
  ReadConfig(kFullFile);
  WriteBoardFile(kWifiUserConfigPath, "SSID=old\n");
  // Files of this process may not grow beyond 64 bytes: the write comes short.
  signal(SIGXFSZ, SIG_IGN);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
  // limit comes back short or as an error, which the save can report.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Lowering the soft limit alone lets the process raise it again later without privileges. The
  // full copy is several times longer than 64 bytes, so it cannot fit.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  StdoutCapture out;
  int result = Save("car", "newpass123");
  // The limit is lifted before anything is checked, since an early return from a failed assertion
  // would leave it on for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::string printed = out.Take();
  EXPECT_EQ(result, -1);
  EXPECT_NE(printed.find("[WIFI] [Save User Network Config] can't write config data\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("newpass123"), std::string::npos);
  // The old text is still whole, so the new one must not be written over it in place; the listing
  // below shows that the cut file is gone too.
  EXPECT_EQ(UserCopy(), "SSID=old\n");
  EXPECT_EQ(FolderListing("/mnt/userdata"), "network_ap.cfg\n");
}

TEST_F(wifi_config_Save, ReplacesAnOldCopyWithOneOfMode600) {
  ReadConfig(kFactory);
  WriteBoardFile(kWifiUserConfigPath, "SSID=old\n");
  // The old copy is made readable to others so that the test notices if its mode is carried over
  // to the new one.
  ASSERT_EQ(chmod(BoardPath(kWifiUserConfigPath).c_str(), 0644), 0);
  // With an empty mask the 0600 must come from the save itself and not from the environment's
  // umask. The mask is put back before the ASSERT, which could leave the test.
  mode_t mask = umask(0);
  int result = Save("car", "");
  umask(mask);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(ModeOf(kWifiUserConfigPath), 0600u);
  EXPECT_EQ(Line(UserCopy(), "SSID"), "SSID=\"MYAP_car\"");
  EXPECT_EQ(FolderListing("/mnt/userdata"), "network_ap.cfg\n");
}

// ---- Read, save, read ----

class wifi_config_RoundTrip : public wifi_config_Save {};

// The record after save and reload must equal the first one byte for byte, apart from the port.
// Without STREAM PORT the save writes "STREAM PORT=", and reading that gives 0.
TEST_F(wifi_config_RoundTrip, ReadingTheSavedCopyGivesTheSameRecord) {
  struct Case {
    const char* what;
    std::string file;
    int32_t port_after;
  };
  std::string without_port = kFullFile;
  without_port.erase(without_port.find("STREAM PORT=9010\n"), strlen("STREAM PORT=9010\n"));
  const Case cases[] = {
      {"every key", kFullFile, 9010},
      {"no STREAM PORT: saved empty, read as 0", without_port, 0},
  };
  for (const Case& c : cases) {
    TempBoard board;
    ReadConfig(c.file);
    StreamInfo first;
    memcpy(&first, WifiStreamInfo(), sizeof first);
    ASSERT_EQ(Save("", ""), 1);
    ASSERT_EQ(wifi_get_config(), 1);  // now from the user's copy
    EXPECT_EQ(WifiStreamInfo()->port, c.port_after) << c.what;
    // Setting the expected port in the first record lets memcmp cover all the other fields at
    // once.
    first.port = c.port_after;
    EXPECT_EQ(memcmp(&first, WifiStreamInfo(), sizeof first), 0) << c.what;
    // The mount point gets its slash on reading, while the copy holds "live" as written, so
    // repeated saves do not pile up slashes.
    EXPECT_EQ(FieldText(WifiStreamInfo()->mount), "/live") << c.what;
    EXPECT_EQ(FieldText(WifiStreamInfo()->ssid), "\"MYAP_TZ84\"") << c.what;
  }
}

// The saved name comes back with its quotes as part of the field, which is the form wifi_verify_ap
// is given in the link tests.
TEST_F(wifi_config_RoundTrip, TheNewNameIsReadAtTheNextStartUnlessACardFileExists) {
  ReadConfig(kFullFile);
  ASSERT_EQ(Save("car", "newpass123"), 1);
  ASSERT_EQ(wifi_get_config(), 1);
  EXPECT_EQ(FieldText(WifiStreamInfo()->ssid), "\"MYAP_car\"");
  EXPECT_EQ(FieldText(WifiStreamInfo()->passphrase), "\"newpass123\"");
  EXPECT_EQ(WifiIsExternalConfig(), 0);

  // The user's copy is still there, so this shows that the card's file wins over it and sets the
  // external flag.
  WriteBoardFile(kWifiCardConfigPath, "SSID=\"OnCard\"\n");
  ASSERT_EQ(wifi_get_config(), 1);
  EXPECT_EQ(FieldText(WifiStreamInfo()->ssid), "\"OnCard\"");
  EXPECT_EQ(WifiIsExternalConfig(), 1);
}

}  // namespace
