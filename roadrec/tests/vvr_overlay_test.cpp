// The overlay line and its drawing over a recording fake of the font calls,
// with the recorder's own copies of the records.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>

#include "board/board_clock.h"
#include "font_recorder.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callback.h"
#include "vvr_setup_fixture.h"

namespace {

// The parts have fixed places: the time starts at column 22 and takes 18 characters, and the whole
// line has 71. Speed 43 is padded to three digits, voltage 124 is in tenths and prints as 12.40,
// and ON is followed by an extra blank so that it is as wide as OFF.
constexpr const char kExample[] = "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC ON  2CH STD";

// 2024-03-01 09:05:07 in the zone in force.
void SetBoardTime(int hour = 9) {
  // Years count from 1900 and months from 0, so 124 and 2 mean March 2024. With tm_isdst at -1,
  // mktime decides itself whether summer time applies.
  struct tm t = {};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = hour;
  t.tm_min = 5;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  // mktime reads the fields in the zone that is set at this moment, so TZ must be in place before
  // the call. Starting a tenth into the second leaves 0.9 s for drawing before the printed second
  // changes.
  struct timeval tv = {mktime(&t), 100000};
  ASSERT_EQ(BoardSetClock("test", &tv), 1);
}

// The record behind kExample: zeroed first, so that microphone mute and night vision are off, with
// the GPS status set, because without it the speed prints as dashes.
UserDataRecord Record() {
  UserDataRecord u;
  memset(&u, 0, sizeof u);
  u.tag = 'R';
  u.status = kUserDataGps;
  u.speed = 43;
  u.voltage = 124;
  u.temperature = 36;
  return u;
}

// The overlay takes its data from the recorder's own copies of the two records, not from
// arguments. A test that edits info_ or a record must therefore hand it over again with
// RecordSetInfo or RecordSetUserData before it draws.
class OverlayTest : public VvrSetupTest {
 protected:
  void SetUp() override {
    VvrSetupTest::SetUp();
    // The zone comes before the clock, since SetBoardTime converts local time. A fixed zone also
    // makes the expected texts independent of the machine that runs the test.
    setenv("TZ", "UTC0", 1);
    tzset();
    SetBoardTime();
    // The front and one connected rear give the 2CH of the example.
    info_.rearConnect[0] = 1;
    info_.rearConnect[1] = info_.rearConnect[2] = 0;
    info_.speedUnit = 0;
    info_.gpsTest = 0;
    RecordSetInfo(info_);
    RecordSetUserData(Record());
    FontCallsClear();
  }
  std::string Line(int tempFlag = 0, int offReason = 0) {
    char buffer[128];
    // The filling makes sure that the end of the string comes from the function under test and not
    // from zeros that happened to be in the buffer.
    memset(buffer, 'x', sizeof buffer);
    RECORD_OSD_MakeString(buffer, sizeof buffer, 0, 0, tempFlag, offReason);
    return buffer;
  }
};

TEST_F(OverlayTest, LineForms) {
  struct Case {
    const char* name;
    void (*edit)(UserDataRecord*, ROADREC_INFO*);
    int tempFlag, offReason;
    const char* line;
  };
  // 100 km/h becomes 62.1 mph and prints as 062. The last word follows the off reason: 5 gives HTS
  // even with night vision on, 3 gives ANV. Channels are counted from the connection flags, so
  // three rears give 4CH, and a single flag on the third rear gives 2CH although rearNum is 0.
  const Case cases[] = {
      {"example", [](UserDataRecord*, ROADREC_INFO*) {}, 0, 0, kExample},
      {"temperature", [](UserDataRecord*, ROADREC_INFO*) {}, 1,
       0, "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V 36'C MIC ON  2CH STD"},
      {"negative temperature", [](UserDataRecord* u, ROADREC_INFO*) { u->temperature = -5; }, 1, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V -5'C MIC ON  2CH STD"},
      {"no fix", [](UserDataRecord* u, ROADREC_INFO*) { u->status = 0; }, 0, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s ---km/h 12.40V MIC ON  2CH STD"},
      {"no fix mph", [](UserDataRecord* u, ROADREC_INFO* i) { u->status = 0, i->speedUnit = 1; }, 0, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s ---mi/h 12.40V MIC ON  2CH STD"},
      {"100 km/h in mph", [](UserDataRecord* u, ROADREC_INFO* i) { u->speed = 100, i->speedUnit = 1; }, 0, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s 062mi/h 12.40V MIC ON  2CH STD"},
      {"high temperature off", [](UserDataRecord* u, ROADREC_INFO*) { u->nightVision = 1; }, 0, 5,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC ON  2CH HTS"},
      {"night vision", [](UserDataRecord* u, ROADREC_INFO*) { u->nightVision = 1; }, 0, 3,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC ON  2CH ANV"},
      {"microphone off", [](UserDataRecord* u, ROADREC_INFO*) { u->micMute = 1; }, 0, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC OFF 2CH STD"},
      {"three connected rears", [](UserDataRecord*, ROADREC_INFO* i) { i->rearConnect[1] = i->rearConnect[2] = 1; },
       0, 0, "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC ON  4CH STD"},
      {"connected rear not recorded",
       [](UserDataRecord*, ROADREC_INFO* i) { i->rearNum = 0, i->rearConnect[0] = 0, i->rearConnect[2] = 1; }, 0, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC ON  2CH STD"},
      {"zeroed record", [](UserDataRecord* u, ROADREC_INFO*) { memset(u, 0, sizeof *u); }, 0, 0,
       "Kestro TZ84 V1.00.003 20240301-09h05m07s ---km/h 0.00V MIC ON  2CH STD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits fresh copies, so a change such as the muted microphone does not reach the
    // next case.
    UserDataRecord u = Record();
    ROADREC_INFO info = info_;
    c.edit(&u, &info);
    RecordSetUserData(u);
    RecordSetInfo(info);
    // The clock runs on between cases, so it is set back to give each one its full 0.9 s.
    SetBoardTime();
    EXPECT_EQ(Line(c.tempFlag, c.offReason), c.line);
  }
}

TEST_F(OverlayTest, LineTakesTheBoardClockAndZone) {
  SetBoardTime(9);
  EXPECT_EQ(Line().substr(22, 18), "20240301-09h05m07s");
  // In TZ strings the sign counts westward, so -2 lies two hours east of UTC.
  setenv("TZ", "XST-2", 1);
  tzset();
  SetBoardTime(23);  // 23:05:07 in the zone two hours east
  EXPECT_EQ(Line().substr(22, 18), "20240301-23h05m07s");
  setenv("TZ", "UTC0", 1);
  tzset();
  // The clock is not set again here. The same instant is shown in the other zone, 23 - 2 = 21
  // hours, so the zone must be applied anew for each line.
  EXPECT_EQ(Line().substr(22, 18), "20240301-21h05m07s");
}

TEST_F(OverlayTest, BufferLimits) {
  const int full = int(strlen(kExample));
  // The sizes lie around the two limits: the smallest buffers, and the places where the 71
  // characters just fit or just do not.
  for (int size : {0, 1, 2, 3, 10, full, full + 1, full + 2, 128}) {
    SCOPED_TRACE(size);
    // Four guard bytes stand before the output and at least eight behind the largest size of 128,
    // so a write outside the range is seen.
    char buffer[140];
    memset(buffer, 'x', sizeof buffer);
    SetBoardTime();
    // The return value is the full length of the line even if the buffer cuts it, as with
    // snprintf, so it does not tell how much was stored.
    EXPECT_EQ(RECORD_OSD_MakeString(buffer + 4, size, 0, 0, 0, 0), full);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(buffer[k], 'x');
    // For size 0 this range starts at the first output byte, which proves that not even a
    // terminator is written.
    for (int k = 4 + size; k < int(sizeof buffer); ++k) ASSERT_EQ(buffer[k], 'x') << k;
    if (size > 0) {
      // The text gets two bytes less than the buffer holds. Size 10 gives the 8 characters "Kestro
      // T", 72 gives 70, and 73 is the first size with the whole line. Sizes 1 and 2 give an empty
      // string.
      const int chars = size >= 2 ? std::min(size - 2, full) : 0;
      EXPECT_EQ(std::string(buffer + 4), std::string(kExample, size_t(chars)));
    }
  }
}

TEST_F(OverlayTest, LineCentredAtTheTop) {
  // At 8 pixels per character the line is 568 wide. It starts at (1920 - 568) / 2 = 676 or (1280 -
  // 568) / 2 = 356, and in a picture of 320, narrower than the line, at 0 instead of a negative
  // position.
  const int text = 8 * int(strlen(kExample));  // 71 characters
  struct Case {
    int width;
    uint32_t x;
  } cases[] = {{1920, uint32_t(1920 - text) / 2}, {1280, uint32_t(1280 - text) / 2}, {text + 2, 1}, {text, 0},
               {320, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    FontCallsClear();
    SetBoardTime();
    // The picture is just some address that is not null, as the fake font calls record text and
    // position instead of drawing. Channel 1 is a rear.
    ASSERT_EQ(RECORD_OSD_DrawDateTime(reinterpret_cast<unsigned char*>(this), 0, 1, 18, c.width, 720, 0, 0), 0);
    std::vector<FontCall> calls = FontCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "YUV");
    EXPECT_EQ(calls[0].text, kExample);
    EXPECT_EQ(uint32_t(calls[0].pos.x), c.x);
    EXPECT_EQ(calls[0].pos.y, 4);
    EXPECT_EQ(calls[0].pos.colour, 0xffff);
    EXPECT_EQ(calls[0].pos.flags, 0);
    EXPECT_EQ(calls[0].pos.width, c.width);
    EXPECT_EQ(calls[0].pos.height, 720);
  }
}

// Every slot is filled, also those beyond count, so a reader that ignores the count picks up wrong
// levels. The step of 7 modulo 31 gives different levels out of order: 10, 17, 24, 31, 38, 14 and
// so on. A satellite's number is 100 plus its slot, which shows whether it stays with its level
// after sorting.
GPS_SENSITIVITY Sky(int count) {
  GPS_SENSITIVITY s;
  memset(&s, 0, sizeof s);
  s.gpsStatus = 0x102;
  s.speed = 43;
  s.fixType = 3;
  s.hdop = 1.25f;
  s.ttff = 125;
  s.satCount = count;
  for (int k = 0; k < kGpsSatellites; ++k) {
    s.snr[k] = 10 + (k * 7) % 31;  // not sorted
    s.prn[k] = 100 + k;
  }
  return s;
}

// The satellite data travels inside the user data record, so it is packed there and published
// before drawing. The result is the text of each font call in drawing order.
std::vector<std::string> Report(const GPS_SENSITIVITY& s, int channel = 0) {
  UserDataRecord u = Record();
  UserDataSetSensitivity(&u, s);
  RecordSetUserData(u);
  FontCallsClear();
  SetBoardTime();
  RECORD_OSD_DrawDateTime(reinterpret_cast<unsigned char*>(&u), 0, channel, 18, 1920, 1080, 0, 0);
  std::vector<std::string> texts;
  for (const FontCall& c : FontCalls()) texts.push_back(c.text);
  return texts;
}

TEST_F(OverlayTest, GpsReportOnTheFrontOnly) {
  info_.gpsTest = 1;
  RecordSetInfo(info_);
  GPS_SENSITIVITY s = Sky(3);
  // The strongest level sits in the middle slot, so both the maximum 45[9] and the list 45, 33, 20
  // require sorting. The bracket of the AVG line goes on with 31 and 38, which are slots 3 and 4
  // as Sky filled them: beyond the count of 3 and left unsorted.
  s.snr[0] = 20, s.prn[0] = 7;
  s.snr[1] = 45, s.prn[1] = 9;
  s.snr[2] = 33, s.prn[2] = 12;
  UserDataRecord u = Record();
  UserDataSetSensitivity(&u, s);
  RecordSetUserData(u);
  SetBoardTime();
  RECORD_OSD_DrawDateTime(reinterpret_cast<unsigned char*>(&u), 0, 0, 18, 1920, 1080, 0, 0);
  std::vector<FontCall> calls = FontCalls();
  ASSERT_EQ(calls.size(), 7u);
  const char* texts[7] = {"2024/03/01 09:05:07",
                          "Speed : 43[3D], HDOP : 1.25",
                          "TTFF : 2 MIN 05 SEC",
                          "Satellite : 3, MAX : 45[9]",
                          "AVG : 33[45 33 20 31 38]",
                          "45, 33, 20, ",
                          ""};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(calls[size_t(k)].function, "Ratio");
    EXPECT_EQ(calls[size_t(k)].ratio, 2);
    EXPECT_EQ(calls[size_t(k)].pos.x, 50);
    // The lines are 80 apart, from 50 down to 530. The seventh is drawn although it is empty, so
    // the number of calls does not depend on the satellites.
    EXPECT_EQ(calls[size_t(k)].pos.y, 50 + 80 * k);
    EXPECT_EQ(calls[size_t(k)].pos.colour, 0xffff);
    EXPECT_EQ(calls[size_t(k)].text, texts[k]);
  }
  // The rear channels keep the line.
  for (int channel : {1, 2, 3}) {
    std::vector<std::string> rear = Report(s, channel);
    ASSERT_EQ(rear.size(), 1u);
    EXPECT_EQ(rear[0], kExample);
  }
}

TEST_F(OverlayTest, GpsReportCases) {
  info_.gpsTest = 1;
  RecordSetInfo(info_);
  struct Case {
    const char* name;
    GPS_SENSITIVITY sky;
    int line;
    std::string text;
  };
  GPS_SENSITIVITY noFix = Sky(5);
  noFix.fixType = 1;
  GPS_SENSITIVITY twoD = Sky(5);
  twoD.fixType = 2;
  GPS_SENSITIVITY noStatus = Sky(5);
  noStatus.gpsStatus = 0x100;  // only the low byte counts
  GPS_SENSITIVITY one = Sky(1);
  // Slot 1 is stronger but lies beyond the count of 1, so the maximum must stay 5[3].
  one.snr[0] = 5, one.snr[1] = 40, one.prn[0] = 3;
  GPS_SENSITIVITY many = Sky(20);
  GPS_SENSITIVITY wild = Sky(1000);
  GPS_SENSITIVITY negative = Sky(-4);
  // Twenty satellites have their maximum in slot 13: 10 + 91 % 31 = 39, number 113. The two list
  // lines hold 8 and 7 levels, so the weakest five are dropped. A count of 1000 is cut to 30,
  // where slot 22 leads with 10 + 154 % 31 = 40. The list pads a level to two digits, as in 05,
  // while MAX does not.
  const Case cases[] = {
      {"no fix", noFix, 1, "Speed : 43[NO], HDOP : 1.25"},
      {"2D", twoD, 1, "Speed : 43[2D], HDOP : 1.25"},
      {"no status", noStatus, 2, "TTFF : 0 MIN 00 SEC"},
      {"one satellite not sorted", one, 3, "Satellite : 1, MAX : 5[3]"},
      {"one satellite list", one, 5, "05, "},
      {"none: line 6 empty", Sky(0), 5, ""},
      {"none: line 7 empty", Sky(0), 6, ""},
      {"twenty: levels 1-8", many, 5, "39, 38, 36, 35, 32, 31, 29, 28, "},
      {"twenty: levels 9-15", many, 6, "25, 24, 22, 21, 19, 18, 17, "},
      {"twenty: strongest", many, 3, "Satellite : 20, MAX : 39[113]"},
      {"count clamped to 30", wild, 3, "Satellite : 30, MAX : 40[122]"},
      {"negative count as none", negative, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts = Report(c.sky);
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[size_t(c.line)], c.text);
  }
}

TEST_F(OverlayTest, DebugAndCustomTexts) {
  RECORD_OSD_DrawISPDebug(reinterpret_cast<unsigned char*>(this), "ISP v2", 1280, 720, 1);
  RECORD_OSD_DrawISPDebug(reinterpret_cast<unsigned char*>(this), "ISP v2", 1280, 720, 0);
  // The text contains a percent sequence on purpose: it must arrive unchanged, since using it as a
  // format would read an argument that was never passed.
  RECORD_OSD_DrawCustom(reinterpret_cast<unsigned char*>(this), "OPD %s on", 30, 360, 1280, 720);
  std::vector<FontCall> calls = FontCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].function, "Double");
  // The last argument of 1 appends the temperature, 36 from the published record; with 0 the text
  // stays as it is. The line stands 40 above the lower edge, 720 - 40 = 680.
  EXPECT_EQ(calls[0].text, "ISP v2 36'C");
  EXPECT_EQ(calls[0].pos.x, 10);
  EXPECT_EQ(calls[0].pos.y, 680);
  EXPECT_EQ(calls[0].pos.flags, 0);
  EXPECT_EQ(calls[1].text, "ISP v2");
  EXPECT_EQ(calls[2].function, "Double");
  EXPECT_EQ(calls[2].text, "OPD %s on");
  EXPECT_EQ(calls[2].pos.x, 30);
  EXPECT_EQ(calls[2].pos.y, 360);
  EXPECT_EQ(calls[2].pos.colour, 0xffff);
  EXPECT_EQ(calls[2].pos.flags, 0x80);
}

}  // namespace
