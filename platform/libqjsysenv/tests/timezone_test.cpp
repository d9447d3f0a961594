// The time-zone table and the zone settings.
#include <string>

#include "sysenv_test_support.h"

namespace {

using SysenvTimeZoneTest = SysenvTest;

// The zones lie half an hour apart with UTC at index 24, so the offset is (index - 24) * 1800:
// index 42 gives 18 * 1800 = 32400. An index outside the table gives 0 like UTC, and only the log
// line tells them apart.
TEST_F(SysenvTimeZoneTest, ListGivesOffsetsForIndexes0To48) {
  struct Case {
    int index;
    int offset;
    bool logged;
  } cases[] = {
      {-1, 0, true},      {0, -43200, false}, {1, -41400, false}, {23, -1800, false},
      {24, 0, false},     {25, 1800, false},  {42, 32400, false}, {48, 43200, false},
      {49, 0, true},      {1000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CaptureStdout out;
    EXPECT_EQ(GetTimeZoneListValue(c.index), c.offset);
    EXPECT_EQ(CountLines(out.Take(), "no time zone"), c.logged ? 1 : 0);
  }
  for (int i = 0; i < kSysenvTimeZoneCount; ++i)
    EXPECT_EQ(CompareTimeZoneValue(GetTimeZoneListValue(i)), i) << "every zone matches itself";
}

// 20700 is 900 away from both 19800 (35) and 21600 (36), and the tie goes to the zone nearer UTC.
// 1020 is 780 from index 25 but 1020 from 24, so 25 wins. Offsets beyond the table end at its
// first or last zone.
TEST_F(SysenvTimeZoneTest, CompareFindsTheExactOrTheNearestZone) {
  struct Case {
    const char* what;
    int offset;
    int index;
  } cases[] = {
      {"UTC", 0, 24},
      {"+09:00", 9 * 3600, 42},
      {"-12:00", -43200, 0},
      {"+05:30", 19800, 35},
      {"+05:45 lies between +05:30 and +06:00: the one nearer UTC", 20700, 35},
      {"-05:45 likewise", -20700, 13},
      {"+00:15 between UTC and +00:30", 900, 24},
      {"+00:17 nearer +00:30", 1020, 25},
      {"+13:00 beyond the table", 13 * 3600, 48},
      {"-14:00 beyond the table", -14 * 3600, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareTimeZoneValue(c.offset), c.index) << c.what;
}

// Summer time adds 3600 to the offset and leaves the stored index alone. Index 48 therefore gives
// 46800, more than any entry of the table.
TEST_F(SysenvTimeZoneTest, ZoneSettingAndSummerTime) {
  for (int bad : {-1, 49}) {
    int before = GetNetTimeZoneSettingValue();
    EXPECT_EQ(SetNetTimeZoneSettingValue(bad), -1);
    EXPECT_EQ(GetNetTimeZoneSettingValue(), before);
  }
  struct Case {
    int index;
    int summer;
    int offset;
  } cases[] = {
      {42, 0, 32400}, {42, 1, 36000}, {24, 1, 3600}, {0, 1, -39600}, {48, 0, 43200}, {48, 1, 46800},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetNetTimeZoneSettingValue(c.index), 1);
    ASSERT_EQ(SaveSettingValue(SYSENV_ID_SUMMER_TIME, c.summer), 1);
    EXPECT_EQ(GetNetTimeZoneSettingValue(), c.index);
    EXPECT_EQ(GetSettingValue(SYSENV_ID_TIME_ZONE), c.index);
    EXPECT_EQ(GetTimeZoneValue(), c.offset) << c.index << " summer " << c.summer;
  }
}

}  // namespace
