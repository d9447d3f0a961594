// What the controller hands the devices: brightness, sound levels, the ADAS
// set-up by car type and limit speeds, camera-alert distance and volume, and
// the phone's frame rates with the recording rates they pick.
#include <string>

#include "sysenv_hooks.h"
#include "sysenv_test_support.h"

namespace {

using SysenvDeviceTest = SysenvTest;

// Puts the three fields into one string as enable/max/min, so that a failed check shows them all
// at once.
std::string Text(const AUTO_BRIGHTNESS& b) {
  return std::to_string(b.enable) + "/" + std::to_string(b.maxLevel) + "/" + std::to_string(b.minLevel);
}

TEST_F(SysenvDeviceTest, BrightnessByLevelOrAuto) {
  // Levels 0 to 2 are fixed, with equal maximum and minimum; 3 turns on automatic control between
  // levels 1 and 3.
  const char* want[] = {"0/1/1", "0/2/2", "0/3/3", "1/3/1"};
  for (int v = 0; v <= 3; ++v) {
    SCOPED_TRACE(v);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_LCD_BRIGHT, v), 1);
    AUTO_BRIGHTNESS b{};
    ASSERT_EQ(GetLCDAutoBrightness(&b), 1);
    EXPECT_EQ(Text(b), want[v]);
  }
  AUTO_BRIGHTNESS d{};
  ASSERT_EQ(GetLCDAutoBrightnessDefault(&d), 1);
  EXPECT_EQ(Text(d), "1/3/1");
  SysenvTestSetRawValue(SYSENV_ID_LCD_BRIGHT, 9);  // out of range: the default
  ASSERT_EQ(GetLCDAutoBrightness(&d), 1);
  EXPECT_EQ(Text(d), "1/3/1");
  EXPECT_EQ(GetLCDAutoBrightness(nullptr), 0);
  EXPECT_EQ(GetLCDAutoBrightnessDefault(nullptr), 0);
}

TEST_F(SysenvDeviceTest, SoundDefaults) {
  // Volume and LED are set to 0 first to show that the default getters do not follow the current
  // values.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 0), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SECURITY_LED, 0), 1);
  EXPECT_EQ(GetSpeakerDefaultVolumeValue(), 70);
  EXPECT_EQ(GetSecurityLedDefaultValue(0), 1);
  EXPECT_EQ(GetMicVolumeValue(), 100);
  EXPECT_EQ(GetSpeedcamVolume(), 0);  // the speaker's volume
  // Step 4 stands for volume 90, and both camera alerts have to follow it.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, 4), 1);
  EXPECT_EQ(GetSpeedcamVolume(), 90);
  EXPECT_EQ(GetCyclopsVolume(), 90);
}

TEST_F(SysenvDeviceTest, AdasSetUpByCarType) {
  struct Row {
    // The last row uses a car type outside 0 to 2, which must get the same numbers as type 0.
    int car, angle, height, vgap, hgap;
  } rows[] = {{0, 30, 0, 20, 40}, {1, 32, 10, 24, 44}, {2, 35, 20, 28, 48}, {7, 30, 0, 20, 40}};
  // Left and right differ so that swapped outputs would be noticed. They are added to the car's
  // angle: type 1 gives 32 + 4 = 36 and 32 + 6 = 38.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_ADAS_LDWS_SENSE_LEFT, 4), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_ADAS_LDWS_SENSE_RIGHT, 6), 1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.car);
    int left = -1, right = -1, h = -1, v = -1, w = -1;
    ASSERT_EQ(GetAdasLDWSSensitivityValue(r.car, &left, &right), 1);
    EXPECT_EQ(left, r.angle + 4);
    EXPECT_EQ(right, r.angle + 6);
    ASSERT_EQ(GetAdasOffset(r.car, &h, &v, &w), 1);
    EXPECT_EQ(h, r.height);
    EXPECT_EQ(v, r.vgap);
    EXPECT_EQ(w, r.hgap);
  }
  // A single null output is enough for a refusal, even when the others are valid.
  int x = 0;
  EXPECT_EQ(GetAdasLDWSSensitivityValue(0, &x, nullptr), 0);
  EXPECT_EQ(GetAdasOffset(0, &x, &x, nullptr), 0);
}

TEST_F(SysenvDeviceTest, AdasLimitSpeedsByKind) {
  // These rely on the untouched defaults, so they have to come before the saves below. Kind 4 has
  // no speed and gives 0.
  EXPECT_EQ(GetAdasSpeed(1), 60);
  EXPECT_EQ(GetAdasSpeed(3), 10);
  EXPECT_EQ(GetAdasSpeed(2), 30);
  EXPECT_EQ(GetAdasSpeed(4), 0);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_LDWS_SPEED, 100), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_STOP_GO_SPEED, 5), 1);
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_ADAS_THIRD_SPEED, 50), 1);
  EXPECT_EQ(GetAdasSpeed(1), 100);
  EXPECT_EQ(GetAdasSpeed(3), 5);
  EXPECT_EQ(GetAdasSpeed(2), 50);
}

TEST_F(SysenvDeviceTest, CameraWarningDistance) {
  // Indexed by the stored value. Both kinds of camera alert read the same setting, so they are
  // checked against one list.
  const int want[] = {300, 400, 500};
  for (int v = 0; v <= 2; ++v) {
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SPEEDCAM_DISTANCE, v), 1);
    EXPECT_EQ(GetSpeedcamDistance(), want[v]);
    EXPECT_EQ(GetCyclopsDistance(), want[v]);
  }
  // A value outside the range is read as the middle distance, not as the nearest one.
  SysenvTestSetRawValue(SYSENV_ID_SPEEDCAM_DISTANCE, 5);
  EXPECT_EQ(GetSpeedcamDistance(), 400);
}

TEST_F(SysenvDeviceTest, FrameRatesPickTheRecordingRates) {
  // Holds the functions of one recording mode, so that driving and parking go through the same
  // checks.
  struct Mode {
    int (*get)();
    int (*set)(int);
    int (*rates)(int, int*, int*, int*, int*);
    int id;
  } modes[] = {{GetNetDriveFPSValue, SetNetDriveFPSValue, GetDriveFPSValue, SYSENV_ID_NET_DRIVE_FPS},
               {GetNetParkFPSValue, SetNetParkFPSValue, GetParkFPSValue, SYSENV_ID_NET_PARK_FPS}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.id);
    EXPECT_EQ(m.get(), 30);
    // The time-lapse rates before any change. They must stay the same while the capture and
    // encoder rates follow the phone's frame rate.
    int tlBefore = 0, tlEncBefore = 0, c, e;
    ASSERT_EQ(m.rates(1, &c, &e, &tlBefore, &tlEncBefore), 1);
    for (int fps : {5, 15, 30}) {
      ASSERT_EQ(m.set(fps), 1);
      EXPECT_EQ(m.get(), fps);
      int capture = 0, encoder = 0, tl = 0, tlEnc = 0;
      ASSERT_EQ(m.rates(1, &capture, &encoder, &tl, &tlEnc), 1);
      EXPECT_EQ(capture, fps);
      EXPECT_EQ(encoder, fps);
      EXPECT_EQ(tl, tlBefore);
      EXPECT_EQ(tlEnc, tlEncBefore);
    }
    // A refused rate must leave the stored one alone, which is 30 from the last pass of the loop.
    EXPECT_EQ(m.set(7), -1);
    EXPECT_EQ(m.get(), 30);
    SysenvTestSetRawValue(m.id, 20);  // in the range, no rate: read as 30
    EXPECT_EQ(m.get(), 30);
  }
}

}  // namespace
