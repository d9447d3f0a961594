/*
 * Copies calendar time field by field in both directions, without normalising it; only the UTC
 * offset is limited.
 */
#include "common/wire_tm.h"

#include <climits>

WIRE_TM WireTmFromTm(const struct tm& t) {
  WIRE_TM w{};
  w.tm_sec = t.tm_sec;
  w.tm_min = t.tm_min;
  w.tm_hour = t.tm_hour;
  w.tm_mday = t.tm_mday;
  w.tm_mon = t.tm_mon;
  w.tm_year = t.tm_year;
  w.tm_wday = t.tm_wday;
  w.tm_yday = t.tm_yday;
  w.tm_isdst = t.tm_isdst;
  long off = t.tm_gmtoff;
  // long can be wider than 32 bits, and the cast below would then change an offset out of range.
  if (off > INT32_MAX) off = INT32_MAX;
  if (off < INT32_MIN) off = INT32_MIN;
  w.tm_gmtoff = static_cast<int32_t>(off);
  w.tm_zone = 0;
  return w;
}

struct tm WireTmToTm(const WIRE_TM& w) {
  struct tm t {};
  t.tm_sec = w.tm_sec;
  t.tm_min = w.tm_min;
  t.tm_hour = w.tm_hour;
  t.tm_mday = w.tm_mday;
  t.tm_mon = w.tm_mon;
  t.tm_year = w.tm_year;
  t.tm_wday = w.tm_wday;
  t.tm_yday = w.tm_yday;
  t.tm_isdst = w.tm_isdst;
  t.tm_gmtoff = w.tm_gmtoff;
  // The literal lives as long as the program, so copies of the result may keep this pointer.
  t.tm_zone = "";
  return t;
}
