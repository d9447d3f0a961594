// The 49 time zones, -12:00 to +12:00 in half-hour steps, by index.
#include <cstdlib>

#include "libqjsysenv/libqjsysenv.h"
#include "sysenv_log.h"

namespace {

constexpr int kZoneStep = 1800;
// Zones count up from here: index 24 gives -43200 + 24 * 1800 = 0, which is UTC.
constexpr int kZoneFirst = -12 * 3600;

}  // namespace

int GetTimeZoneListValue(int index) {
  if (index < 0 || index >= kSysenvTimeZoneCount) {
    kSysenvLog.Print(-1, "GetTimeZoneListValue: no time zone %d (0-%d)\n", index, kSysenvTimeZoneCount - 1);
    // 0 is also the offset of UTC, so the result alone does not show the error.
    return 0;
  }
  return kZoneFirst + index * kZoneStep;
}

// Returns the index of the nearest zone, so offsets beyond the ends get the first or last one.
// Example: 900 lies between 0 and 1800 and gives index 24; -900 lies between -1800 and 0 and gives
// 24 too, by the tie rule.
int CompareTimeZoneValue(int offset) {
  int best = 0;
  long best_gap = -1;
  for (int i = 0; i < kSysenvTimeZoneCount; ++i) {
    int zone = kZoneFirst + i * kZoneStep;
    long gap = labs(static_cast<long>(offset) - zone);
    // Ties go to the zone nearer UTC.
    if (best_gap < 0 || gap < best_gap ||
        (gap == best_gap && labs(zone) < labs(static_cast<long>(kZoneFirst + best * kZoneStep)))) {
      best = i;
      best_gap = gap;
    }
  }
  if (best_gap != 0)
    kSysenvLog.Print(1, "CompareTimeZoneValue: %+d s has no zone; nearest %d (%+d s)\n", offset, best,
                     kZoneFirst + best * kZoneStep);
  return best;
}

int GetNetTimeZoneSettingValue() { return GetSettingValue(SYSENV_ID_TIME_ZONE); }

int SetNetTimeZoneSettingValue(int index) {
  if (index < 0 || index >= kSysenvTimeZoneCount) {
    kSysenvLog.Print(-1, "SetNetTimeZoneSettingValue: no time zone %d (0-%d)\n", index, kSysenvTimeZoneCount - 1);
    return -1;
  }
  return SaveSettingValue(SYSENV_ID_TIME_ZONE, index);
}

// Summer time adds an hour: index 26 gives 3600, or 7200 with it on.
int GetTimeZoneValue() {
  int offset = GetTimeZoneListValue(GetSettingValue(SYSENV_ID_TIME_ZONE));
  return GetSettingValue(SYSENV_ID_SUMMER_TIME) > 0 ? offset + 3600 : offset;
}
