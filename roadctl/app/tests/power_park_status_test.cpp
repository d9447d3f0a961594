// The power, park and status services: the quick power-off, the park-event
// and angle files, the park time-out, the status snapshot with its clock and
// drive-time notices, and the exit from the GUI's screens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "driver_doubles.h"
#include "handler_fixture.h"
#include "libhistory/history_stub.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_services.h"
#include "roadctl/app_timers.h"
#include "roadctl/app_wav.h"

namespace {

using ctltest::HandlerTest;
using ctltest::Posted;

constexpr char kParkFile[] = "/mnt/mmc/.CONFIG/parkevent.txt";
constexpr char kAngleFile[] = "/mnt/mmc/.CONFIG/shangle.txt";
// The two stop messages to the recorder: 4005 goes out when the quick power-off comes with its
// notice, 4002 when it comes without.
constexpr int32_t kPowerOffStop = 4005;
constexpr int32_t kStop = 4002;

// Wall-clock milliseconds of a UTC time.
int64_t WallMs(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  // struct tm counts years from 1900 and months from 0, so 2024 and May become 124 and 4.
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // timegm reads the fields as UTC, so the time zone of the test machine has no effect. The cast
  // comes before the multiplication so that the milliseconds are computed in 64 bits.
  return static_cast<int64_t>(timegm(&t)) * 1000;
}

// Unlike struct tm, BB_TM holds the full year and a month counted from 1: Tm(2024, 5, 1, ...) is
// the time that the files write as 2024/05/01.
BB_TM Tm(int y, int mo, int d, int h, int mi, int s) {
  BB_TM t{};
  t.year = y;
  t.month = static_cast<uint8_t>(mo);
  t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h);
  t.minute = static_cast<uint8_t>(mi);
  t.second = static_cast<uint8_t>(s);
  return t;
}

// Compared field by field, so padding bytes in the structure cannot make equal times differ.
bool SameTm(const BB_TM& a, const BB_TM& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

// A record padded with zeros to n bytes.
std::string Padded(const std::string& text, size_t n = 128) {
  std::string s = text;
  // The park file has 128 bytes and the angle file 16, whatever the text. With a fixed size a
  // shorter record leaves no tail of a longer one behind it.
  s.resize(n, '\0');
  return s;
}

class PowerParkTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    h_.SetLogLevel(3);
    // The first value is the wall clock, 12:30 on 1 May 2024, which appears as the end time in the
    // park files below. The second is the monotonic clock in milliseconds.
    Clock_TestStart(WallMs(2024, 5, 1, 12, 30, 0), 100000);
    // The tests write and read their park and angle files in this directory, so it has to exist
    // first.
    BoardMkdirs("/mnt/mmc/.CONFIG");
  }
  void TearDown() override { Clock_TestStop(); }

  // Gives the position in the log, or npos when the text is missing, so it serves for presence as
  // well as for the order of two lines.
  size_t LogAt(const std::string& text) { return h_.Log().find(text); }
  void CardReady() { h_.Info().sdStatusBits = 1; }
  std::string ParkFile() { return h_.board().ReadFile(kParkFile); }
  bool ParkFileExists() { return h_.board().Exists(kParkFile); }
  // A park session with these counts, started at 10:00.
  void Parked(int g, int m) {
    h_.Info().recordMode = 1;
    h_.Info().parkStartTime = Tm(2024, 5, 1, 10, 0, 0);
    // The running counts live in State. Info holds the figures of a loaded or ended session, so a
    // test that sets up a running session must fill the State ones.
    h_.State().parkEventGsensor = g;
    h_.State().parkEventMotion = m;
  }
};

// ---------------------------------------------------------------- quick power-off

struct QuickCase {
  // The three arguments of the quick power-off; record is also copied into the recordStatus of
  // Info so that both agree.
  int noti, record, type;
  int result;
  int bootEvent;     // of the row (1, event, 0); -1 none
  int32_t recorder;  // the stop sent, 0 none
};

class QuickPowerOffTest : public PowerParkTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickPowerOffTest, SwitchesOffOrAsksForTheStop) {
  const QuickCase& c = GetParam();
  CardReady();
  h_.Info().recordStatus = c.record;
  // The command starts at 0, so a 0 afterwards shows that the function left it alone in the cases
  // that do not switch off.
  POWER_OFF out{0, 0};
  EXPECT_EQ(AppSystemQuickPowerOff(c.noti, c.record, c.type, &out), c.result);
  EXPECT_NE(LogAt("Quick Power Off - Noti:" + std::to_string(c.noti) + ", Record:" + std::to_string(c.record) +
                  ", Type:" + std::to_string(c.type) + "\n"),
            std::string::npos);
  ExpectOrder({"CGsensor::Stop()", "DeviceDrvWatchdogPowerOffSet()", "AppPlaySettingOut(0)"});
  // Always.
  ExpectOrder({"CRearCam::Power(0)", "CGps::Power(0, 0, 0)", "CLed::SetSecurityMode(0)", "CLed::SetStatusMode(4)"});
  // With -1 no boot-log row of any kind may be written, so the search then leaves out the numbers.
  if (c.bootEvent >= 0)
    EXPECT_TRUE(Called("CLog::BootLogPush(1, " + std::to_string(c.bootEvent) + ", 0)"));
  else
    EXPECT_FALSE(Called("CLog::BootLogPush("));
  // A result of 1 is not enough to tell that the unit went off. The last table row, type 2 without
  // recording, gives 1 but has no boot-log event and must not reach DeviceDrvPowerOff().
  const bool switchedOff = c.record == 0 && c.bootEvent >= 0;
  EXPECT_EQ(Called("DeviceDrvPowerOff()"), switchedOff);
  if (switchedOff) {
    EXPECT_EQ(out.command, 4);
    EXPECT_EQ(out.subtype, 0);
    // The angle, the log options and the park events are saved before the sensor and the supply go
    // off, and the power is cut last, after a pause of 500.
    ExpectOrder({"AppSaveSetupHelperLastAngle()", "AppLogOptionClose(1, 1)", "AppParkEventSave()",
                 "DeviceDrvSensorOff()", "DeviceDrvRunExtWDG()", "AppPlayStopNoWait(1)", "Pause(500)",
                 "DeviceDrvPowerOff()"});
    EXPECT_LT(LogAt("End Of Rivozedi Application(Quick Off-" + std::to_string(c.type) + ")"), LogAt("Bye-Bye\n"));
  } else {
    EXPECT_EQ(out.command, 0);
  }
  // At most one stop is sent, and none when the unit is not recording.
  EXPECT_EQ(h_.TakeRecorderIds(), c.recorder ? std::vector<int32_t>{c.recorder} : std::vector<int32_t>{});
  if (c.recorder) {
    // When the recorder is asked to stop, the type of the request is kept in StopRequestType, and
    // the angle is saved already at this point.
    EXPECT_EQ(h_.State().StopRequestType, c.type);
    EXPECT_TRUE(Called("AppSaveSetupHelperLastAngle()"));
  }
  // The flag follows the notice argument: 1 after a power-off with notice, 0 after one without.
  EXPECT_EQ(h_.State().quickPowerOff, c.noti);
}

// Types 8, 18, 19 and 17 write the events 8, 9, 7 and 14; type 2 writes none. For example {1, 1,
// 18} is recording, so it gives 0, writes event 9 and sends 4005, while {0, 1, 2} sends 4002
// without a row.
INSTANTIATE_TEST_SUITE_P(Table, QuickPowerOffTest,
                         ::testing::Values(QuickCase{1, 0, 8, 1, 8, 0}, QuickCase{1, 1, 18, 0, 9, kPowerOffStop},
                                           QuickCase{0, 0, 19, 1, 7, 0}, QuickCase{0, 0, 17, 1, 14, 0},
                                           QuickCase{0, 1, 2, 0, -1, kStop}, QuickCase{0, 0, 2, 1, -1, 0}));

// The notice: display off, prompts stopped, power_off_ring queued, then the
// auto-mute and the flag, which refuses every later prompt.
TEST_F(PowerParkTest, QuickPowerOffNoticeComesBeforeTheFlag) {
  h_.Info().recordStatus = 1;
  // The caller may pass no place for the power-off step, here while recording and in the test of
  // the pending stop when the unit switches off.
  AppSystemQuickPowerOff(1, 1, 8, nullptr);
  ExpectOrder({"CLcd::TurnOff()", "AppPlayStopNoWait(0)", "AppPlayWav(49, 0)", "CAudio::Play(", "CAudio::AutoMute(1)",
               "AppPowerOffPlayStopWait(0)"});
  EXPECT_EQ(h_.TakeRecorderIds(), std::vector<int32_t>{kPowerOffStop});
  EXPECT_EQ(h_.Prompts(), std::vector<int>{APP_WAV_POWER_OFF_RING});
  EXPECT_EQ(AppGetQuickPowerOff(), 1);
  h_.Calls().Clear();
  // A refused prompt gives 0 and never reaches CAudio::Play; the log line names the flag as the
  // reason.
  EXPECT_EQ(AppPlayWav(APP_WAV_START_DRIVE, 0), 0);
  EXPECT_FALSE(Called("CAudio::Play("));
  EXPECT_NE(LogAt("AppPlayWav Skipped. Set quick power off."), std::string::npos);
  AppSetQuickPowerOff(0);
  EXPECT_EQ(AppGetQuickPowerOff(), 0);
}

// In factory mode no boot-log row and no card saves; the unit still goes off.
TEST_F(PowerParkTest, QuickPowerOffInFactoryMode) {
  // The card is made ready so that the missing saves below can come just from factory mode and not
  // from an absent card.
  CardReady();
  h_.State().options.factoryMode = 1;
  POWER_OFF out{0, 0};
  EXPECT_EQ(AppSystemQuickPowerOff(0, 0, 19, &out), 1);
  EXPECT_FALSE(Called("CLog::BootLogPush("));
  EXPECT_FALSE(Called("AppLogOptionClose("));
  EXPECT_FALSE(Called("AppParkEventSave()"));
  EXPECT_TRUE(Called("DeviceDrvPowerOff()"));
  EXPECT_EQ(out.command, 4);
}

// A stop still pending is overtaken; without a card nothing is saved.
TEST_F(PowerParkTest, QuickPowerOffOvertakesAPendingStop) {
  // Not recording but with a stop still open, the power-off does not wait: it logs the fact, sets
  // the request back to none and goes on to its result of 1.
  h_.State().StopRequestType = APP_STOP_PARK_RESTART;
  EXPECT_EQ(AppSystemQuickPowerOff(0, 0, 19, nullptr), 1);
  EXPECT_NE(LogAt("Encoder stop is not finished. But power off is first. Goto power off.\n"), std::string::npos);
  EXPECT_EQ(h_.State().StopRequestType, APP_STOP_NONE);
  EXPECT_FALSE(Called("AppParkEventSave()"));
  EXPECT_FALSE(Called("AppSaveSetupHelperLastAngle()"));
}

// ---------------------------------------------------------------- park-event file

TEST_F(PowerParkTest, ParkEventSaveIsByteExact) {
  Parked(3, 0);
  // With an empty umask the mode that the code asks for reaches the file unchanged. Under 022 the
  // expected 0666 would show up as 0644.
  umask(0);
  AppParkEventSave();
  umask(022);
  // Four lines: start of the session, G-sensor count, motion count and time of saving. They take
  // 20 + 2 + 2 + 20 = 44 bytes, and zeros fill the rest up to 128.
  EXPECT_EQ(ParkFile(), Padded("2024/05/01 10:00:00\n3\n0\n2024/05/01 12:30:00\n"));
  struct stat st {};
  ASSERT_GT(BoardStat(kParkFile, &st), 0);
  // The mask removes the file type bits, which st_mode holds together with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_NE(LogAt("Park Event File is not exist.\n"), std::string::npos);
  EXPECT_NE(LogAt("Park Event Save. G:3, M:0, 2024/05/01 12:30:00\n"), std::string::npos);
}

TEST_F(PowerParkTest, ParkEventSaveWithoutEventsWritesNothing) {
  // With both counts at 0 the save neither creates a file nor rewrites one, so the events of an
  // earlier session are not lost.
  Parked(0, 0);
  AppParkEventSave();
  EXPECT_FALSE(ParkFileExists());
  // An earlier file stays as it is.
  h_.board().WriteFile(kParkFile, Padded("2024/04/30 22:00:00\n1\n0\n2024/04/30 23:00:00\n"));
  AppParkEventSave();
  EXPECT_EQ(ParkFile(), Padded("2024/04/30 22:00:00\n1\n0\n2024/04/30 23:00:00\n"));
}

// The start line of an existing file is the session's; a damaged one (over
// 30 characters, no newline, short, or a cleared file) is not used.
TEST_F(PowerParkTest, ParkEventSaveKeepsTheStoredStartLine) {
  // Each row has a stored file and the start line expected after the save. Just the first file is
  // intact and keeps its 22:00 start; the others fall back to 10:00, the start set by Parked.
  const struct {
    const char* what;
    std::string stored;
    const char* start;
  } cases[] = {
      {"stored", Padded("2024/04/30 22:00:00\n1\n0\n2024/04/30 23:00:00\n"), "2024/04/30 22:00:00\n"},
      {"long", Padded(std::string(40, 'x') + "\n1\n0\n"), "2024/05/01 10:00:00\n"},
      {"no newline", std::string(128, 'x'), "2024/05/01 10:00:00\n"},
      {"short", "2024/04/30 22:00:00\n1\n", "2024/05/01 10:00:00\n"},
      {"cleared", std::string(128, '\0'), "2024/05/01 10:00:00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h_.board().WriteFile(kParkFile, c.stored);
    Parked(2, 1);
    AppParkEventSave();
    // Whatever was stored, the counts and the end time come from the running session, 2, 1 and
    // 12:30; the old counts are not added to them.
    EXPECT_EQ(ParkFile(), Padded(std::string(c.start) + "2\n1\n2024/05/01 12:30:00\n"));
  }
}

TEST_F(PowerParkTest, ParkEventSaveInDriveClearsTheFile) {
  // Mode 0 is driving and mode 1 parking. A save while driving does not create a file, but an
  // existing one is overwritten with 128 zeros and not deleted.
  h_.Info().recordMode = 0;
  AppParkEventSave();
  EXPECT_FALSE(ParkFileExists());
  h_.board().WriteFile(kParkFile, Padded("2024/04/30 22:00:00\n1\n0\n2024/04/30 23:00:00\n"));
  AppParkEventSave();
  EXPECT_EQ(ParkFile(), std::string(128, '\0'));
  EXPECT_NE(LogAt("Park Event Clear\n"), std::string::npos);
}

TEST_F(PowerParkTest, ParkEventLoadContinuesOrClears) {
  const std::string stored = Padded("2024/04/30 22:00:00\n3\n2\n2024/04/30 23:00:00\n");
  // Both values fill Info with the stored figures and give 1. With 1 the running counts go on from
  // 3 and 2 and the file stays; with 0 they start at 0 and the file is zeroed.
  for (int keep : {1, 0}) {
    SCOPED_TRACE(keep);
    h_.board().WriteFile(kParkFile, stored);
    h_.ClearLog();
    EXPECT_EQ(AppParkEventLoad(keep), 1);
    const ROADCTL_INFO& info = h_.Info();
    EXPECT_TRUE(SameTm(info.parkStartTime, Tm(2024, 4, 30, 22, 0, 0)));
    EXPECT_TRUE(SameTm(info.parkEndTime, Tm(2024, 4, 30, 23, 0, 0)));
    EXPECT_EQ(info.parkEventGsensor, 3);
    EXPECT_EQ(info.parkEventMotion, 2);
    EXPECT_NE(LogAt("Park Event Load. G:3, M:2, 2024/04/30 22:00:00 ~ 2024/04/30 23:00:00\n"), std::string::npos);
    EXPECT_EQ(h_.State().parkEventGsensor, keep ? 3 : 0);
    EXPECT_EQ(h_.State().parkEventMotion, keep ? 2 : 0);
    EXPECT_EQ(ParkFile(), keep ? stored : std::string(128, '\0'));
  }
  // A cleared file holds no events.
  EXPECT_EQ(AppParkEventLoad(1), 0);
}

TEST_F(PowerParkTest, ParkEventLoadOfAMissingOrShortFile) {
  EXPECT_EQ(AppParkEventLoad(1), 0);
  EXPECT_NE(LogAt("Park Event File is not exist.\n"), std::string::npos);
  // Without a usable file the session starts now, at the 12:30 of the test clock.
  EXPECT_TRUE(SameTm(h_.Info().parkStartTime, Tm(2024, 5, 1, 12, 30, 0)));
  // Each content ends one line later than the one before, so each error names the first line that
  // is missing. A partly read file is dropped as a whole: the 3 in the third row must not reach
  // the counts.
  const struct {
    std::string content;
    const char* error;
  } cases[] = {
      {"", "Park Event File On Time Read Error:"},
      {"2024/04/30 22:00:00\n", "Park Event File Gsensor Num Read Error:"},
      {"2024/04/30 22:00:00\n3\n", "Park Event File Motion Num Read Error:"},
      {"2024/04/30 22:00:00\n3\n0\n", "Park Event File Off Time Read Error:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    h_.board().WriteFile(kParkFile, c.content);
    h_.ClearLog();
    // Starts at 9 so that the 0 below shows a failed load clearing the running count.
    h_.State().parkEventGsensor = 9;
    EXPECT_EQ(AppParkEventLoad(1), 0);
    EXPECT_NE(LogAt(c.error), std::string::npos);
    EXPECT_EQ(h_.Info().parkEventGsensor, 0);
    EXPECT_EQ(h_.State().parkEventGsensor, 0);
    EXPECT_TRUE(SameTm(h_.Info().parkStartTime, Tm(2024, 5, 1, 12, 30, 0)));
  }
}

// Three events, a power cycle, and the session goes on from 3 with its start.
TEST_F(PowerParkTest, ParkEventRoundTripAcrossAPowerCycle) {
  Parked(3, 0);
  AppParkEventSave();
  // Wiping the start time and the count stands for the loss of memory in the power cycle; from
  // here the file is the one source for both.
  h_.Info().parkStartTime = BB_TM{};
  h_.State().parkEventGsensor = 0;
  EXPECT_EQ(AppParkEventLoad(1), 1);
  EXPECT_EQ(h_.State().parkEventGsensor, 3);
  EXPECT_EQ(h_.State().parkEventMotion, 0);
  EXPECT_TRUE(SameTm(h_.Info().parkStartTime, Tm(2024, 5, 1, 10, 0, 0)));
  ++h_.State().parkEventGsensor;
  // One more event makes 3 + 1 = 4, and 60000 ms move the end time from 12:30 to 12:31. The start
  // must still be 10:00, as it was read back from the file.
  Clock_TestAdvanceMs(60000);
  AppParkEventSave();
  EXPECT_EQ(ParkFile(), Padded("2024/05/01 10:00:00\n4\n0\n2024/05/01 12:31:00\n"));
}

TEST_F(PowerParkTest, ParkEventUpdateEndsTheSession) {
  Parked(2, 5);
  AppParkEventSave();
  ASSERT_TRUE(ParkFileExists());
  // The end of the session moves the running counts into Info, sets the end time to now and
  // deletes the file, whereas a save while driving just zeroes it.
  AppParkEventUpdate();
  EXPECT_FALSE(ParkFileExists());
  EXPECT_EQ(h_.Info().parkEventGsensor, 2);
  EXPECT_EQ(h_.Info().parkEventMotion, 5);
  EXPECT_EQ(h_.State().parkEventGsensor, 0);
  EXPECT_TRUE(SameTm(h_.Info().parkEndTime, Tm(2024, 5, 1, 12, 30, 0)));
  EXPECT_NE(LogAt("Park Event:2, Motion:5, ON:2024/05/01 10:00:00 ~ OFF:2024/05/01 12:30:00\n"), std::string::npos);
  EXPECT_NE(LogAt("Park Event File Delete Success. - /mnt/mmc/.CONFIG/parkevent.txt\n"), std::string::npos);
  // From 10:00 to 12:30 are two and a half hours, 2.5 * 3600 = 9000 seconds.
  EXPECT_EQ(AppGetParkDuration(), 9000);
}

TEST_F(PowerParkTest, ParkEventNoticeAndClear) {
  const struct {
    int setting, g, m;
    bool posts;
  } cases[] = {{1, 3, 0, true}, {1, 0, 2, false}, {0, 3, 1, false}, {1, 1, 4, true}};
  // The notice is posted when the setting is 1 and there is at least one G-sensor event. Motion
  // alone, as in {1, 0, 2}, posts nothing, but it travels along as the second value when the
  // notice goes out.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.g << " " << c.m);
    SetParkEventNotiTypeValue(c.setting);
    ROADCTL_INFO& info = h_.Info();
    info.parkStartTime = Tm(2024, 5, 1, 10, 0, 0);
    info.parkEndTime = Tm(2024, 5, 1, 11, 0, 0);
    info.parkEventGsensor = c.g;
    info.parkEventMotion = c.m;
    // A running count of 7 that differs from the table shows that the notice takes its numbers
    // from Info and that the running count is cleared too.
    h_.State().parkEventGsensor = 7;
    EXPECT_EQ(AppParkEventNotiWithoutGUI(), c.posts ? 1 : 0);
    std::vector<Posted> expected;
    if (c.posts) expected.push_back({APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION, c.g, c.m, false});
    EXPECT_EQ(Posts(), expected);
    // Times and counts are cleared whether or not a notice was posted, so a suppressed one cannot
    // turn up later with old numbers.
    EXPECT_TRUE(SameTm(info.parkStartTime, BB_TM{}));
    EXPECT_TRUE(SameTm(info.parkEndTime, BB_TM{}));
    EXPECT_EQ(info.parkEventGsensor, 0);
    EXPECT_EQ(info.parkEventMotion, 0);
    EXPECT_EQ(h_.State().parkEventGsensor, 0);
  }
}

TEST_F(PowerParkTest, ParkDuration) {
  // Start, end and length in seconds. The second row crosses midnight and the end of a month and
  // still gives 7200. Equal times, an end before the start and empty times give 0.
  const struct {
    BB_TM on, off;
    int seconds;
  } cases[] = {{Tm(2024, 5, 1, 10, 0, 0), Tm(2024, 5, 1, 10, 9, 59), 599},
               {Tm(2024, 4, 30, 23, 0, 0), Tm(2024, 5, 1, 1, 0, 0), 7200},
               {Tm(2024, 5, 1, 10, 0, 0), Tm(2024, 5, 1, 10, 0, 0), 0},
               {Tm(2024, 5, 1, 10, 0, 0), Tm(2024, 5, 1, 9, 0, 0), 0},
               {BB_TM{}, BB_TM{}, 0}};
  for (const auto& c : cases) {
    h_.ClearLog();
    h_.Info().parkStartTime = c.on;
    h_.Info().parkEndTime = c.off;
    EXPECT_EQ(AppGetParkDuration(), c.seconds);
    // A length of 0 comes with the error line, also when both times are equal; a positive length
    // comes without it.
    EXPECT_EQ(LogAt("AppGetParkDuration Error\n") != std::string::npos, c.seconds == 0);
  }
  // Under ten minutes the next GPS fix prompt is skipped.
  h_.State().gpsFixAnnounced = 0;
  // The first row lasts 599 seconds, one below the limit of 600, so the flag is set as if the fix
  // had been announced already.
  h_.Info().parkStartTime = cases[0].on;
  h_.Info().parkEndTime = cases[0].off;
  AppParkToDriveGPSMute();
  EXPECT_EQ(h_.State().gpsFixAnnounced, 1);
}

// ---------------------------------------------------------------- park time-out

TEST_F(PowerParkTest, ParkTimeoutFromTheOverrideOrTheSetting) {
  // A nonzero option overrides the setting and is used directly in milliseconds.
  h_.State().options.parkTimeoutMs = 5000;
  AppStartParkTimeout(1);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_PARK_TIMEOUT), 5000);
  EXPECT_NE(LogAt("[Park Record] - Timeout value is set:5000\n"), std::string::npos);
  // The time-out is active already, so this second start takes the path that reports the running
  // value.
  AppStartParkTimeout(1);
  EXPECT_NE(LogAt("[Park Record] - Continue Park Time Out. Value - 5000\n"), std::string::npos);
  // Stopping removes the timer and clears the active flag, so the next start is a new one and
  // reads its value again.
  AppStartParkTimeout(0);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_PARK_TIMEOUT), 0u);
  EXPECT_EQ(h_.State().parkTimeoutActive, 0);

  // With the option at 0 the saved setting decides. It is an index and not a time: 0 stands for 3
  // hours, 3 * 3600 * 1000 = 10800000 ms.
  h_.State().options.parkTimeoutMs = 0;
  SaveSettingValue(SYSENV_ID_BATTERY_CUT_TIME, 0);
  AppStartParkTimeout(1);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_PARK_TIMEOUT), 3 * 3600 * 1000);
  EXPECT_NE(LogAt("[Park Record] - Start Park Time Out. Value - 10800000\n"), std::string::npos);
}

TEST_F(PowerParkTest, ParkTimeoutSettingOffStaysOff) {
  // Index 5 switches the time-out off. The active flag becomes 1 although no timer runs, so it
  // records that a start was handled; a later start then reports a value of 0 and still sets no
  // timer.
  SaveSettingValue(SYSENV_ID_BATTERY_CUT_TIME, 5);
  AppStartParkTimeout(1);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_PARK_TIMEOUT), 0u);
  EXPECT_EQ(h_.State().parkTimeoutActive, 1);
  EXPECT_NE(LogAt("[Park Record] - Park Time Out Disable. Setting value is disble.\n"), std::string::npos);
  h_.ClearLog();
  AppStartParkTimeout(1);
  EXPECT_NE(LogAt("[Park Record] - Continue Park Time Out. Value - 0\n"), std::string::npos);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_PARK_TIMEOUT), 0u);
}

TEST_F(PowerParkTest, ParkTimeoutResetAfterASettingsReload) {
  SaveSettingValue(SYSENV_ID_BATTERY_CUT_TIME, 0);
  AppStartParkTimeout(1);
  // The value from before the reload is what the check compares with. Equal values leave the timer
  // at 10800000.
  const int before = GetParkOffTimeValue();
  AppCheckParkTimeoutReset(1, before);
  EXPECT_NE(LogAt("[Park Record] - Continue Park Time Out. Value - 10800000\n"), std::string::npos);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_PARK_TIMEOUT), 10800000);
  // Index 1 stands for 6 hours. The value now differs from the old one, so the timer gets the new
  // period of 21600000 ms without a stop in between.
  SaveSettingValue(SYSENV_ID_BATTERY_CUT_TIME, 1);
  AppCheckParkTimeoutReset(1, before);
  EXPECT_EQ(h_.TimerPeriod(APP_TIMER_ID_PARK_TIMEOUT), 6 * 3600 * 1000);
  EXPECT_EQ(h_.State().parkTimeoutValue, 6 * 3600 * 1000);
  h_.ClearLog();
  // With 0 as the first argument the time-out is ended, whatever value is passed along.
  AppCheckParkTimeoutReset(0, 0);
  EXPECT_EQ(h_.Timers().count(APP_TIMER_ID_PARK_TIMEOUT), 0u);
  EXPECT_EQ(h_.State().parkTimeoutActive, 0);
  EXPECT_NE(LogAt("[Record Stop] - Park Time Out Disable.\n"), std::string::npos);
}

// ---------------------------------------------------------------- angle file

TEST_F(PowerParkTest, AngleFileOncePerRun) {
  CardReady();
  h_.Info().recordMode = 0;
  h_.Info().setupHelperLastAngle = 5;
  // A negative angle is a valid one: -12 is stored as text and filled up to 16 bytes.
  h_.Calls().Answer("CGsensor::GetSetupHelpDriveAngle", -12);
  AppSaveSetupHelperLastAngle();
  EXPECT_EQ(h_.board().ReadFile(kAngleFile), Padded("-12", 16));
  EXPECT_NE(LogAt("[SetupHelper] angle ok. change angle 5 => -12\n"), std::string::npos);
  // The new angle of 30 makes a second write visible; the file must still hold -12 because the
  // save is done once per run.
  h_.Calls().Answer("CGsensor::GetSetupHelpDriveAngle", 30);
  AppSaveSetupHelperLastAngle();
  EXPECT_EQ(h_.board().ReadFile(kAngleFile), Padded("-12", 16));
  EXPECT_NE(LogAt("[SetupHelper] already saved. angle save skip\n"), std::string::npos);
}

TEST_F(PowerParkTest, AngleFileKeepsThePreviousAngleOrIsSkipped) {
  h_.Info().recordMode = 0;
  h_.Info().setupHelperLastAngle = 7;
  // Just the answer -1 stands for an error. The previous angle of 7 is then written instead, so
  // the file is not left without a value.
  h_.Calls().Answer("CGsensor::GetSetupHelpDriveAngle", -1);
  AppSaveSetupHelperLastAngle();
  EXPECT_EQ(h_.board().ReadFile(kAngleFile), Padded("7", 16));
  EXPECT_NE(LogAt("[SetupHelper] angle error:-1, keep prev angle:7\n"), std::string::npos);

  // The first save has set this flag. Without the reset the next one would be skipped for that
  // reason and would prove nothing about the setting.
  h_.State().setupHelperAngleSaved = 0;
  h_.board().WriteFile(kAngleFile, Padded("7", 16));
  SetSetuphelperValue(1);
  // The last and the measured angle are both 3 while the file holds 7, so a write would show as a
  // 3.
  h_.Info().setupHelperLastAngle = 3;
  h_.Calls().Answer("CGsensor::GetSetupHelpDriveAngle", 3);
  AppSaveSetupHelperLastAngle();
  EXPECT_EQ(h_.board().ReadFile(kAngleFile), Padded("7", 16)) << "registered: nothing written";
}

// ---------------------------------------------------------------- status snapshot

class InfoUpdateTest : public PowerParkTest {
 protected:
  // Sets the conditions of the hourly notice: driving, recording and a GPS state of 2. Tests that
  // want one of them missing change it afterwards.
  void DriveRecording() {
    h_.Info().recordMode = 0;
    h_.Info().recordStatus = 1;
    h_.Info().gpsState = 2;
  }
  void Update() {
    // Takes away messages posted earlier, so Notices() gives just those of this update.
    h_.TakePosts();
    AppInfoUpdate();
  }
  std::vector<Posted> Notices() { return Posts(); }
};

TEST_F(InfoUpdateTest, ClockNoticeOnTheHourOnce) {
  // The hour is spoken on a 12-hour clock: 0 and 12 are both 12, 13 is 1 and 23 is 11.
  const struct {
    int hour;
    int spoken;
  } hours[] = {{0, 12}, {12, 12}, {13, 1}, {23, 11}, {7, 7}};
  for (const auto& c : hours) {
    SCOPED_TRACE(c.hour);
    DriveRecording();
    // 25 is no hour of the day, so whichever hour comes next counts as not yet announced.
    h_.State().lastAnnouncedHour = 25;
    // Six updates fall into the same minute. The first posts, and the remembered hour keeps the
    // other five quiet.
    for (int sec = 0; sec <= 5; ++sec) {
      Clock_TestStart(WallMs(2024, 5, 1, c.hour, 0, sec), 100000);
      // A drive start of 0 begins the count afresh, so no drive-time notice mixes with the clock
      // notice.
      h_.State().driveStartSec = 0;
      Update();
      std::vector<Posted> expected;
      if (sec == 0) expected.push_back({APP_MSG_ID_UI_CLOCK_AUDIO_NOTI, c.spoken, 0, false});
      EXPECT_EQ(Notices(), expected) << sec;
    }
  }
  // Not at minute 1, without a fix, in park, or while stopped.
  h_.State().lastAnnouncedHour = 25;
  // Each row breaks one condition and keeps the other three, so a notice would point at the
  // condition that is not checked.
  const struct {
    int minute, gps, mode, status;
  } quiet[] = {{1, 2, 0, 1}, {0, 1, 0, 1}, {0, 2, 1, 1}, {0, 2, 0, 0}};
  for (const auto& q : quiet) {
    Clock_TestStart(WallMs(2024, 5, 1, 9, q.minute, 1), 100000);
    h_.Info().gpsState = q.gps;
    h_.Info().recordMode = q.mode;
    h_.Info().recordStatus = q.status;
    Update();
    EXPECT_EQ(Notices(), std::vector<Posted>{});
  }
}

TEST_F(InfoUpdateTest, DriveTimeNotices) {
  DriveRecording();
  // Without a fix the clock notice stays quiet, so the posts below are those of the drive time
  // alone; that one needs no fix.
  h_.Info().gpsState = 1;
  Clock_TestStart(WallMs(2024, 5, 1, 8, 30, 0), 1000000);
  Update();
  // The start is kept in whole seconds of the monotonic clock: 1000000 ms give 1000.
  EXPECT_EQ(h_.State().driveStartSec, 1000);
  const struct {
    // The steps fall at 2, 4 and 6 hours, that is 7200, 14400 and 21600 seconds. One second
    // earlier posts nothing, and after 6 hours no further notice comes, even at 40000.
    int64_t afterSec;
    int step;  // posted, 0 none
  } steps[] = {{7199, 0}, {7200, 2}, {14399, 0}, {14400, 4}, {21599, 0}, {21600, 6}, {40000, 0}};
  for (const auto& s : steps) {
    // The wall clock stands still and just the monotonic one moves, so setting the time cannot
    // change the drive time. For 7200 seconds it reads (1000 + 7200) * 1000 = 8200000 ms.
    Clock_TestStart(WallMs(2024, 5, 1, 8, 30, 5), (1000 + s.afterSec) * 1000);
    Update();
    std::vector<Posted> expected;
    if (s.step) expected.push_back({APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, s.step, 0, false});
    EXPECT_EQ(Notices(), expected) << s.afterSec;
  }
  // One step a call: far beyond every step, a fresh count gives 2 first.
  h_.State().driveTimeStep = 0;
  // The clock still reads 41000 seconds from the last step, so 40999 have passed, far over the 6
  // hours. The first notice is still 2.
  h_.State().driveStartSec = 1;
  Update();
  EXPECT_EQ(Notices(), (std::vector<Posted>{{APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI, 2, 0, false}}));
  // Stopped or park recording: the count restarts.
  for (int mode : {0, 1}) {
    h_.State().driveTimeStep = 4;
    h_.State().driveStartSec = 5;
    h_.Info().recordMode = mode;
    // Mode 0 gets a status of 0, a stopped drive, and mode 1 a status of 1, a running park
    // recording. Both must set the step and the start back to 0.
    h_.Info().recordStatus = mode == 0 ? 0 : 1;
    Update();
    EXPECT_EQ(h_.State().driveTimeStep, 0);
    EXPECT_EQ(h_.State().driveStartSec, 0);
  }
}

TEST_F(InfoUpdateTest, MonotonicClockGoingBackRestartsTheCount) {
  DriveRecording();
  h_.Info().gpsState = 1;
  // The start lies 1000 seconds after the clock's 4000, so the elapsed time would be negative. The
  // count then starts anew at 4000 and posts nothing.
  h_.State().driveStartSec = 5000;
  Clock_TestStart(WallMs(2024, 5, 1, 8, 30, 0), 4000 * 1000);
  Update();
  EXPECT_EQ(h_.State().driveStartSec, 4000);
  EXPECT_NE(LogAt("Drive elapsed time is reversed.\n"), std::string::npos);
  EXPECT_EQ(Notices(), std::vector<Posted>{});
}

TEST_F(InfoUpdateTest, SnapshotHistoryAndAdasSpeed) {
  ctltest::GpsPosition p;
  p.state = 2;
  // This value and the longitude are exact in binary, so the four decimals in the history call
  // come out without a rounding error.
  p.latitude = 3731.5f;
  p.longitude = 12700.25f;
  // Info keeps the fraction, while the ADAS and history calls get 57: the speed is cut off and not
  // rounded to 58.
  p.speed = 57.8f;
  p.north = 1;
  p.east = 1;
  ctltest::SetGpsPosition(p);
  h_.Calls().Answer("DeviceDrvRearsConnect()", 1);
  DriveRecording();
  h_.Info().eventStatus = 1;
  HistoryStubClear();
  Clock_TestStart(WallMs(2024, 5, 1, 8, 30, 10), 100000);
  Update();
  const ROADCTL_INFO& info = h_.Info();
  EXPECT_EQ(info.rearCount, 1);
  EXPECT_EQ(info.rearConnected, 1);
  EXPECT_FLOAT_EQ(info.latitude, 3731.5f);
  EXPECT_FLOAT_EQ(info.speed, 57.8f);
  EXPECT_FLOAT_EQ(info.gZ, -1.0f);
  EXPECT_TRUE(Called("AppSetAdasSpeed(1, 1, 57, 0, 0, 0, 0)"));
  EXPECT_TRUE(Called("history_set_drive(1, 1, 0, 1)"));
  EXPECT_TRUE(Called("history_set_gps(1, 1, 57, 1, 1, 3731.5000, 12700.2500)"));

  // Park with the rear cameras off in parking: no rear count, no ADAS speed.
  SaveSettingValue(SYSENV_ID_PARK_REAR_USE, 0);
  h_.Info().recordMode = 1;
  h_.Info().eventStatus = 2;
  // Drops the calls of the drive pass, so the search for AppSetAdasSpeed covers just the update in
  // park mode.
  h_.Calls().Clear();
  Update();
  EXPECT_EQ(h_.Info().rearCount, 0);
  EXPECT_EQ(h_.Info().rearConnected, 0);
  EXPECT_FALSE(Called("AppSetAdasSpeed("));
  EXPECT_TRUE(Called("history_set_drive(0, 0, 1, 0)"));
}

// ---------------------------------------------------------------- GUI screens

TEST_F(PowerParkTest, PlaySettingOutLeavesBothScreens) {
  h_.Info().play = 1;
  h_.Info().setting = 1;
  // Both screens are open, so each is left in turn, play first, with its own speaker call and a
  // pause of 1000. The delay of 3 appears in both log lines.
  AppPlaySettingOut(3);
  EXPECT_EQ(h_.Info().play, 0);
  EXPECT_EQ(h_.Info().setting, 0);
  ExpectOrder({"CAudio::SpeakerControl(1)", "Pause(1000)", "CAudio::SpeakerControl(1)", "Pause(1000)"});
  EXPECT_LT(LogAt("Gui status is play(delay:3). Exit play.\n"), LogAt("Gui status is setting(delay:3). Exit setting.\n"));
  h_.Calls().Clear();
  // Both flags are 0 by now and so is the delay, so leaving again must not wait.
  AppPlaySettingOut(0);
  EXPECT_FALSE(Called("Pause("));
}

}  // namespace
