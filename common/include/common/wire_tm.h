// The 44-byte calendar time that crosses process boundaries (the host's
// struct tm is larger and ends in a pointer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "common/record_layout.h"

// Nine tm integers, the offset from UTC and a zone field that is always 0.
struct WIRE_TM {
  int32_t tm_sec;
  int32_t tm_min;
  int32_t tm_hour;
  int32_t tm_mday;
  int32_t tm_mon;    // 0-11
  int32_t tm_year;   // years since 1900
  int32_t tm_wday;
  int32_t tm_yday;
  int32_t tm_isdst;
  int32_t tm_gmtoff; // seconds east of UTC
  uint32_t tm_zone;  // always 0, never a pointer
};

BB_SIZE(WIRE_TM, 44);
BB_AT(WIRE_TM, tm_sec, 0);
BB_AT(WIRE_TM, tm_min, 4);
BB_AT(WIRE_TM, tm_hour, 8);
BB_AT(WIRE_TM, tm_mday, 12);
BB_AT(WIRE_TM, tm_mon, 16);
BB_AT(WIRE_TM, tm_year, 20);
BB_AT(WIRE_TM, tm_wday, 24);
BB_AT(WIRE_TM, tm_yday, 28);
BB_AT(WIRE_TM, tm_isdst, 32);
BB_AT(WIRE_TM, tm_gmtoff, 36);
BB_AT(WIRE_TM, tm_zone, 40);

// Host time to wire time; the zone field becomes 0, an offset beyond the i32
// range is clamped.
WIRE_TM WireTmFromTm(const struct tm& t);
// Wire time to host time; the host's zone name is left empty.
struct tm WireTmToTm(const WIRE_TM& w);
