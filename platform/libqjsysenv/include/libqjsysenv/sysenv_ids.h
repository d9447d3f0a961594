// Ids of the settings store: SYSENV_ID_<NAME> for the named settings of
// sysenv_id_list.h, SYSENV_ID_COUNT settings in all (ids 0-130).
#pragma once

enum SysenvId {
#define SYSENV_SETTING(id, name, min, max, def) SYSENV_ID_##name = id,
#define SYSENV_SPARE(id)
#include "libqjsysenv/sysenv_id_list.h"
#undef SYSENV_SETTING
#undef SYSENV_SPARE
  SYSENV_ID_COUNT = 131
};

// Number of time zones (-12:00 to +12:00 in half-hour steps).
inline constexpr int kSysenvTimeZoneCount = 49;

// "SYSENV_ID_SPEAKER_VOLUME" for a named id; null for a spare or an id out of
// range.
const char* SettingIdName(int id);

// The id of "SYSENV_ID_SPEAKER_VOLUME", "SPEAKER_VOLUME" or a decimal id
// ("115"); -1 when there is no such setting.
int SettingIdFromText(const char* text);

// The range of a setting's values: 1 with *min and *max filled, or -1 for an
// id out of range.
int SettingRange(int id, int* min, int* max);
