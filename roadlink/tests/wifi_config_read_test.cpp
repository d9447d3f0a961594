/*
 * Tests how wifi_get_config finds and parses the Wi-Fi configuration. Each test writes files below
 * a temporary board root, reads them, and compares the kept key texts, the bytes of the stream
 * record and, in some tests, the printed lines. The parsed result is shared by the whole process
 * and replaced by each read, so results must be checked before the next read. The record is
 * examined at fixed byte offsets, so a change of its layout fails here even if the code still
 * compiles. Tests that read a table of files make a new board for each case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "roadlink/wifi_config.h"
#include "wifi_test_support.h"

namespace {

using wifitest::StdoutCapture;
using wifitest::TempBoard;
using wifitest::WriteBoardFile;

// The record's bytes, read at the wire offsets.
std::string TextAt(size_t offset, size_t width) {
  // strnlen stops at the field's width, because a full field such as a long SSID has no final NUL.
  const char* p = reinterpret_cast<const char*>(WifiStreamInfo()) + offset;
  return std::string(p, strnlen(p, width));
}
int32_t I32At(size_t offset) {
  int32_t v;
  // Copied rather than read through a cast pointer, which keeps the access free of alignment and
  // aliasing rules.
  memcpy(&v, reinterpret_cast<const char*>(WifiStreamInfo()) + offset, sizeof v);
  return v;
}
// Keeps a NUL inside the literal, which a plain conversion to std::string would end at; N - 1
// drops only the one the compiler appends.
template <size_t N>
std::string WithNul(const char (&text)[N]) {
  return std::string(text, N - 1);
}
// Looks at every byte of the range, where TextAt would stop at the first NUL and miss leftovers
// behind it.
bool ZeroAt(size_t offset, size_t width) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(WifiStreamInfo()) + offset;
  for (size_t i = 0; i < width; ++i)
    if (p[i]) return false;
  return true;
}

class wifi_config_Read : public ::testing::Test {
 protected:
  // Level 3 prints the configuration lines that several tests compare; a test that wants another
  // level sets it itself.
  void SetUp() override { wifitest::SetWifiLevel("3"); }

  // Reads a factory file with this content; returns wifi_get_config's result.
  int ReadFactory(const std::string& content) {
    // The factory file comes last in the search, so this works only on a board without a card file
    // or a user copy.
    WriteBoardFile(kWifiFactoryConfigPath, content);
    return wifi_get_config();
  }
  std::string Text(WifiConfigKey key) { return WifiConfigText(key); }

  TempBoard board_;
};

// ---- Where the file is looked for ----

TEST_F(wifi_config_Read, SearchesCardThenUserCopyThenFactoryFile) {
  struct Case {
    bool card, user, factory;
    int result;
    const char* line;  // the level-3 line, null for none
    int external;
    const char* ssid;
  };
  // Each file holds a different SSID, so the kept name shows which one was read. The rows with
  // several files prove the order, and the last shows that a card file needs no other copy.
  const Case cases[] = {
      {false, false, false, 0, nullptr, 0, ""},
      {false, false, true, 1, "[WIFI] Internal config:/mnt/blackbox/bin/network_ap.cfg\n", 0,
       "\"factory\""},
      {false, true, true, 1, "[WIFI] Internal user config:/mnt/userdata/network_ap.cfg\n", 0,
       "\"user\""},
      {true, true, true, 1, "[WIFI] External config:/mnt/mmc/network_ap.cfg\n", 1, "\"card\""},
      {true, false, false, 1, "[WIFI] External config:/mnt/mmc/network_ap.cfg\n", 1, "\"card\""},
  };
  for (const Case& c : cases) {
    TempBoard board;
    if (c.card) WriteBoardFile(kWifiCardConfigPath, "SSID=card\n");
    if (c.user) WriteBoardFile(kWifiUserConfigPath, "SSID=user\n");
    if (c.factory) WriteBoardFile(kWifiFactoryConfigPath, "SSID=factory\n");
    StdoutCapture out;
    EXPECT_EQ(wifi_get_config(), c.result);
    std::string printed = out.Take();
    SCOPED_TRACE(printed);
    // No label is part of another, so a count of one means that exactly one source was announced.
    int lines = 0;
    for (const char* label : {"External config:", "Internal user config:", "Internal config:"})
      if (printed.find(label) != std::string::npos) ++lines;
    EXPECT_EQ(lines, c.line ? 1 : 0);
    if (c.line) {
      EXPECT_NE(printed.find(c.line), std::string::npos);
    }
    // Only the card's file counts as external; this flag later decides whether the access point's
    // name gets its address suffix.
    EXPECT_EQ(WifiIsExternalConfig(), c.external);
    EXPECT_EQ(Text(WIFI_KEY_SSID), c.ssid);
  }
}

TEST_F(wifi_config_Read, AFoundFileThatCannotBeReadLeavesTheDefaultsAndNoKeys) {
  // A folder or a pipe in the file's place: found, so the next copy is not
  // read, but it cannot be opened as a file (a mode-000 file is still
  // readable by root).
  struct Case {
    const char* path;
    bool pipe;
  };
  const Case cases[] = {
      {kWifiCardConfigPath, false},
      {kWifiUserConfigPath, false},
      {kWifiCardConfigPath, true},
  };
  for (const Case& c : cases) {
    TempBoard board;
    // The regular copies hold port 1234 and a name, so falling through to one of them would show
    // in the checks below.
    WriteBoardFile(kWifiUserConfigPath, "SSID=user\nSTREAM PORT=1234\n");
    WriteBoardFile(kWifiFactoryConfigPath, "SSID=factory\nSTREAM PORT=1234\n");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // blocking open would hang the test.
    if (c.pipe)
      ASSERT_EQ(mkfifo(BoardPath(c.path).c_str(), 0600), 0);
    else {
      // A folder cannot be created where the user copy has just been written. For the card path
      // there is nothing to remove, which is no error.
      std::filesystem::remove(BoardPath(c.path));
      std::filesystem::create_directories(BoardPath(c.path));
    }
    StdoutCapture out;
    // The result is still 1: it tells that a file was found, not that it could be read.
    EXPECT_EQ(wifi_get_config(), 1) << c.path;
    std::string printed = out.Take();
    EXPECT_NE(printed.find(std::string(":") + c.path + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[WIFI] wifi_get_config: "), std::string::npos) << printed;
    // Stays 0 even when the unreadable entry is the card's, unlike after a successful read from
    // the card.
    EXPECT_EQ(WifiIsExternalConfig(), 0);
    for (int k = 0; k < WIFI_KEY_COUNT; ++k)
      EXPECT_STREQ(WifiConfigText(static_cast<WifiConfigKey>(k)), "") << c.path << " key " << k;
    // The default port, not the 1234 of the copies that were passed over.
    EXPECT_EQ(I32At(32), 9010);
    EXPECT_STREQ(WifiInterfaceName(), "ra0");
  }
}

// ---- The stream parameters ----

TEST_F(wifi_config_Read, StreamRecordHoldsTheDefaultsAtTheirOffsets) {
  ASSERT_EQ(ReadFactory("SSID=x\n"), 1);
  struct Text {
    size_t offset, width;
    const char* value;
  };
  // The default mount is "live" without a slash; a mount read from a file gets one, as the next
  // test shows.
  const Text texts[] = {
      {0, 32, "224.1.1.1"}, {36, 16, ""}, {52, 16, "live"}, {276, 32, "H264"}, {432, 48, ""},
  };
  for (const Text& t : texts)
    EXPECT_EQ(TextAt(t.offset, t.width), t.value) << "offset " << t.offset;
  struct Number {
    size_t offset;
    int32_t value;
  };
  const Number numbers[] = {{32, 9010},    {272, 1},  {308, 640}, {312, 480},
                            {316, 512000}, {320, 15}, {324, 0}};
  for (const Number& n : numbers) EXPECT_EQ(I32At(n.offset), n.value) << "offset " << n.offset;
  // 68 + 96 + 96 + 12 is 272, so this range reaches exactly to the number at 272.
  EXPECT_TRUE(ZeroAt(68, 96 + 96 + 12));  // path, name, reserved
  // 328 + 56 is 384, where the SSID begins.
  EXPECT_TRUE(ZeroAt(328, 56));           // reserved and the play-list handle
  EXPECT_EQ(TextAt(384, 48), "\"x\"");
  // No INTERFACE: the record's field stays empty, the process uses ra0.
  EXPECT_STREQ(WifiInterfaceName(), "ra0");
}

TEST_F(wifi_config_Read, StreamRecordTakesEveryStreamKey) {
  // The values differ from the defaults, so a key that is not taken over cannot pass unnoticed.
  ASSERT_EQ(ReadFactory("INTERFACE=wlan0\n"
                        "STREAM IP=239.0.0.7\n"
                        "STREAM PORT=5004\n"
                        "STREAM VIDEO=2\n"
                        "STREAM MNT=cam\n"
                        "STREAM ENC=H265\n"
                        "STREAM WIDTH=1280\n"
                        "STREAM HEIGHT=720\n"
                        "STREAM BITRATE=2000000\n"
                        "STREAM FPS=30\n"
                        "SSID=Road\n"
                        "WPAPSK=abcdefgh\n"),
            1);
  EXPECT_EQ(TextAt(0, 32), "239.0.0.7");
  EXPECT_EQ(I32At(32), 5004);
  EXPECT_EQ(TextAt(36, 16), "wlan0");
  EXPECT_EQ(TextAt(52, 16), "/cam");
  EXPECT_EQ(I32At(272), 2);
  EXPECT_EQ(TextAt(276, 32), "H265");
  EXPECT_EQ(I32At(308), 1280);
  EXPECT_EQ(I32At(312), 720);
  EXPECT_EQ(I32At(316), 2000000);
  EXPECT_EQ(I32At(320), 30);
  EXPECT_EQ(TextAt(384, 48), "\"Road\"");
  EXPECT_EQ(TextAt(432, 48), "\"abcdefgh\"");
  EXPECT_STREQ(WifiInterfaceName(), "wlan0");
  EXPECT_TRUE(ZeroAt(68, 96 + 96 + 12));
  // Covers the number at 324, which no key here sets, and everything up to the SSID at 384.
  EXPECT_TRUE(ZeroAt(324, 60));
}

TEST_F(wifi_config_Read, SsidAndPassphraseAreCutAt48AndMayFillTheirField) {
  std::string ssid(60, 's');
  std::string pass(60, 'p');
  ASSERT_EQ(ReadFactory("SSID=" + ssid + "\nWPAPSK=" + pass + "\n"), 1);
  // The quoted text has 62 characters. The field takes the opening quote and 47 letters, which
  // fills all 48 bytes and leaves neither a closing quote nor a NUL.
  EXPECT_EQ(TextAt(384, 48), "\"" + std::string(47, 's'));
  EXPECT_EQ(TextAt(432, 48), "\"" + std::string(47, 'p'));
  // The kept text is longer than the record's field and still has all 60 letters and both quotes.
  EXPECT_EQ(Text(WIFI_KEY_SSID), "\"" + ssid + "\"");
}

// ---- Keys and values ----

TEST_F(wifi_config_Read, KeysAndValuesFollowTheLineRules) {
  struct Case {
    const char* what;
    std::string file;
    WifiConfigKey key;
    std::string text;  // the kept text
  };
  // The key is everything before the first =, compared exactly: "APIP " with a space is another
  // key, while a space after the = belongs to the value. An expected empty text means either that
  // the key was not recognised or that its value is empty. The 127-character limit includes the
  // slash added to a mount, so 126 of the 200 letters remain.
  const Case cases[] = {
      {"exact key with a space", "AP DRIVER=/lib/a.ko,/lib/b.ko\n", WIFI_KEY_AP_DRIVER,
       "/lib/a.ko,/lib/b.ko"},
      {"case counts", "ap driver=/lib/a.ko\n", WIFI_KEY_AP_DRIVER, ""},
      {"spaces around =", "APIP = 192.168.1.1\n", WIFI_KEY_APIP, ""},
      {"space before =", "APIP =192.168.1.1\n", WIFI_KEY_APIP, ""},
      {"later duplicate wins", "APIP=10.0.0.1\nAPIP=10.0.1.1\n", WIFI_KEY_APIP, "10.0.1.1"},
      {"CRLF", "APIP=10.0.0.1\r\n", WIFI_KEY_APIP, "10.0.0.1"},
      {"ends at CR", "UUID=abc\rdef\n", WIFI_KEY_UUID, "abc"},
      {"keeps a further =", "UUID=a=b\n", WIFI_KEY_UUID, "a=b"},
      {"spaces in the value", "AuthMode= WPA2 \n", WIFI_KEY_AUTHMODE, " WPA2 "},
      {"empty value", "EncrypType=\n", WIFI_KEY_ENCRYPTYPE, ""},
      {"no =", "DRIVER\n", WIFI_KEY_DRIVER, ""},
      {"text cut at 127", "UUID=" + std::string(200, 'u') + "\n", WIFI_KEY_UUID,
       std::string(127, 'u')},
      {"mount gets a slash", "STREAM MNT=live\n", WIFI_KEY_STREAM_MNT, "/live"},
      {"mount cut at 127 with its slash", "STREAM MNT=" + std::string(200, 'm') + "\n",
       WIFI_KEY_STREAM_MNT, "/" + std::string(126, 'm')},
      {"number kept as written", "STREAM WIDTH=abc\n", WIFI_KEY_STREAM_WIDTH, "abc"},
      {"text-only keys", "DRIVER=d\nIP=i\nPORT=p\n", WIFI_KEY_PORT, "p"},
  };
  for (const Case& c : cases) {
    TempBoard board;
    ASSERT_EQ(ReadFactory(c.file), 1);
    EXPECT_EQ(Text(c.key), c.text) << c.what;
  }
}

TEST_F(wifi_config_Read, NumbersAndFieldsAreCut) {
  struct Case {
    std::string file;
    size_t offset;
    int32_t number;    // for a number field
    std::string text;  // for a text field
    size_t width;      // 0: a number field
  };
  // Numbers are read from the front: " 720" gives 720, "30fps" gives 30 and "abc" gives 0. A value
  // too large for 32 bits becomes INT32_MAX, and an empty port becomes 0 instead of the default
  // 9010. Text fields here keep room for a NUL, so 40 characters leave 31 in a field of 32, unlike
  // the SSID's field.
  const Case cases[] = {
      {"STREAM WIDTH=abc\n", 308, 0, "", 0},
      {"STREAM FPS=30fps\n", 320, 30, "", 0},
      {"STREAM HEIGHT= 720\n", 312, 720, "", 0},
      {"STREAM VIDEO=-2\n", 272, -2, "", 0},
      {"STREAM BITRATE=99999999999\n", 316, INT32_MAX, "", 0},
      {"STREAM PORT=\n", 32, 0, "", 0},
      {"STREAM IP=" + std::string(40, '1') + "\n", 0, 0, std::string(31, '1'), 32},
      {"STREAM ENC=" + std::string(40, 'e') + "\n", 276, 0, std::string(31, 'e'), 32},
      {"STREAM MNT=" + std::string(20, 'm') + "\n", 52, 0, "/" + std::string(14, 'm'), 16},
      {"INTERFACE=" + std::string(20, 'i') + "\n", 36, 0, std::string(15, 'i'), 16},
  };
  for (const Case& c : cases) {
    TempBoard board;
    ASSERT_EQ(ReadFactory(c.file), 1);
    // The width chooses the check, since offset 0 is itself a valid text field.
    if (c.width)
      EXPECT_EQ(TextAt(c.offset, c.width), c.text) << c.file;
    else
      EXPECT_EQ(I32At(c.offset), c.number) << c.file;
  }
}

TEST_F(wifi_config_Read, TheProcessUsesTheInterfaceOnlyWhenItIsAName) {
  struct Case {
    const char* value;  // null: no INTERFACE line
    const char* used;
  };
  // The name becomes part of a path below /sys/class/net, so slashes and ".." must not get
  // through. The sixteen-character name is one too long, since Linux allows 15 and a NUL.
  const Case cases[] = {
      {nullptr, "ra0"},  {"wlan0", "wlan0"},          {"", "ra0"},   {"../../mnt/mmc", "ra0"},
      {"wl an0", "ra0"}, {"0123456789abcdef", "ra0"}, {"..", "ra0"}, {"wlan0:1", "ra0"},
  };
  for (const Case& c : cases) {
    TempBoard board;
    StdoutCapture out;
    ASSERT_EQ(ReadFactory(c.value ? std::string("INTERFACE=") + c.value + "\n" : "SSID=x\n"), 1);
    std::string printed = out.Take();
    EXPECT_STREQ(WifiInterfaceName(), c.used) << (c.value ? c.value : "absent");
    // An empty value counts as refused and is reported, while a missing INTERFACE line falls back
    // to ra0 silently.
    bool refused = c.value && strcmp(c.used, c.value) != 0;
    EXPECT_EQ(printed.find("is not an interface name") != std::string::npos, refused) << printed;
  }
}

// ---- SSID and passphrase ----

TEST_F(wifi_config_Read, SsidIsQuotedAndTakesTheModelCode) {
  struct Case {
    const char* value;
    const char* kept;
  };
  // The marker is replaced by the model code and whatever follows it is dropped, so "tail"
  // disappears. Quotes already in the file are not doubled, and an empty name still becomes a pair
  // of quotes, which wifi_verify_ap rejects as too short.
  const Case cases[] = {
      {"MYAP##_##MODEL_NAME", "\"MYAP_TZ84\""},
      {"\"MYAP##_##MODEL_NAME\"", "\"MYAP_TZ84\""},
      {"MYAP##_##MODEL_NAMEtail", "\"MYAP_TZ84\""},
      {"##_##MODEL_NAME", "\"_TZ84\""},
      {"Road", "\"Road\""},
      {"\"Road\"", "\"Road\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    TempBoard board;
    ASSERT_EQ(ReadFactory(std::string("SSID=") + c.value + "\n"), 1);
    EXPECT_EQ(Text(WIFI_KEY_SSID), c.kept) << c.value;
    EXPECT_EQ(TextAt(384, 48), c.kept) << c.value;
  }
}

TEST_F(wifi_config_Read, PassphraseIsQuotedTheSameWayWithoutTheModelCode) {
  struct Case {
    const char* value;
    const char* kept;
  };
  // The last row holds the SSID's marker and must come back unchanged: a passphrase may contain
  // those characters as they are.
  const Case cases[] = {
      {"secret99", "\"secret99\""},
      {"\"secret99\"", "\"secret99\""},
      {"pw##_##MODEL_NAME", "\"pw##_##MODEL_NAME\""},
  };
  for (const Case& c : cases) {
    TempBoard board;
    ASSERT_EQ(ReadFactory(std::string("WPAPSK=") + c.value + "\n"), 1);
    EXPECT_EQ(Text(WIFI_KEY_WPAPSK), c.kept) << c.value;
  }
}

// ---- The level-3 dump ----

TEST_F(wifi_config_Read, DumpsTheKeysInTableOrderWithoutThePassphrase) {
  // The keys stand in the reverse of the expected order, so a dump that followed the file instead
  // of the table would fail.
  const std::string file =
      "WPAPSK=TopSecret77\n"
      "SSID=MYAP##_##MODEL_NAME\n"
      "EncrypType=AES\n"
      "AuthMode=WPA2PSK\n"
      "APIP=192.168.1.1\n"
      "UUID=u-1\n"
      "STREAM FPS=15\n"
      "STREAM BITRATE=512000\n"
      "STREAM HEIGHT=480\n"
      "STREAM WIDTH=640\n"
      "STREAM ENC=H264\n"
      "STREAM MNT=live\n"
      "STREAM VIDEO=abc\n"
      "STREAM PORT=9010\n"
      "STREAM IP=224.1.1.1\n"
      "PORT=80\n"
      "IP=192.168.1.1\n"
      "AP DRIVER=/a.ko\n"
      "DRIVER=d\n"
      "INTERFACE=wlan0\n";
  StdoutCapture out;
  ASSERT_EQ(ReadFactory(file), 1);
  // The whole output is compared, so one extra line, such as the passphrase, fails the test. The
  // dump shows values after parsing: the mount has its slash and the video value abc is printed as
  // 0.
  EXPECT_EQ(out.Take(),
            "[WIFI] Internal config:/mnt/blackbox/bin/network_ap.cfg\n"
            "[WIFI] INTERFACE:wlan0\n"
            "[WIFI] DRIVER:d\n"
            "[WIFI] AP DRIVER:/a.ko\n"
            "[WIFI] IP:192.168.1.1\n"
            "[WIFI] PORT:80\n"
            "[WIFI] STREAM IP:224.1.1.1\n"
            "[WIFI] STREAM PORT:9010\n"
            "[WIFI] STREAM VIDEO:0\n"
            "[WIFI] STREAM MNT:/live\n"
            "[WIFI] STREAM ENC:H264\n"
            "[WIFI] STREAM WIDTH:640\n"
            "[WIFI] STREAM HEIGHT:480\n"
            "[WIFI] STREAM BITRATE:512000\n"
            "[WIFI] STREAM FPS:15\n"
            "[WIFI] UUID:u-1\n"
            "[WIFI] APIP:192.168.1.1\n"
            "[WIFI] AuthMode:WPA2PSK\n"
            "[WIFI] EncrypType:AES\n"
            "[WIFI] SSID:\"MYAP_TZ84\"\n");
}

TEST_F(wifi_config_Read, DumpsOnlyTheKeysReadAndOnlyAtLevel3) {
  {
    // The block ends this capture before the level changes and a second one starts.
    StdoutCapture out;
    ASSERT_EQ(ReadFactory("APIP=1.2.3.4\nWPAPSK=TopSecret77\n"), 1);
    EXPECT_EQ(out.Take(),
              "[WIFI] Internal config:/mnt/blackbox/bin/network_ap.cfg\n[WIFI] APIP:1.2.3.4\n");
  }
  wifitest::SetWifiLevel("2");
  StdoutCapture out;
  // Reads the same factory file again, so only the level can explain the missing lines.
  ASSERT_EQ(wifi_get_config(), 1);
  EXPECT_EQ(out.Take(), "");
}

// ---- Bad input ----

TEST_F(wifi_config_Read, TheTailOfAnOverlongLineIsSkipped) {
  // 255 characters are read; the rest must not come back as a line that sets
  // the driver list.
  std::string line = "UUID=" + std::string(250, 'x') + "AP DRIVER=/mnt/mmc/evil.ko";
  ASSERT_EQ(ReadFactory(line + "\nAPIP=10.0.0.1\n"), 1);
  EXPECT_EQ(Text(WIFI_KEY_AP_DRIVER), "");
  EXPECT_EQ(Text(WIFI_KEY_UUID), std::string(127, 'x'));
  // Shows that skipping stops at the newline and does not swallow the following line.
  EXPECT_EQ(Text(WIFI_KEY_APIP), "10.0.0.1");

  // A line of exactly 255 characters is whole, and the next line is read.
  TempBoard board;
  // At exactly 255 characters only the newline is left unread. Treating that as an overlong line
  // must not cost the next one.
  std::string full = "UUID=" + std::string(250, 'y');
  ASSERT_EQ(ReadFactory(full + "\nAP DRIVER=/a.ko\n"), 1);
  EXPECT_EQ(Text(WIFI_KEY_AP_DRIVER), "/a.ko");
}

TEST_F(wifi_config_Read, ReadsOddFilesWithoutHarm) {
  std::string binary = "APIP=10.0.0.1\n";
  // 37 is odd, so 256 steps go through every byte value once and 512 go through them twice,
  // including NUL, CR and newline.
  for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  // The newline ends the junk so that the port starts a line of its own; the missing final newline
  // tests the end of the file as well.
  binary += "\nSTREAM PORT=77";
  struct Case {
    const char* what;
    std::string file;
    std::string apip;
    int32_t port;
  };
  // The good lines around the damage must still count. In the NUL row the value ends at the NUL
  // and the next line is read; lines with nothing before the = set no key and leave port 9010.
  const Case cases[] = {
      {"empty file", "", "", 9010},
      {"CRLF", "APIP=10.0.0.1\r\nSTREAM PORT=77\r\n", "10.0.0.1", 77},
      {"no final newline", "APIP=10.0.0.1\nSTREAM PORT=77", "10.0.0.1", 77},
      {"binary bytes", binary, "10.0.0.1", 77},
      {"NUL in a line", WithNul("APIP=10.0.0.1\0junk\nSTREAM PORT=77\n"), "10.0.0.1", 77},
      {"only newlines", "\n\n\r\n=\n==\n", "", 9010},
  };
  for (const Case& c : cases) {
    TempBoard board;
    ASSERT_EQ(ReadFactory(c.file), 1) << c.what;
    EXPECT_EQ(Text(WIFI_KEY_APIP), c.apip) << c.what;
    EXPECT_EQ(I32At(32), c.port) << c.what;
  }
}

TEST_F(wifi_config_Read, ReadingAgainStartsFromTheDefaults) {
  ASSERT_EQ(ReadFactory("APIP=10.0.0.1\nSTREAM PORT=77\nINTERFACE=wlan0\n"), 1);
  // The second file names none of the first one's keys, so any old value left over would show in
  // the checks below.
  ASSERT_EQ(ReadFactory("SSID=x\n"), 1);
  EXPECT_EQ(Text(WIFI_KEY_APIP), "");
  EXPECT_EQ(I32At(32), 9010);
  EXPECT_STREQ(WifiInterfaceName(), "ra0");
}

// ---- The factory file shipped with the programs ----

TEST(wifi_config_FactoryFile, NamesTheAccessPointAndHoldsAUsablePassphrase) {
  // This test does not use the fixture, so it makes its own board and sets the log level itself.
  TempBoard board;
  wifitest::SetWifiLevel("0");
  // Read from the source tree, so an edit of the shipped file is checked without installing it.
  std::ifstream shipped(std::string(BB_SOURCE_DIR) + "/roadlink/network_ap.cfg", std::ios::binary);
  ASSERT_TRUE(shipped.good());
  std::ostringstream content;
  content << shipped.rdbuf();
  WriteBoardFile(kWifiFactoryConfigPath, content.str());
  ASSERT_EQ(wifi_get_config(), 1);
  for (WifiConfigKey key : {WIFI_KEY_INTERFACE, WIFI_KEY_AP_DRIVER, WIFI_KEY_APIP})
    EXPECT_STRNE(WifiConfigText(key), "") << WifiConfigKeyName(key);
  EXPECT_STREQ(WifiConfigText(WIFI_KEY_SSID), "\"MYAP_TZ84\"");
  std::string passphrase = WifiConfigText(WIFI_KEY_WPAPSK);
  // The 2 stands for the quotes around the kept passphrase; the limits apply to the text between
  // them.
  ASSERT_GE(passphrase.size(), 2u + kWifiPassphraseMin);
  ASSERT_LE(passphrase.size(), 2u + kWifiPassphraseMax);
  for (unsigned char c : passphrase.substr(1, passphrase.size() - 2))
    EXPECT_TRUE(c >= 0x20 && c != 0x7f && c != '"') << passphrase;
  EXPECT_EQ(WifiIsExternalConfig(), 0);
}

}  // namespace
