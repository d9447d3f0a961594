// The table of sysenv_id_list.h as data.
#pragma once

#include "libqjsysenv/sysenv_ids.h"

struct SettingInfo {
  int id;
  const char* name;  // "SYSENV_ID_..." or null for a spare
  int min;
  int max;
  int tz84_default;
};

// Row id of the table (id in 0..130).
const SettingInfo& SettingInfoOf(int id);

// A model's factory values.
struct SettingModel {
  const char* name;
  int defaults[SYSENV_ID_COUNT];
};

// The model of that name, or null.
const SettingModel* FindSettingModel(const char* name);
// The model used when none or an unknown one is named ("TZ84").
const SettingModel& DefaultSettingModel();

// True for the settings whose value never reaches a log (the PIN).
inline bool SettingIsSecret(int id) { return id == SYSENV_ID_SECRET_PASSWORD; }
