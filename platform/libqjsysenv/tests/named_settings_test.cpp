// The named accessors of one setting each: id, range, default, round trip
// through the stored file, refusal out of range; and the display values that
// setting 89 stands for.
#include <string.h>

#include <string>

#include "sysenv_test_support.h"

namespace {

using SysenvNamedTest = SysenvTest;

// One row of expectations. Both ends of the range are inclusive, and a null function pointer sends
// Read or Write through the generic call with id.
struct Accessor {
  const char* name;
  int (*get)();     // null: read by GetSettingValue
  int (*set)(int);  // null: written by SaveSettingValue
  int id;
  int min;
  int max;
  int def;
};

// The library's GetPIPTypeValue takes a camera count and so does not fit the table's get pointer;
// this reads the stored setting directly.
int GetPipType() { return GetSettingValue(SYSENV_ID_PIP_TYPE); }
int GetPipPos() { return GetPIPPosValue(); }

// Ranges and defaults are written out as literals, not asked from the library, so a change in its
// settings table shows up here. The same goes for the ids given as numbers.
const Accessor kAccessors[] = {
    {"VoiceRecord", GetVoiceRecordValue, SetVoiceRecordValue, 113, 0, 1, 1},
    {"VoiceMent", GetVoiceMentValue, SetVoiceMentValue, SYSENV_ID_VOICE_MENT, 0, 1, 1},
    {"EffectSound", GetEffectSoundValue, SetEffectSoundValue, SYSENV_ID_EFFECT_SOUND, 0, 1, 1},
    {"TouchSound", GetTouchSoundValue, SetTouchSoundValue, SYSENV_ID_TOUCH_SOUND, 0, 1, 1},
    {"LanguageType", GetLanguageTypeValue, SetLanguageTypeValue, SYSENV_ID_LANGUAGE, 0, 1, 0},
    {"PlayListType", GetPlayListTypeValue, SetPlayListTypeValue, SYSENV_ID_PLAY_LIST_TYPE, 0, 1, 0},
    {"ParkOff", GetParkOffValue, SetParkOffValue, SYSENV_ID_PARK_OFF, 0, 1, 0},
    {"Setuphelper", GetSetuphelperValue, SetSetuphelperValue, SYSENV_ID_SETUP_HELPER_REGISTER, 0, 1, 0},
    {"ParkEventNotiType", GetParkEventNotiTypeValue, SetParkEventNotiTypeValue, SYSENV_ID_PARK_EVENT_NOTI, 0, 1, 1},
    {"DriveTimeNoti", GetDriveTimeNotiValue, SetDriveTimeNotiValue, SYSENV_ID_DRIVE_TIME_NOTI, 0, 1, 1},
    {"PIPType", GetPipType, SetPIPTypeValue, 97, 0, 13, 0},
    {"PIPPos", GetPipPos, SetPIPPosValue, 95, 0, 3, 0},
    {"AdasCarType", GetAdasCarType, nullptr, 73, 0, 2, 0},
    {"MenuAlwaysOn", GetMenuAlwaysOnValue, nullptr, 98, 0, 1, 0},
    {"SpeakerVolumeSetting", GetSpeakerVolumeSettingValue, nullptr, 115, 0, 4, 3},
};

// Read and Write hide whether a setting has its own accessor, so the tests can treat all rows
// alike.
int Read(const Accessor& a) { return a.get ? a.get() : GetSettingValue(a.id); }
int Write(const Accessor& a, int v) { return a.set ? a.set(v) : SaveSettingValue(a.id, v); }

// The order inside a row matters: the default is read before the row's first write, then the whole
// range is walked, then the refusals are tried.
TEST_F(SysenvNamedTest, OneSettingEach) {
  for (const Accessor& a : kAccessors) {
    SCOPED_TRACE(a.name);
    int min = 0, max = 0;
    ASSERT_EQ(SettingRange(a.id, &min, &max), 1);
    EXPECT_EQ(min, a.min);
    EXPECT_EQ(max, a.max);
    EXPECT_EQ(GetSettingDefaultValue(a.id), a.def);
    EXPECT_EQ(Read(a), a.def);
    EXPECT_NE(SettingIdName(a.id), nullptr);
    // Runs upwards so that a.max is the value left behind, which the refusal checks below rely on.
    for (int v = a.min; v <= a.max; ++v) {
      EXPECT_EQ(Write(a, v), 1) << v;
      EXPECT_EQ(Read(a), v);
      // Reading by id as well shows that the named accessor works on this very setting and not on
      // another with the same range.
      EXPECT_EQ(GetSettingValue(a.id), v);
    }
    // One step outside each end: for PIPPos, 0 to 3, these are -1 and 4.
    for (int bad : {a.min - 1, a.max + 1}) {
      CaptureStdout out;
      EXPECT_EQ(Write(a, bad), -1) << bad;
      EXPECT_EQ(Read(a), a.max) << "a refused value changes nothing";
      EXPECT_EQ(CountLines(out.Take(), "[SYSENV] "), 1) << "the refusal is logged";
    }
  }
}

// Every accessor's value goes into the file and comes back in another run.
TEST_F(SysenvNamedTest, ValuesSurviveASaveAndLoad) {
  // Picks a value that is not the default, so a load that fell back to the defaults would be
  // caught. VoiceRecord, default 1 and maximum 1, gets 0; SpeakerVolumeSetting, default 3, gets 4.
  for (const Accessor& a : kAccessors) ASSERT_EQ(Write(a, a.def == a.max ? a.min : a.max), 1) << a.name;
  ASSERT_EQ(SettingSave(1), 1);
  // A result above 0 means the values came from the stored file and not from the defaults.
  ASSERT_GT(Reload(), 0);
  for (const Accessor& a : kAccessors) EXPECT_EQ(Read(a), a.def == a.max ? a.min : a.max) << a.name;
}

// One setting drives two results: the delay in milliseconds, asked with 0 for driving and 1 for
// parking, and the saver type. Values 0 and 1 share the 60000 ms delay and differ in the saver
// alone.
TEST_F(SysenvNamedTest, DisplayOffTimeAndSaverFromSetting89) {
  struct Case {
    int value;
    int driveMs;
    int parkMs;
    int saver;
  } cases[] = {
      {0, 60000, 60000, 0},  // off after a minute
      {1, 60000, 60000, 1},  // the clock after a minute
      {2, 0, 0, 0},          // always on
  };
  EXPECT_EQ(GetSettingValue(SYSENV_ID_LCD_OFF_TIME), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_LCD_OFF_TIME, c.value), 1);
    EXPECT_EQ(GetLcdOffTimeDurationValue(0), c.driveMs);
    EXPECT_EQ(GetLcdOffTimeDurationValue(1), c.parkMs);
    EXPECT_EQ(GetScreenSaverTypeValue(), c.saver);
  }
  EXPECT_EQ(SaveSettingValue(SYSENV_ID_LCD_OFF_TIME, 3), -1);
  EXPECT_EQ(GetLcdOffTimeDurationValue(0), 0) << "the refused value left 2 in place";
}

// Mode 0 reads the drive sensitivity and mode 1 the park one. The function returns the level and
// writes one threshold to all three axes; a higher level means a lower threshold, 512, 384, 256
// for driving. A driveMode of -1 marks the park rows, where the drive mode is not checked.
TEST_F(SysenvNamedTest, ImpactThresholdsByModeAndSensitivity) {
  struct Case {
    int mode, value, counts, driveMode;
  } cases[] = {
      {0, 0, 0, 0}, {0, 1, 512, 1}, {0, 2, 384, 1}, {0, 3, 256, 1},
      {1, 0, 256, -1}, {1, 1, 154, -1}, {1, 2, 77, -1},
  };
  // -5 is no threshold, so an output the function failed to write stands out.
  int x = -5, y = -5, z = -5;
  EXPECT_EQ(GetGSesorSensitivityValue(0, 4, &x, &y, &z), 2) << "default";
  EXPECT_EQ(x, 384);
  EXPECT_EQ(GetGSesorSensitivityValue(1, 4, &x, &y, &z), 1) << "default";
  EXPECT_EQ(x, 154);
  EXPECT_EQ(GetDriveModeValue(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.value));
    ASSERT_EQ(SaveSettingValue(c.mode == 0 ? SYSENV_ID_DRIVE_IMPACT_SENSE : SYSENV_ID_PARK_IMPACT_SENSE, c.value), 1);
    // The threshold must not depend on the chip number, so the four chips share one expected
    // value.
    for (int chip = 1; chip <= 4; ++chip) {
      x = y = z = -5;
      EXPECT_EQ(GetGSesorSensitivityValue(c.mode, chip, &x, &y, &z), c.value);
      EXPECT_EQ(x, c.counts);
      EXPECT_EQ(y, c.counts);
      EXPECT_EQ(z, c.counts);
    }
    if (c.driveMode >= 0) {
      EXPECT_EQ(GetDriveModeValue(), c.driveMode);
    }
  }
  // The drive time-lapse choice does not switch impacts off.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_DRIVE_IMPACT_SENSE, 2), 1);
  // GetDriveModeValue follows the drive impact level: 0 at level 0 and 1 above it. With level 2
  // stored it stays 1, although DRIVE_MODE is set to 0.
  ASSERT_EQ(SaveSettingValue(SYSENV_ID_DRIVE_MODE, 0), 1);
  EXPECT_EQ(GetDriveModeValue(), 1);
  // An unknown mode returns -1 and still clears the outputs: x held 77 from the last row and must
  // now be 0.
  EXPECT_EQ(GetGSesorSensitivityValue(2, 4, &x, &y, &z), -1);
  EXPECT_EQ(x, 0);
  // The outputs may be null when just the level is wanted.
  EXPECT_EQ(GetGSesorSensitivityValue(0, 4, nullptr, nullptr, nullptr), 2);
}

// The voltages do not rise steadily with the setting: value 5 gives the lowest cut-off, 11.6, and
// value 4 gives 0. A 24 V supply doubles the 12 V figure, so value 2 gives 24.4.
TEST_F(SysenvNamedTest, LowVoltageCutOffFromSetting1) {
  struct Case {
    int value;
    float volts12;
  } cases[] = {{0, 11.8f}, {1, 12.0f}, {2, 12.2f}, {3, 12.4f}, {4, 0.0f}, {5, 11.6f}};
  EXPECT_EQ(GetSettingValue(SYSENV_ID_BATTERY_CUT_VOLT), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_BATTERY_CUT_VOLT, c.value), 1);
    EXPECT_FLOAT_EQ(GetLowBatteryVoltageValue(12), c.volts12);
    EXPECT_FLOAT_EQ(GetLowBatteryVoltageValue(24), 2 * c.volts12);
  }
}

TEST_F(SysenvNamedTest, ParkCutOffTimeFromSetting2) {
  // Indexed by the setting's value. The result is in milliseconds: value 3 gives 12 * 3600 * 1000
  // = 43200000, and value 5 gives 0.
  const int hours[] = {3, 6, 9, 12, 24, 0};
  EXPECT_EQ(GetParkOffTimeValue(), 12 * 3600 * 1000);  // default 3
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_BATTERY_CUT_TIME, v), 1);
    EXPECT_EQ(GetParkOffTimeValue(), hours[v] * 3600 * 1000);
  }
}

}  // namespace

TEST_F(SysenvNamedTest, HighTemperatureLimitsAreTheDefaults) {
  TEMP_INFO t{};
  ASSERT_EQ(GetHighTempValue(&t), 1);
  const int32_t expected[9] = {60, 100, 65, 70, 80, 75, 60000, 60000, 60000};
  // Comparing the raw bytes also pins the layout: nine 32-bit fields in this order, without gaps.
  // Reordering TEMP_INFO would fail here even with the right numbers.
  EXPECT_EQ(memcmp(&t, expected, sizeof(expected)), 0);
  EXPECT_EQ(GetHighTempValue(nullptr), 0);
}
