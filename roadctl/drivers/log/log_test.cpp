// The log driver on a board root's card folder: the text logs opened,
// pushed, written by the thread's pass and closed; protection; failing
// writes; and the boot log created, loaded, ringed and saved.
#include "drivers/log/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "drivers/base/stepped_driver.h"
#include "drivers/temp/temp.h"

namespace {

using ctltest::StdoutCapture;

// Runs CLog against the fixture's board folder and checks the bytes it leaves there. A test makes
// the driver through Make, calls it directly, steps its periodic work with Pass where needed, and
// reads the files back through board_. Boot log tests share one layout: 50-byte rows, with row 0
// holding a four-digit row count and events from row 1 on. A prepared boot.log has to be written
// before BootEnable, which loads it.
constexpr char kFolder[] = "/mnt/mmc/.CONFIG";
constexpr char kBoot[] = "/mnt/mmc/.CONFIG/boot.log";
// Matches the shape of a stamp such as [2026/01/02-03:04:05], 21 characters, not its value, so the
// tests do not depend on the clock.
const std::string kStamp = R"(\[\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\])";

std::string In(const char* file) { return std::string(kFolder) + "/" + file; }

// The 50-byte row n of a boot log image.
std::string Row(const std::string& image, int n) { return image.substr(static_cast<size_t>(n) * 50, 50); }
// A row is a 21-character stamp, a space, 26 characters of text and CR LF: 21 + 1 + 26 + 2 = 50.
// The text therefore starts at 22.
std::string RowText(const std::string& image, int n) { return Row(image, n).substr(22, 26); }

class LogTest : public drvtest::SteppedDriverTest {
 protected:
  // The variable named in the driver's constructor is set before a driver is made. The empty
  // bootlog.txt is the marker without which BootEnable refuses, so a test of that refusal has to
  // remove it.
  LogTest() {
    setenv("BB_DEBUG_LOG", "3", 1);
    board_.WriteFile(In("bootlog.txt"), "");
  }
  // The log driver goes first because it was given the pointer to temp_. Both go before the
  // variable is unset and the base fixture is torn down.
  ~LogTest() override {
    log_.reset();
    temp_.reset();
    unsetenv("BB_DEBUG_LOG");
  }
  // The battery driver is always null here. On a second call the new driver is constructed before
  // the assignment deletes the old one, so a test that needs one at a time resets log_ first.
  CLog& Make(CTemp* temp = nullptr) {
    log_ = std::make_unique<CLog>(20, "Log Driver", nullptr, temp);
    return *log_;
  }
  std::string File(const char* name) { return board_.ReadFile(In(name)); }
  bool Has(const char* name) { return board_.Exists(In(name)); }
  // A boot.log of these rows' texts (each padded to 26) with that header.
  void BootFile(const std::string& header, const std::vector<std::string>& texts, size_t size = 49152) {
    // Bytes not covered by a row stay zero, as in a log that is not yet full.
    std::string image(size, '\0');
    // The header must be 4 characters to fill its row: 4 + 44 spaces + CR LF = 50.
    std::string h = header + std::string(44, ' ') + "\r\n";
    image.replace(0, std::min(h.size(), size), h.substr(0, std::min(h.size(), size)));
    // Row i + 1 ends at (i + 2) * 50, so a row that would not fit whole is left out. A size of 200
    // takes the header and exactly three rows.
    for (size_t i = 0; i < texts.size() && (i + 2) * 50 <= size; ++i) {
      // Texts may be at most 26 characters: the subtraction is unsigned, and a longer text would
      // ask for an enormous padding string.
      std::string t = texts[i] + std::string(26 - texts[i].size(), ' ');
      image.replace((i + 1) * 50, 50, "[2026/01/02-03:04:05] " + t + "\r\n");
    }
    board_.WriteFile(kBoot, image);
  }
  std::unique_ptr<CTemp> temp_;
  std::unique_ptr<CLog> log_;
};

TEST_F(LogTest, TextLogsStartPushAndEnd) {
  CLog& log = Make();
  EXPECT_EQ(log.IsLogEnable(), 0);
  EXPECT_EQ(log.GpsEnable(), 1);
  EXPECT_EQ(log.GSensorEnable(), 1);
  EXPECT_EQ(log.OBDEnable(), 1);
  EXPECT_EQ(log.IsLogEnable(), 1);
  EXPECT_EQ(log.IsEnable(), 0) << "only the voltage and temperature logs enable the driver";
  const std::string sentence = "$GPRMC,090506.00,A,3733.99,N,12658.48,E,0.0,,010324,,,A*6B\r\n";
  // The sentence goes into the file as it is, with its own line end. The g-sensor and OBD pushes
  // below get a stamp and a comma in front.
  EXPECT_EQ(log.GpsLogPush(sentence.c_str(), static_cast<int>(sentence.size())), 1);
  EXPECT_EQ(log.GSensorLogPush(0.0f, 0.0f, -1.0f), 1);
  EXPECT_EQ(log.OBDLogPush("RPM 800\r\n"), 1);
  EXPECT_EQ(log.LogClose(), 1);
  EXPECT_EQ(log.IsLogEnable(), 0);
  // regex_match has to cover the whole file, so a stray or repeated line fails the test as surely
  // as a missing one.
  EXPECT_TRUE(std::regex_match(File("gpslog.txt"), std::regex(kStamp + R"( Start\r\n)" + "\\$GPRMC[^\r]*\\*6B\r\n" +
                                                                 kStamp + R"( End\r\n)")))
      << File("gpslog.txt");
  EXPECT_TRUE(std::regex_match(File("gsensorlog.txt"), std::regex(kStamp + R"( Start\r\n)" + kStamp +
                                                                     R"(,X:0\.000,Y:0\.000,Z:-1\.000\r\n)" + kStamp +
                                                                     R"( End\r\n)")))
      << File("gsensorlog.txt");
  EXPECT_TRUE(std::regex_match(File("obdlog.txt"), std::regex(kStamp + R"( Start\r\n)" + kStamp + R"(,RPM 800\r\n)" +
                                                                 kStamp + R"( End\r\n)")))
      << File("obdlog.txt");
  EXPECT_FALSE(Has("voltagelog.txt"));
  EXPECT_FALSE(Has("templog.txt"));
  // A second open appends after the first run.
  log.GpsEnable();
  log.LogClose();
  // With each stamp replaced by T the two runs can be compared as plain text. The first End
  // directly followed by a second Start shows that reopening did not truncate the file.
  EXPECT_EQ(std::regex_replace(File("gpslog.txt"), std::regex(kStamp), "T").find("T End\r\nT Start\r\nT End\r\n") !=
                std::string::npos,
            true);
}

TEST_F(LogTest, PeriodicLinesOnlyForOpenLogs) {
  temp_ = std::make_unique<CTemp>(8, "Temp Driver", nullptr, nullptr, nullptr);
  board_.WriteFile("/sys/devices/virtual/thermal/thermal_zone0/temp", "45000\n");
  // The loop makes kSamples + 1 passes, after which the zone's 45000 is expected to read as 45.
  for (int i = 0; i <= CTemp::kSamples; ++i) temp_->Pass();
  ASSERT_EQ(temp_->GetTemp(), 45);
  CLog& log = Make(temp_.get());
  log.Pass();
  EXPECT_FALSE(Has("templog.txt")) << "nothing open";
  EXPECT_EQ(log.TemperatureEnable(), 1);
  EXPECT_EQ(log.IsEnable(), 1) << "the temperature log enables the driver";
  EXPECT_EQ(log.VoltageEnable(), 1);
  log.Pass();
  log.Pass();
  std::string text = File("templog.txt");
  // The group opens in the first raw string and closes in the last, and {2} asks for exactly one
  // line for each of the two passes since the log was opened. The earlier pass left none.
  EXPECT_TRUE(std::regex_match(text, std::regex(kStamp + R"( Start\r\n()" + kStamp +
                                                R"(,TEMP:045'C, CPU:000'C, ISP:000'C\r\n){2})")))
      << text;
  EXPECT_TRUE(std::regex_match(File("voltagelog.txt"), std::regex(kStamp + R"( Start\r\n)")))
      << "no battery driver, no voltage lines: " << File("voltagelog.txt");
}

TEST_F(LogTest, GpsPushCutAtLimitOrNulAndRefusedWhenClosed) {
  CLog& log = Make();
  {
    StdoutCapture out;
    EXPECT_EQ(log.GpsLogPush("$GPGSA,A,3\r\n", 12), 0);
    EXPECT_NE(out.Take().find("GPS Log is not enable. push data:$GPGSA,A,3"), std::string::npos);
  }
  EXPECT_FALSE(Has("gpslog.txt"));
  log.GpsEnable();
  std::string start = File("gpslog.txt");
  std::string longRead(300, 'x');
  // A push is cut at 255 bytes, so 45 of these 300 are dropped, and no line end is added.
  log.GpsLogPush(longRead.c_str(), 300);
  EXPECT_EQ(File("gpslog.txt").substr(start.size()), std::string(255, 'x'));
  // The explicit length 16 keeps the NUL inside the string: 8 characters, the NUL, then 7 of
  // garbage. The push stops at the NUL although the length covers more, so the next write begins
  // at 255 + 8 = 263.
  std::string withNul("$GPGSV,1\0garbage", 16);
  log.GpsLogPush(withNul.data(), static_cast<int>(withNul.size()));
  EXPECT_EQ(File("gpslog.txt").substr(start.size() + 255), "$GPGSV,1");
  log.GpsLogPush("$GPRMC,1234", 5);
  EXPECT_EQ(File("gpslog.txt").substr(start.size() + 263), "$GPRM") << "the length given";
  {
    // The GPS log is open at this point, which must not let a g-sensor push through.
    StdoutCapture out;
    EXPECT_EQ(log.GSensorLogPush(0, 0, 0), 0);
    EXPECT_NE(out.Take().find("GSensor Log is not enable"), std::string::npos);
  }
}

TEST_F(LogTest, ProtectBlocksOpeningWritingCreatingAndClosing) {
  // The file exists beforehand, so its staying empty proves that the refused GpsEnable did not
  // write a Start line.
  board_.WriteFile(In("gpslog.txt"), "");
  CLog& log = Make();
  // Opened before protection is switched on, to show that an open log is neither written nor
  // closed while it lasts.
  EXPECT_EQ(log.GSensorEnable(), 1);
  log.LogProtect(1);
  std::string gsensor = File("gsensorlog.txt");
  {
    StdoutCapture out;
    EXPECT_EQ(log.GpsEnable(), 0);
    EXPECT_EQ(log.LogClose(), 0);
    EXPECT_EQ(log.GSensorLogPush(1, 2, 3), 0);
    // The marker is present in this fixture, so the refusal can come only from the protection.
    EXPECT_EQ(log.BootEnable(1, 0, nullptr, nullptr), 0);
    std::string text = out.Take();
    EXPECT_NE(text.find("[BOOT LOG] GpsEnable protect"), std::string::npos);
    EXPECT_NE(text.find("[BOOT LOG] LogClose protect"), std::string::npos);
    EXPECT_NE(text.find("[BOOT LOG] BootEnable protect"), std::string::npos);
  }
  EXPECT_EQ(log.IsGpsEnable(), 0);
  EXPECT_EQ(File("gpslog.txt"), "") << "not opened although its file exists";
  EXPECT_EQ(log.IsGSensorEnable(), 1) << "LogClose left it open";
  EXPECT_EQ(File("gsensorlog.txt"), gsensor) << "nothing written";
  EXPECT_FALSE(board_.Exists(kBoot)) << "nothing created";
  log.LogProtect(0);
  EXPECT_EQ(log.LogClose(), 1);
  EXPECT_NE(File("gsensorlog.txt").find(" End\r\n"), std::string::npos);
}

TEST_F(LogTest, FailingWritesLoggedOnceAndClosedAll) {
  CLog& log = Make();
  log.GSensorEnable();
  // The descriptor now leads to a pipe nobody reads, as a card that went away.
  int fd = -1;
  // The driver does not expose its descriptor, so it is found by the path its /proc link leads to.
  // Numbers 0 to 2 are the standard streams.
  for (int i = 3; i < 1024 && fd < 0; ++i) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", i);
    // readlink adds no terminator, hence the string built from the returned length.
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)).find("gsensorlog.txt") != std::string::npos) fd = i;
  }
  ASSERT_GE(fd, 0);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  // dup2 puts the pipe's write end under the number the driver already holds. With the read end
  // closed, each of its writes fails with EPIPE.
  ASSERT_EQ(dup2(ends[1], fd), fd);
  close(ends[1]);
  // The default action of SIGPIPE would end the test process at the first failing write. Ignored,
  // the signal leaves just the error return for the driver to handle.
  sighandler_t previous = signal(SIGPIPE, SIG_IGN);
  std::string text;
  {
    StdoutCapture out;
    // Five failing pushes, and the close after them, must print the error one time in total.
    for (int i = 0; i < 5; ++i) log.GSensorLogPush(0, 0, -1);
    EXPECT_EQ(log.LogClose(), 1);
    text = out.Take();
  }
  signal(SIGPIPE, previous);
  size_t first = text.find("GSensor Log write error.");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("GSensor Log write error.", first + 1), std::string::npos) << "one line a failure run";
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed all the same";
  EXPECT_EQ(log.IsLogEnable(), 0);
}

TEST(BootLogTextTest, EventTexts) {
  struct Case {
    int type, a;
    float v;
    int t, cameras;
    const char* want;  // null: invalid
  };
  // The texts are padded to 26 characters. Codes print as four hex digits, so 0x12 gives 0012.
  // Type 18 omits a code of 0, while type 20 prints (0000) for 0 and omits the code for -1.
  // Temperatures take at least three digits: 5 gives 005, and -100 keeps its sign.
  const Case cases[] = {
      {0, 0, 12.44f, 25, 2, "BOOT 12.4V 025`C 2CH      "},
      {0, 0, 12.6f, 45, 1, "BOOT 12.6V 045`C 1CH      "},
      {1, -1, 0, 0, 1, "DRIVE ON                  "},
      {3, -1, 12.0f, 30, 1, "DRIVE TO PARK 12.0V 030`C "},
      {4, -1, 13.9f, 5, 1, "PARK TO DRIVE 13.9V 005`C "},
      {10, 0, 11.5f, 20, 1, "OFF-LOW VOLT 11.5V 020`C  "},
      {12, 0, 12.1f, 85, 1, "OFF-HIGH TEMP 12.1V 085`C "},
      {14, 0, 12.1f, 40, 1, "RESET-DRIVE 12.1V 040`C   "},
      {15, 0, 0, 0, 1, "RESET                     "},
      {18, 0, 0, 0, 1, "START-ERROR               "},
      {18, 0x12, 0, 0, 1, "START-ERROR:0012          "},
      {20, 0, 0, 0, 1, "ENC-ERROR(0000)           "},
      {20, -1, 0, 0, 1, "ENC-ERROR                 "},
      {21, 7, 0, 0, 1, "SIG-ERROR(0007)           "},
      {23, 0xabc, 0, 0, 1, "BB-ERROR(0abc)            "},
      {24, 1, 0, 0, 1, "GUI-ERROR(0001)           "},
      {26, 0, 0, 0, 1, "PARK GSENSOR EVT          "},
      {30, 0, 0, 0, 1, "NO WIFI                   "},
      {0, 0, 123.4f, -100, 1, "BOOT 123.4V -100`C 1CH    "},
      {16, 0, 0, 0, 1, nullptr},
      {17, 0, 0, 0, 1, nullptr},
      {31, 0, 0, 0, 1, nullptr},
      {-1, 0, 0, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    char text[CLog::kTextSize + 1];
    bool valid = CLog::BootEventText(c.type, c.a, c.v, c.t, c.cameras, text);
    EXPECT_EQ(valid, c.want != nullptr) << c.type;
    // An invalid type still fills the buffer, with the padded UNKNOWN text, so the result can be
    // printed without checking the return value.
    EXPECT_EQ(std::string(text), c.want ? c.want : "UNKNOWN                   ") << c.type << "/" << c.a;
  }
}

TEST_F(LogTest, BootLogCreatedWithItsBootRow) {
  CLog& log = Make();
  int boots = -1, offs = -1;
  EXPECT_EQ(log.BootEnable(1, 0, &boots, &offs), 1);
  // The counts cover the rows found before this start. The BOOT row that BootEnable adds is not
  // among them, although the header already says 0001.
  EXPECT_EQ(boots, 0);
  EXPECT_EQ(offs, 0);
  EXPECT_EQ(log.BootLogReady(), 1);
  std::string image = board_.ReadFile(kBoot);
  ASSERT_EQ(image.size(), 49152u);
  EXPECT_EQ(Row(image, 0), "0001" + std::string(44, ' ') + "\r\n");
  // Without battery and temperature drivers the row shows 0.0V and 000.
  EXPECT_TRUE(std::regex_match(Row(image, 1), std::regex(kStamp + R"( BOOT 0\.0V 000`C 1CH       \r\n)"))) << Row(image, 1);
  EXPECT_EQ(image.substr(100), std::string(49152 - 100, '\0'));
  EXPECT_EQ(log.BootLogPush(0, 1, -1), 1);
  for (int type : {16, 17, 31}) EXPECT_EQ(log.BootLogPush(0, type, 0), 0) << type;
  image = board_.ReadFile(kBoot);
  EXPECT_EQ(image.substr(0, 4), "0002");
  EXPECT_EQ(RowText(image, 2), "DRIVE ON                  ");
  // Bytes 150 to 199 are row 3, the next free one after the header, BOOT and DRIVE ON.
  EXPECT_EQ(image.substr(150, 50), std::string(50, '\0')) << "invalid types wrote nothing";
  // The last row, then nothing more is saved.
  EXPECT_EQ(log.BootLogPush(1, 20, 0), 1);
  {
    StdoutCapture out;
    EXPECT_EQ(log.BootLogPush(0, 8, 0), 0);
    EXPECT_NE(out.Take().find("OFF-KEY"), std::string::npos) << "printed all the same";
  }
  image = board_.ReadFile(kBoot);
  EXPECT_EQ(image.substr(0, 4), "0003");
  EXPECT_EQ(RowText(image, 3), "ENC-ERROR(0000)           ");
  EXPECT_EQ(log.BootCount(), 3);
}

TEST_F(LogTest, BootLogNeedsItsMarkerAndIsCreatedAgain) {
  unlink(board_.Host(In("bootlog.txt")).c_str());
  CLog& log = Make();
  EXPECT_EQ(log.BootEnable(1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(log.IsBootEnable(), 0);
  EXPECT_EQ(log.BootLogReady(), 0);
  {
    StdoutCapture out;
    EXPECT_EQ(log.BootLogPush(0, 1, 0), 0);
    EXPECT_NE(out.Take().find("BootLogPush Error. Boot Log is not ready"), std::string::npos);
  }
  EXPECT_FALSE(board_.Exists(kBoot));
  board_.WriteFile(In("bootlog.txt"), "");
  // The same object succeeds once the marker is back, so an earlier refusal is not final. With
  // countRows 0 the BOOT row is still added, as the count of 0002 below shows.
  ASSERT_EQ(log.BootEnable(0, 0, nullptr, nullptr), 1);
  unlink(board_.Host(kBoot).c_str());
  // The file is gone but the image is still in memory, so this save writes all of it and not just
  // the new row.
  EXPECT_EQ(log.BootLogPush(0, 2, 0), 1);
  std::string image = board_.ReadFile(kBoot);
  ASSERT_EQ(image.size(), 49152u) << "created again at the save";
  EXPECT_EQ(image.substr(0, 4), "0002");
  EXPECT_EQ(RowText(image, 1).substr(0, 4), "BOOT") << "the rows in memory kept";
  EXPECT_EQ(RowText(image, 2), "PARK ON                   ");
}

TEST_F(LogTest, LoadedRowsCountedAndTheRingDropsTheOldest) {
  std::vector<std::string> texts;
  // BOOT falls on rows 1, 101 up to 701 and OFF-KEY on 2, 102 up to 702, eight of each. The log is
  // full at 800, so the BOOT row of this start has to push out row 1.
  for (int i = 1; i <= 800; ++i) texts.push_back(i % 100 == 1 ? "BOOT" : i % 100 == 2 ? "OFF-KEY" : "ROW " + std::to_string(i));
  BootFile("0800", texts);
  CLog& log = Make();
  int boots = 0, offs = 0;
  ASSERT_EQ(log.BootEnable(1, 0, &boots, &offs), 1);
  // Counted before the shift: the BOOT row about to be dropped is included and the new one is not.
  EXPECT_EQ(boots, 8);
  EXPECT_EQ(offs, 8);
  std::string image = board_.ReadFile(kBoot);
  EXPECT_EQ(image.substr(0, 4), "0800");
  EXPECT_EQ(RowText(image, 1), "OFF-KEY                   ") << "row 1 dropped, the rest moved up";
  EXPECT_EQ(RowText(image, 799), "ROW 800                   ");
  EXPECT_EQ(RowText(image, 800).substr(0, 4), "BOOT");
  EXPECT_EQ(log.BootCount(), 800);
}

TEST_F(LogTest, HeaderCountsTakenSafely) {
  struct Case {
    std::string header;
    size_t size;
    int rows;      // rows before the BOOT push
    int boots;     // BOOT rows counted
  };
  const std::vector<std::string> texts = {"BOOT", "OFF-ACC OUT", "BOOT"};
  // A count above 800 is cut to 800, and a negative or non-numeric one gives 0 rows. The header
  // decides how many rows count: 0002 hides the second BOOT. The 200-byte file ends right after
  // row 3, and the 60000-byte one is larger than the image.
  const Case cases[] = {
      {"0003", 49152, 3, 2}, {"0900", 49152, 800, 2}, {"-003", 49152, 0, 0}, {"ab12", 49152, 0, 0},
      {"0002", 49152, 2, 1}, {"0003", 200, 3, 2},     {"0003", 60000, 3, 2},
  };
  for (const Case& c : cases) {
    BootFile(c.header, texts, c.size);
    CLog& log = Make();
    int boots = -1, offs = -1;
    ASSERT_EQ(log.BootEnable(1, 0, &boots, &offs), 1) << c.header;
    EXPECT_EQ(boots, c.boots) << c.header << " " << c.size;
    // The BOOT row adds one, except in a full log, where the oldest row makes room and the count
    // stays 800.
    EXPECT_EQ(log.BootCount(), c.rows < 800 ? c.rows + 1 : 800) << c.header << " " << c.size;
    std::string image = board_.ReadFile(kBoot);
    EXPECT_EQ(image.size(), std::max<size_t>(c.size, 49152)) << c.header;
    if (c.size == 200) {
      // The header and three rows end at 200 and the new BOOT row at 250. The file has grown to
      // the full image size, zero beyond that.
      EXPECT_EQ(image.substr(250), std::string(49152 - 250, '\0')) << "the rest zero";
    }
    // The driver is gone before the next case rewrites boot.log.
    log_.reset();
  }
}

}  // namespace
