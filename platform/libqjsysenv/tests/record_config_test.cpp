// The recording configuration tables: the rows the settings pick, that the
// values fit together, and that no value of a setting reads outside a table.
#include <climits>
#include <cstring>
#include <string>

#include "sysenv_hooks.h"
#include "sysenv_test_support.h"

namespace {

using RecordConfigTest = SysenvTest;

// Values no table has a row for.
constexpr int kBadValues[] = {-1, 4, 14, 255, INT_MIN, INT_MAX};

// Bits per second of one front camera plus channels - 1 rear ones, so channels must be at least 1.
// At level 0 with two channels, driving gives 7000000 + 5000000 = 12000000. The 64-bit result
// matters to the caller, which multiplies it by a length in milliseconds.
int64_t VideoBits(const ROADREC_BITRATE& b, int channels, bool park) {
  return park ? b.parkFrontBitrate + int64_t(channels - 1) * b.parkRearBitrate
              : b.driveFrontBitrate + int64_t(channels - 1) * b.driveRearBitrate;
}

// A stored level outside the table must give the default row, be logged, and still return 1, since
// the caller gets usable rates.
TEST_F(RecordConfigTest, BitRateLevelsAndACorruptedLevel) {
  struct Case {
    int level;
    ROADREC_BITRATE want;
  } cases[] = {{0, {7000000, 5000000, 7000000, 5000000}}, {1, {10000000, 7000000, 10000000, 7000000}}};
  for (const Case& c : cases) {
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_VIDEO_BITRATE, c.level), 1);
    ROADREC_BITRATE b{};
    EXPECT_EQ(GetRecordVideoBitrateValue(&b), 1);
    EXPECT_EQ(memcmp(&b, &c.want, sizeof(b)), 0) << "level " << c.level;
  }
  CaptureStdout out;
  for (int bad : kBadValues) {
    // SaveSettingValue would refuse these values, so the hook puts them into the working set
    // directly, as a corrupted store would.
    SysenvTestSetRawValue(SYSENV_ID_VIDEO_BITRATE, bad);
    ROADREC_BITRATE b{};
    EXPECT_EQ(GetRecordVideoBitrateValue(&b), 1);
    EXPECT_EQ(b.driveFrontBitrate, 7000000) << bad << " reads as the default level";
    EXPECT_EQ(b.parkRearBitrate, 5000000);
  }
  // The log has to name the function, the setting and the value held. Looking for -1, the first
  // bad value, is enough to prove the form.
  EXPECT_NE(out.Take().find("GetRecordVideoBitrateValue: setting SYSENV_ID_VIDEO_BITRATE holds -1"),
            std::string::npos);
  EXPECT_EQ(GetRecordVideoBitrateValue(nullptr), 0);
}

// Every file fits its size at the bit rates in force, the sizes grow with the
// cameras, and only the first entry of each array is used.
TEST_F(RecordConfigTest, FileSizesHoldTheirFiles) {
  for (int level : {0, 1}) {
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_VIDEO_BITRATE, level), 1);
    ROADREC_BITRATE b{};
    GetRecordVideoBitrateValue(&b);
    // Starts again for each level, because the sizes are compared between camera counts at one bit
    // rate and not across levels.
    int32_t last_drive = 0;
    for (int channels = 1; channels <= 4; ++channels) {
      SCOPED_TRACE("level " + std::to_string(level) + ", channels " + std::to_string(channels));
      ROADREC_FIXEDSIZE s;
      // Filling with 0xFF turns an unwritten 32-bit field into -1, so the later checks for 0 prove
      // that the function clears the unused entries and the reserved fields itself.
      memset(&s, 0xFF, sizeof(s));
      SYSENV_RECORD_DURATION d;
      memset(&d, 0xFF, sizeof(d));
      ASSERT_EQ(GetRecordFixedSize(0, channels, &s, &d), 1);
      // Pairs a file size with the length it must hold. Where a recording has a pre-roll, that
      // time counts too: an event file holds 10000 + 20000 = 30000 ms.
      struct Kind {
        int32_t size;
        int32_t ms;
        bool park;
      } kinds[] = {{s.fixedDrv[0], d.driveDuration, false},
                   {s.fixedEvt[0], d.eventPreDuration + d.eventDuration, false},
                   {s.fixedPark[0], d.parkPreDuration + d.parkDuration, true},
                   {s.fixedUser[0], d.userPreDuration + d.userDuration, false},
                   {s.fixedParkEvt[0], d.parkEventPreDuration + d.parkEventDuration, true}};
      for (const Kind& k : kinds) {
        // Video bytes per second plus 32000 more, times the length. At level 0 with one camera a
        // drive file needs (7000000 / 8 + 32000) * 60 = 54420000 bytes. The product before the
        // division by 1000 is far beyond 32 bits, hence int64_t.
        int64_t need = (VideoBits(b, channels, k.park) / 8 + 32000) * k.ms / 1000;
        EXPECT_GE(k.size, need);
        // Allows up to 30 percent above the need, 70746000 bytes in the example, which leaves room
        // for rounding up to a multiple of 65536.
        EXPECT_LE(k.size, need * 13 / 10) << "not wasteful";
        EXPECT_EQ(k.size % 65536, 0);
      }
      EXPECT_EQ(s.fixedJpeg[0], 524288);
      for (int ch = 1; ch < 4; ++ch)
        EXPECT_TRUE(s.fixedDrv[ch] == 0 && s.fixedEvt[ch] == 0 && s.fixedPark[ch] == 0 && s.fixedUser[ch] == 0 &&
                    s.fixedJpeg[ch] == 0 && s.fixedParkEvt[ch] == 0);
      // Strictly greater, so two camera counts sharing one size would fail.
      EXPECT_GT(s.fixedDrv[0], last_drive);
      last_drive = s.fixedDrv[0];
      EXPECT_EQ(d.driveDuration, 60000);
      EXPECT_EQ(d.reserved1, 0);
      EXPECT_EQ(d.reserved2, 0);
      EXPECT_EQ(d.eventPreDuration, 10000);
      EXPECT_EQ(d.eventDuration, 20000);
      EXPECT_EQ(d.userDuration, 50000);
    }
  }
}

// Bad arguments return 0 but still fill in the nearest usable row: channels below 1 count as 1,
// channels above 4 as 4, and an unknown type gives the sizes of type 0.
TEST_F(RecordConfigTest, FileSizeArgumentsOutsideTheirRange) {
  ROADREC_FIXEDSIZE one{}, four{}, s{};
  GetRecordFixedSize(0, 1, &one, nullptr);
  GetRecordFixedSize(0, 4, &four, nullptr);
  struct Case {
    int type, channels;
    const ROADREC_FIXEDSIZE* as;
  } cases[] = {{0, 0, &one}, {0, -3, &one}, {0, 5, &four}, {0, INT_MAX, &four}, {7, 1, &one}, {-1, 4, &four}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetRecordFixedSize(c.type, c.channels, &s, nullptr), 0) << c.type << "/" << c.channels;
    EXPECT_EQ(memcmp(&s, c.as, sizeof(s)), 0) << c.type << "/" << c.channels;
  }
  // Null outputs are no error here, unlike in GetParkFPSValue, which returns 0 when an output is
  // missing.
  EXPECT_EQ(GetRecordFixedSize(0, 2, nullptr, nullptr), 1);
}

// The duration, in seconds, is how long to capture so that the file plays for driveDuration. For
// driving, 60 s of play at 30 frames a second is 1800 frames, and capturing 2 a second takes 900
// s. Parking captures 1 a second and takes 1800 s.
TEST_F(RecordConfigTest, TimelapseFilesCoverTheirPlayLength) {
  SYSENV_RECORD_DURATION d{};
  GetRecordFixedSize(0, 1, nullptr, &d);
  EXPECT_EQ(GetDriveTimelapseDurationValue(&d), 900);
  EXPECT_EQ(GetParkTimelapseDurationValue(&d), 1800);
  EXPECT_EQ(GetDriveTimelapseDurationValue(nullptr), 900);
  // Twice the play length doubles the capture time: 120 * 30 / 1 = 3600. This shows that the
  // passed structure is used and not just the table.
  d.driveDuration = 120000;
  EXPECT_EQ(GetParkTimelapseDurationValue(&d), 3600);
  d.driveDuration = -5;
  EXPECT_EQ(GetParkTimelapseDurationValue(&d), 1800) << "a length that is no length reads as the table's";
  // The play length is the time-lapse capture rate times the duration.
  int cap = 0, enc = 0, tlcap = 0, tlenc = 0;
  GetDriveFPSValue(0, &cap, &enc, &tlcap, &tlenc);
  // The same sum backwards: 900 s * 2 frames / 30 frames a second = 60 s. It ties together three
  // tables that could otherwise be changed separately.
  EXPECT_EQ(int64_t(GetDriveTimelapseDurationValue(nullptr)) * tlcap / GetDriveTimelapsePlayFPSValue(0), 60);
}

TEST_F(RecordConfigTest, FrameRatesPerChannelAndChannelsOutside) {
  for (int ch = 0; ch < 4; ++ch) {
    int a = 0, b = 0, c = 0, d = 0, gop = 0, p = 0;
    EXPECT_EQ(GetDriveFPSValue(ch, &a, &b, &c, &d), 1);
    // Joining the four rates into one text lets a failure show the whole row at once.
    EXPECT_EQ(std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c) + "/" + std::to_string(d),
              "30/30/2/2");
    EXPECT_EQ(GetParkFPSValue(ch, &a, &b, &c, &d), 1);
    EXPECT_EQ(std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c) + "/" + std::to_string(d),
              "30/30/1/1");
    EXPECT_EQ(GetDriveTimelapsePlayFPSValue(ch), 30);
    EXPECT_EQ(GetParkTimelapsePlayFPSValue(ch), 30);
    EXPECT_EQ(GetDriveTimelapseGOP_P_Value(ch, &gop, &p), 1);
    EXPECT_EQ(gop, 30);
    // In a group of 30 frames one is the key frame, which leaves 29 P frames; the two values have
    // to change together.
    EXPECT_EQ(p, 29);
    EXPECT_EQ(GetParkTimelapseGOP_P_Value(ch, &gop, &p), 1);
    int w[6] = {};
    EXPECT_EQ(GetCameraResolution(ch, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]), 1);
    // The six outputs are three width and height pairs, so the loop moves in steps of two.
    for (int i = 0; i < 6; i += 2) {
      EXPECT_EQ(w[i], 1920);
      EXPECT_EQ(w[i + 1], 1080);
    }
  }
  // A channel outside 0 to 3 gets channel 0's row and a return of 0. GetParkTimelapsePlayFPSValue
  // returns the rate itself and has no way to report this.
  for (int bad : {-1, 4, INT_MIN, INT_MAX}) {
    int a = 0, b = 0, c = 0, d = 0, w[6] = {};
    EXPECT_EQ(GetDriveFPSValue(bad, &a, &b, &c, &d), 0);
    EXPECT_EQ(a, 30) << "channel 0's row";
    EXPECT_EQ(GetParkTimelapsePlayFPSValue(bad), 30);
    EXPECT_EQ(GetCameraResolution(bad, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]), 0);
    EXPECT_EQ(w[0], 1920);
  }
  int a = 0;
  // One null output makes the call return 0, yet the outputs that are present are still written.
  EXPECT_EQ(GetParkFPSValue(0, &a, nullptr, nullptr, nullptr), 0) << "a missing output";
  EXPECT_EQ(a, 30);
}

// In each row the four shares add up to 100, for example 60 + 10 + 20 + 10. Split 3 gives parking
// nothing, so its two shares are 0 and its recordings are switched off.
TEST_F(RecordConfigTest, MemorySplitsPerCard) {
  struct Case {
    int split;
    int32_t drive, park, event, parkEvent;
    uint8_t parking;
  } cases[] = {{0, 60, 10, 20, 10, 1}, {1, 70, 5, 20, 5, 1}, {2, 40, 25, 15, 20, 1}, {3, 75, 0, 25, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_MEMORY_ASSIGN, c.split), 1);
    // Bit 1 of the status, value 2, stands for the second card, so 2 and 3 fill r[1]. The first
    // entry is filled for all four values, even 0.
    for (int status : {0, 1, 2, 3}) {
      SD_RATIO r[2];
      memset(r, 0xFF, sizeof(r));
      ASSERT_EQ(GetMemorySpaceAssignRatio(status, r), 1);
      EXPECT_EQ(r[0].ratioDrive, c.drive);
      EXPECT_EQ(r[0].ratioPark, c.park);
      EXPECT_EQ(r[0].ratioEvent, c.event);
      EXPECT_EQ(r[0].ratioParkEvent, c.parkEvent);
      EXPECT_EQ(r[0].ratioManual, 0);
      EXPECT_EQ(r[0].numManual, 10);
      EXPECT_EQ(r[0].numEventJpeg, 0);
      EXPECT_EQ(r[0].numUserJpeg, 100);
      uint8_t enables[8] = {r[0].infEnable,   r[0].evtEnable,   r[0].parkEnable,    r[0].userEnable,
                            r[0].ejpegEnable, r[0].ujpegEnable, r[0].parkEvtEnable, r[0].reserved39};
      // The two parking flags follow the split; the others stay the same for all splits.
      uint8_t want[8] = {1, 1, c.parking, 1, 0, 1, c.parking, 0};
      EXPECT_EQ(memcmp(enables, want, 8), 0);
      SD_RATIO zero{};
      // Without a second card the entry must be all zeros and not left as it was; the 0xFF fill
      // above would show that.
      if (status & 2)
        EXPECT_EQ(memcmp(&r[1], &r[0], sizeof(SD_RATIO)), 0) << "the second card has the same split";
      else
        EXPECT_EQ(memcmp(&r[1], &zero, sizeof(SD_RATIO)), 0) << "no second card";
    }
    // A split without parking space forces park mode 2, whatever the park type says; otherwise the
    // mode is the park type.
    EXPECT_EQ(GetParkModeValue(), c.parking ? GetParkTypeValue() : 2);
  }
  for (int bad : kBadValues) {
    SysenvTestSetRawValue(SYSENV_ID_MEMORY_ASSIGN, bad);
    SD_RATIO r[2]{};
    EXPECT_EQ(GetMemorySpaceAssignRatio(1, r), 1);
    // The bad split is read as row 0, which has parking space, so the park mode below is 0 and not
    // 2.
    EXPECT_EQ(r[0].ratioDrive, 60) << bad << " reads as the default split";
    EXPECT_EQ(GetParkModeValue(), 0);
  }
  EXPECT_EQ(GetMemorySpaceAssignRatio(1, nullptr), 0);
}

TEST_F(RecordConfigTest, ParkModeAndTheOneSettingAccessors) {
  struct Accessor {
    const char* name;
    int id;
    int (*get)();
  } accessors[] = {{"drive type", SYSENV_ID_DRIVE_MODE, GetDriveTypeValue},
                   {"park type", SYSENV_ID_PARK_TYPE, GetParkTypeValue},
                   {"rear in parking", SYSENV_ID_PARK_REAR_USE, GetParkRearCameraUseValue},
                   {"speed unit", SYSENV_ID_SPEED_UNIT, GetGpsSpeedTypeValue},
                   {"front WDR", SYSENV_ID_FRONT_HDR, GetFrontWDRValue},
                   {"PIP position", SYSENV_ID_PIP_POSITION, GetPIPPosValue}};
  for (const Accessor& a : accessors) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.get(), GetSettingDefaultValue(a.id));
    ASSERT_EQ(SaveSettingValue(a.id, 1), 1);
    EXPECT_EQ(a.get(), 1);
    // 9 lies outside the range of each of these settings, so the accessor has to answer with the
    // default instead of passing it on.
    SysenvTestSetRawValue(a.id, 9);
    EXPECT_EQ(a.get(), GetSettingDefaultValue(a.id));
    // Puts a valid value back over the raw one. The checks after the loop use the park type again
    // and must not start from a corrupted one.
    ASSERT_EQ(SaveSettingValue(a.id, GetSettingDefaultValue(a.id)), 1);
  }
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, 1), 1);
  EXPECT_EQ(GetParkModeValue(), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PARK_TYPE, 0), 1);
  EXPECT_EQ(GetParkModeValue(), 0);
  EXPECT_EQ(GetSettingDefaultValue(SYSENV_ID_SPEED_UNIT), 0) << "km/h";
}

// The first parameter falls as the level rises, 10, 6, 3 for levels 1 to 3, while the second stays
// 10. Level 0 sets both to 0 and, for the rear, clears the enable flag.
TEST_F(RecordConfigTest, MotionLevels) {
  struct Case {
    int front, rear;
    int32_t frontParam[2], rearParam[2];
  } cases[] = {{0, 0, {0, 0}, {0, 0}}, {1, 3, {10, 10}, {3, 10}}, {2, 2, {6, 10}, {6, 10}}, {3, 1, {3, 10}, {10, 10}}};
  for (const Case& c : cases) {
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_MOTION_SENSE, c.front), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_REAR_MOTION_SENSE, c.rear), 1);
    ROADREC_MOTION m;
    memset(&m, 0xFF, sizeof(m));
    ASSERT_EQ(GetMotionThresoldValue(&m), 1);
    EXPECT_EQ(m.frontMotionSense, c.front);
    EXPECT_EQ(m.frontMotionParam[0], c.frontParam[0]);
    EXPECT_EQ(m.frontMotionParam[1], c.frontParam[1]);
    EXPECT_EQ(m.rearMotionEnable, c.rear ? 1 : 0);
    // There is one rear setting for up to three rear cameras, so its level and parameters must be
    // repeated in all three entries.
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(m.rearMotionSense[s], c.rear);
      EXPECT_EQ(m.rearMotionParam[s][0], c.rearParam[0]);
      EXPECT_EQ(m.rearMotionParam[s][1], c.rearParam[1]);
    }
    // The OR is 0 only if all three are 0, so one check covers the reserved fields after the 0xFF
    // fill.
    EXPECT_EQ(m.reserved[0] | m.reserved[1] | m.reserved[2], 0);
  }
  // One step above the range for the front and one below for the rear, so both ends are tried;
  // each reads as level 2.
  SysenvTestSetRawValue(SYSENV_ID_FRONT_MOTION_SENSE, 4);
  SysenvTestSetRawValue(SYSENV_ID_REAR_MOTION_SENSE, -1);
  ROADREC_MOTION m{};
  ASSERT_EQ(GetMotionThresoldValue(&m), 1);
  EXPECT_EQ(m.frontMotionSense, 2) << "the default level";
  EXPECT_EQ(m.rearMotionSense[0], 2);
  EXPECT_EQ(GetMotionThresoldValue(nullptr), 0);
}

TEST_F(RecordConfigTest, ImageSettingsPerChannel) {
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_HDR, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_REAR_FLIP, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_REAR_ZOOM, 1), 1);
  // Night vision is off at first so that the fourth byte is 0 and can be tested alone further
  // down.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_NIGHT_VISION, 0), 1);
  uint8_t front[4], rear[4], bad[4];
  EXPECT_EQ(GetSensorSettingValue(0, front), 1);
  EXPECT_EQ(GetSensorSettingValue(2, rear), 1);
  EXPECT_EQ(GetSensorSettingValue(9, bad), 0);
  // The front takes its first byte from FRONT_HDR; the rear has 0 there, since that setting must
  // not reach it. REAR_FLIP and REAR_ZOOM make up the rear's middle two bytes and leave the
  // front's at 0.
  uint8_t want_front[4] = {1, 0, 0, 0}, want_rear[4] = {0, 1, 1, 0};
  EXPECT_EQ(memcmp(front, want_front, 4), 0);
  EXPECT_EQ(memcmp(rear, want_rear, 4), 0);
  EXPECT_EQ(memcmp(bad, want_front, 4), 0) << "channel 0's bytes";
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_NIGHT_VISION, 1), 1);
  EXPECT_EQ(GetSensorSettingValue(0, front), 1);
  EXPECT_EQ(front[3], 1) << "the fourth byte is night vision";
  EXPECT_EQ(GetSensorSettingValue(0, nullptr), 0);
}

// Turns a rectangle into one line so that all nine fields are compared together and a mismatch is
// readable. The order is x, y, width, height, enable, flip, top, lr, zoom, and the expected texts
// below depend on it.
std::string Text(const PIP_RECT& r) {
  char t[96];
  snprintf(t, sizeof(t), "%d,%d,%d,%d,%d,%d,%d,%d,%d", r.startx, r.starty, r.width, r.height, r.enable, r.flip,
           r.top, r.lr, r.zoom);
  return t;
}

// A rear camera that is not part of the layout: no size, no place and not enabled.
constexpr char kZero[] = "0,0,0,0,0,0,0,0,0";

// The full picture is 480 by 320 and the inset a quarter of it, 240 by 160. Position picks the
// inset's corner: 0 top right, 1 top left, 2 bottom right, 3 bottom left, so x is 0 or 480 - 240
// and y is 0 or 320 - 160. Types 1 and 8 put the front camera in the inset and the rear one on the
// full screen. In types 3 and 7 the last connected rear camera keeps its rectangle but has enable
// 0.
TEST_F(RecordConfigTest, LiveLayoutsByTypeAndCameras) {
  struct Case {
    int type, rears, position;
    const char* front;
    const char* rear[3];
  } cases[] = {
      {0, 1, 0, "0,0,480,320,1,0,1,0,0", {"240,0,240,160,1,0,2,0,0", kZero, kZero}},
      {0, 2, 1, "0,0,480,320,1,0,1,0,0", {"0,0,240,160,1,0,2,0,0", kZero, kZero}},
      {12, 1, 2, "0,0,480,320,1,0,1,0,0", {"240,160,240,160,1,0,2,0,0", kZero, kZero}},
      {1, 1, 3, "0,160,240,160,1,0,2,0,0", {"0,0,480,320,1,0,1,0,0", kZero, kZero}},
      {2, 3, 0, "0,0,480,320,1,0,4,0,0",
       {"0,0,480,320,1,0,1,0,0", "0,0,480,320,1,0,3,0,0", "0,0,480,320,1,0,2,0,0"}},
      {3, 2, 0, "0,0,480,320,1,0,1,0,0", {"0,0,480,320,1,0,3,0,0", "0,0,480,320,0,0,2,0,0", kZero}},
      {7, 3, 0, "0,0,480,320,1,0,1,0,0",
       {"0,0,480,320,1,0,2,0,0", "0,0,480,320,1,0,4,0,0", "0,0,480,320,0,0,3,0,0"}},
      {8, 1, 0, "240,0,240,160,1,0,1,0,0", {"0,0,480,320,1,0,2,0,0", kZero, kZero}},
      {10, 2, 0, "0,0,480,320,1,0,1,0,0", {"0,0,480,320,1,0,3,0,0", "0,0,480,320,1,0,2,0,0", kZero}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", rears " + std::to_string(c.rears));
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PIP_TYPE, c.type), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_PIP_POSITION, c.position), 1);
    EXPECT_EQ(GetPIPTypeValue(c.rears), c.type);
    PIP_RECT front, rear[3];
    // The rectangles start as rubbish, so those of rear cameras beyond the count must be cleared
    // by the call to read as kZero.
    memset(&front, 0xFF, sizeof(front));
    memset(rear, 0xFF, sizeof(rear));
    ASSERT_EQ(GetPipPositionValue(c.rears, &front, rear), 1);
    EXPECT_EQ(Text(front), c.front);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(Text(rear[s]), c.rear[s]) << "rear " << s;
  }
}

TEST_F(RecordConfigTest, LiveLayoutEdges) {
  PIP_RECT front, rear[3];
  // Without a rear camera the front alone, and the type says so.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PIP_TYPE, 1), 1);
  // Type 1 makes the rear camera the main picture, which cannot work without one, so type 2 is
  // reported. The stored setting is not what the caller gets here.
  EXPECT_EQ(GetPIPTypeValue(0), 2);
  EXPECT_EQ(GetPipPositionValue(0, &front, rear), 1);
  EXPECT_EQ(Text(front), "0,0,480,320,1,0,2,0,0");
  EXPECT_EQ(Text(rear[0]), kZero);
  // Zoom and flip settings.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_PIP_TYPE, 0), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_ZOOM, 1), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_REAR_FLIP, 1), 1);
  EXPECT_EQ(GetPipPositionValue(1, &front, rear), 1);
  // The front's zoom shows in the last field and the rear's flip in the sixth; neither spills over
  // to the other camera.
  EXPECT_EQ(Text(front), "0,0,480,320,1,0,1,0,1");
  EXPECT_EQ(Text(rear[0]), "240,0,240,160,1,1,2,0,0");
  // A corrupted type or position reads as the default; rear counts outside 0..3 are clamped.
  SysenvTestSetRawValue(SYSENV_ID_PIP_TYPE, 99);
  SysenvTestSetRawValue(SYSENV_ID_PIP_POSITION, -7);
  EXPECT_EQ(GetPIPTypeValue(1), 0);
  EXPECT_EQ(GetPIPPosValue(), 0);
  // Nine cameras are treated as three and the return value is 0, but the layout is still filled
  // in: the rear inset keeps its place and the flip set above.
  EXPECT_EQ(GetPipPositionValue(9, &front, rear), 0);
  EXPECT_EQ(Text(rear[0]), "240,0,240,160,1,1,2,0,0");
  EXPECT_EQ(GetPipPositionValue(-2, &front, rear), 0);
  // A count of -2 is treated as 0, so this is the front alone. The final 1 is the zoom setting,
  // still on.
  EXPECT_EQ(Text(front), "0,0,480,320,1,0,2,0,1");
  // The layout needs both outputs, so a null front is reported as 0.
  EXPECT_EQ(GetPipPositionValue(1, nullptr, rear), 0);
  // The default layout, whatever the settings.
  EXPECT_EQ(GetPipDefaultPositionValue(0, &front, rear), 1);
  // Front zoom and rear flip are still on at this point; the zeros in those fields show that the
  // default layout ignores them.
  EXPECT_EQ(Text(front), "0,0,480,320,1,0,1,0,0");
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Text(rear[s]), "240,0,240,160,1,0,2,0,0");
  // Live view of one channel.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_FRONT_ZOOM, 0), 1);
  EXPECT_EQ(GetPipLiveOnlyPositionValue(0, &front, rear), 1);
  EXPECT_EQ(Text(front), "0,0,480,320,1,0,1,0,0");
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Text(rear[s]), kZero);
  EXPECT_EQ(GetPipLiveOnlyPositionValue(2, &front, rear), 1);
  EXPECT_EQ(Text(rear[0]), kZero);
  // Channel 0 is the front and channel n is rear[n - 1], so channel 2 lands in rear[1]. It takes
  // the whole screen and keeps the rear flip setting.
  EXPECT_EQ(Text(rear[1]), "0,0,480,320,1,1,2,0,0");
  EXPECT_EQ(GetPipLiveOnlyPositionValue(4, &front, rear), 0);
  // Channel 4 does not exist, so the call returns 0 and shows channel 0. The rectangle filled for
  // channel 2 just before must have been cleared again.
  EXPECT_EQ(Text(rear[1]), kZero) << "channel 0";
}

}  // namespace
