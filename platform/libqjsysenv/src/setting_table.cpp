/*
 * Turns the setting list into a table indexed by id and answers lookups of ranges, names and model
 * defaults. The list is expanded once at build time, and the model's defaults are copied from the
 * same rows, so the two agree. Everything here is constant, so the references and pointers handed
 * out stay valid for the whole run.
 */
#include "setting_table.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/decimal.h"

namespace {

constexpr SettingInfo kTable[] = {
#define SYSENV_SETTING(id, name, min, max, def) {id, "SYSENV_ID_" #name, min, max, def},
#define SYSENV_SPARE(id) {id, nullptr, INT_MIN, INT_MAX, 0},
#include "libqjsysenv/sysenv_id_list.h"
#undef SYSENV_SETTING
#undef SYSENV_SPARE
};

constexpr bool TableIsComplete() {
  if (sizeof(kTable) / sizeof(kTable[0]) != SYSENV_ID_COUNT) return false;
  for (int i = 0; i < SYSENV_ID_COUNT; ++i) {
    const SettingInfo& s = kTable[i];
    // The id must equal the index, because the lookups below use kTable[id] without searching.
    if (s.id != i || s.min > s.max || s.tz84_default < s.min || s.tz84_default > s.max) return false;
  }
  return true;
}
static_assert(TableIsComplete(), "sysenv_id_list.h: ids 0-130 in order, each default within its range");

constexpr SettingModel MakeTz84() {
  SettingModel m{"TZ84", {}};
  for (int i = 0; i < SYSENV_ID_COUNT; ++i) m.defaults[i] = kTable[i].tz84_default;
  return m;
}

constexpr SettingModel kModels[] = {MakeTz84()};

}  // namespace

const SettingInfo& SettingInfoOf(int id) { return kTable[id]; }

const SettingModel* FindSettingModel(const char* name) {
  if (!name) return nullptr;
  for (const SettingModel& m : kModels)
    if (strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

const SettingModel& DefaultSettingModel() { return kModels[0]; }

const char* SettingIdName(int id) {
  if (id < 0 || id >= SYSENV_ID_COUNT) return nullptr;
  return kTable[id].name;
}

int SettingIdFromText(const char* text) {
  if (!text || !*text) return -1;
  int id = 0;
  // Text that parses as a number is settled here: "131" gives -1 and is not tried as a name.
  if (bb::ParseDecimal(text, &id)) return id >= 0 && id < SYSENV_ID_COUNT ? id : -1;
  const char* prefix = "SYSENV_ID_";
  // The prefix is optional, so the full and the bare name find the same setting.
  const char* bare = strncmp(text, prefix, strlen(prefix)) == 0 ? text + strlen(prefix) : text;
  // Spares have a null name and must be skipped before strcmp.
  for (const SettingInfo& s : kTable)
    if (s.name && strcmp(s.name + strlen(prefix), bare) == 0) return s.id;
  return -1;
}

int SettingRange(int id, int* min, int* max) {
  if (id < 0 || id >= SYSENV_ID_COUNT || !min || !max) return -1;
  *min = kTable[id].min;
  *max = kTable[id].max;
  return 1;
}
