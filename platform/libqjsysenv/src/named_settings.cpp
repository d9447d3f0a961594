// Named accessors of one setting each, the display values of setting 89 and
// the low-voltage cut-off of setting 1.
#include "libqjsysenv/libqjsysenv.h"
#include "sysenv_log.h"

#include "sysenv_log.h"

namespace {

// One row for each value of setting 89. The value field repeats the row's index, which IsComplete
// checks, so the accessors can index the table directly instead of searching it.
struct LcdOff {
  int value;
  int driveMs;
  int parkMs;
  int saver;
};

// Only SYSENV_LCD_OFF produces text in this include; the other two macros expand to nothing, so
// the list yields just these rows. All three are undefined afterwards because the same list is
// included again below with other meanings.
constexpr LcdOff kLcdOff[] = {
#define SYSENV_LCD_OFF(value, drive, park, saver) {value, drive, park, saver},
#define SYSENV_SETTING(id, name, min, max, def)
#define SYSENV_SPARE(id)
#include "libqjsysenv/sysenv_id_list.h"
#undef SYSENV_SPARE
#undef SYSENV_SETTING
#undef SYSENV_LCD_OFF
};

constexpr int kLcdOffCount = sizeof(kLcdOff) / sizeof(kLcdOff[0]);

// The highest value a setting takes.
constexpr int SettingMax(int setting) {
// Each setting line of the list becomes one if statement, and the line whose id matches supplies
// its maximum.
#define SYSENV_SETTING(id, name, min, max, def) \
  if (id == setting) return max;
#define SYSENV_SPARE(id)
#include "libqjsysenv/sysenv_id_list.h"
#undef SYSENV_SPARE
#undef SYSENV_SETTING
  // Reached for a spare or unlisted id. IsComplete then expects -1 + 1 = 0 lines, which no array
  // has, so the static_assert using it stops the build.
  return -1;
}

// A table of one line for each value of a setting, in value order.
template <class Line, int N>
constexpr bool IsComplete(const Line (&table)[N], int setting) {
  // Values count from 0, so a maximum of 3 needs four lines.
  if (N != SettingMax(setting) + 1) return false;
  for (int i = 0; i < N; ++i)
    if (table[i].value != i) return false;
  return true;
}
static_assert(IsComplete(kLcdOff, SYSENV_ID_LCD_OFF_TIME), "sysenv_id_list.h: SYSENV_LCD_OFF has one line for each value of setting 89");

const LcdOff& LcdOffOfSetting() {
  int v = GetSettingValue(SYSENV_ID_LCD_OFF_TIME);
  // A stored value outside the table, negative ones included, falls back to row 0. The table has
  // static storage, so the returned reference stays valid.
  return kLcdOff[v >= 0 && v < kLcdOffCount ? v : 0];
}

// Impact thresholds by sensitivity value (counts, 256 = 1 g).
constexpr int kDriveImpact[] = {0, 512, 384, 256};
constexpr int kParkImpact[] = {256, 154, 77};

// The cut-off of a 12 V system by value of setting 1, in millivolts.
struct BatteryCut {
  int value;
  int millivolts;
};

constexpr BatteryCut kBatteryCut[] = {
#define SYSENV_BATTERY_CUT(value, mv) {value, mv},
#define SYSENV_SETTING(id, name, min, max, def)
#define SYSENV_SPARE(id)
#include "libqjsysenv/sysenv_id_list.h"
#undef SYSENV_SPARE
#undef SYSENV_SETTING
#undef SYSENV_BATTERY_CUT
};

constexpr int kBatteryCutCount = sizeof(kBatteryCut) / sizeof(kBatteryCut[0]);

// This lets GetLowBatteryVoltageValue use the setting's value as the row index.
static_assert(IsComplete(kBatteryCut, SYSENV_ID_BATTERY_CUT_VOLT), "sysenv_id_list.h: SYSENV_BATTERY_CUT has one line for each value of setting 1");

}  // namespace

// Hands out one threshold for all three axes and returns the setting's value, not the threshold.
// Each output pointer may be null.
int GetGSesorSensitivityValue(int mode, int chipType, int* x, int* y, int* z) {
  (void)chipType;
  // These stay in force for an unknown mode: the caller gets -1 and zero thresholds.
  int value = -1, counts = 0;
  if (mode == 0 || mode == 1) {
    value = GetSettingValue(mode == 0 ? SYSENV_ID_DRIVE_IMPACT_SENSE : SYSENV_ID_PARK_IMPACT_SENSE);
    const int* table = mode == 0 ? kDriveImpact : kParkImpact;
    // Must equal the lengths of the two tables, since the bounds test on the next line relies on
    // it.
    int count = mode == 0 ? 4 : 3;
    // A value outside the table gives 0 counts but is still returned as it was read.
    counts = value >= 0 && value < count ? table[value] : 0;
  } else {
    kSysenvLog.Print(-1, "GetGSesorSensitivityValue: no mode %d\n", mode);
  }
  if (x) *x = counts;
  if (y) *y = counts;
  if (z) *z = counts;
  return value;
}

int GetDriveModeValue() { return GetSettingValue(SYSENV_ID_DRIVE_IMPACT_SENSE) > 0 ? 1 : 0; }

// The accessors from here to GetSpeakerVolumeSettingValue pass the stored value or the save result
// straight through, with no range check or fallback of their own.
int GetVoiceRecordValue() { return GetSettingValue(SYSENV_ID_VOICE_RECORD); }
int SetVoiceRecordValue(int value) { return SaveSettingValue(SYSENV_ID_VOICE_RECORD, value); }
int GetVoiceMentValue() { return GetSettingValue(SYSENV_ID_VOICE_MENT); }
int SetVoiceMentValue(int value) { return SaveSettingValue(SYSENV_ID_VOICE_MENT, value); }
int GetEffectSoundValue() { return GetSettingValue(SYSENV_ID_EFFECT_SOUND); }
int SetEffectSoundValue(int value) { return SaveSettingValue(SYSENV_ID_EFFECT_SOUND, value); }
int GetTouchSoundValue() { return GetSettingValue(SYSENV_ID_TOUCH_SOUND); }
int SetTouchSoundValue(int value) { return SaveSettingValue(SYSENV_ID_TOUCH_SOUND, value); }
int GetLanguageTypeValue() { return GetSettingValue(SYSENV_ID_LANGUAGE); }
int SetLanguageTypeValue(int value) { return SaveSettingValue(SYSENV_ID_LANGUAGE, value); }
int GetPlayListTypeValue() { return GetSettingValue(SYSENV_ID_PLAY_LIST_TYPE); }
int SetPlayListTypeValue(int value) { return SaveSettingValue(SYSENV_ID_PLAY_LIST_TYPE, value); }
int GetParkOffValue() { return GetSettingValue(SYSENV_ID_PARK_OFF); }
int SetParkOffValue(int value) { return SaveSettingValue(SYSENV_ID_PARK_OFF, value); }
int GetSetuphelperValue() { return GetSettingValue(SYSENV_ID_SETUP_HELPER_REGISTER); }
int SetSetuphelperValue(int value) { return SaveSettingValue(SYSENV_ID_SETUP_HELPER_REGISTER, value); }
int GetParkEventNotiTypeValue() { return GetSettingValue(SYSENV_ID_PARK_EVENT_NOTI); }
int SetParkEventNotiTypeValue(int value) { return SaveSettingValue(SYSENV_ID_PARK_EVENT_NOTI, value); }
int GetDriveTimeNotiValue() { return GetSettingValue(SYSENV_ID_DRIVE_TIME_NOTI); }
int SetDriveTimeNotiValue(int value) { return SaveSettingValue(SYSENV_ID_DRIVE_TIME_NOTI, value); }
int SetPIPTypeValue(int value) { return SaveSettingValue(SYSENV_ID_PIP_TYPE, value); }
int SetPIPPosValue(int value) { return SaveSettingValue(SYSENV_ID_PIP_POSITION, value); }
int GetAdasCarType() { return GetSettingValue(SYSENV_ID_SETUP_HELPER); }
int GetMenuAlwaysOnValue() { return GetSettingValue(SYSENV_ID_MENU_ALWAYS_ON); }
int GetSpeakerVolumeSettingValue() { return GetSettingValue(SYSENV_ID_SPEAKER_VOLUME); }

int GetLcdOffTimeDurationValue(int park) {
  const LcdOff& l = LcdOffOfSetting();
  return park ? l.parkMs : l.driveMs;
}

int GetScreenSaverTypeValue() { return LcdOffOfSetting().saver; }

// Fills the record from kTempInfoDefaults without reading a setting. Returns 1, or 0 when there is
// no record to fill.
int GetHighTempValue(TEMP_INFO* out) {
  if (!out) {
    kSysenvLog.Print(-1, "GetHighTempValue: no record\n");
    return 0;
  }
  *out = kTempInfoDefaults;
  return 1;
}

// Milliseconds: value 0 gives 3 * 3600 * 1000 = 10800000, and the longest, 24 hours, gives
// 86400000, which fits an int. A value outside the five rows gives 0.
int GetParkOffTimeValue() {
  static const int kHours[] = {3, 6, 9, 12, 24};
  int v = GetSettingValue(SYSENV_ID_BATTERY_CUT_TIME);
  return v >= 0 && v < 5 ? kHours[v] * 3600 * 1000 : 0;
}

// Returns volts. The table holds 12 V figures, so a voltType of 24 doubles them: a row of 12000 mV
// would give 24.0. Every other voltType is treated as 12 V.
float GetLowBatteryVoltageValue(int voltType) {
  int v = GetSettingValue(SYSENV_ID_BATTERY_CUT_VOLT);
  int mv = kBatteryCut[v >= 0 && v < kBatteryCutCount ? v : 0].millivolts;
  return static_cast<float>(voltType == 24 ? 2 * mv : mv) / 1000.0f;
}
