// The display layouts and the order in which their records reach the library.
#include <cstring>
#include <sstream>

#include "vp_fixture.h"

namespace {

// A track in the notation of the layout table: "F1" whole screen with top 1,
// "S2" the small picture at the top right, "f2" the whole screen not shown,
// "-" nothing at all.
VIDEO_SETTING Expected(const std::string& cell) {
  // Starts from all zeros, so starty, flip, lr and zoom are expected to be 0 for each cell. "f2"
  // becomes 480 by 320 at 0,0 with top 2 and enable 0, while "-" has no size at all.
  VIDEO_SETTING s = {};
  if (cell == "-") return s;
  bool small = cell[0] == 'S';
  s.startx = small ? 240 : 0;
  s.width = small ? 240 : 480;
  s.height = small ? 160 : 320;
  s.top = cell[1] - '0';
  s.enable = cell[0] == 'f' ? 0 : 1;
  return s;
}

// Splits a row at its blanks: "F1 S2 -" gives three cells.
std::vector<std::string> Cells(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> out;
  for (std::string c; in >> c;) out.push_back(c);
  return out;
}

// Settings are compared as text, so a failure prints all the fields of both sides instead of raw
// bytes.
std::string Show(const VIDEO_SETTING& s) {
  std::ostringstream o;
  o << "{" << s.startx << "," << s.starty << "," << s.width << "," << s.height << ", enable " << s.enable << ", flip "
    << s.flip << ", top " << s.top << ", lr " << s.lr << ", zoom " << s.zoom << "}";
  return o.str();
}

// Checks all the tracks the library can hold, not just those in use: a track past the end of the
// cells must be all zero.
void ExpectLayout(int tracks, int layout, const std::vector<std::string>& cells) {
  VIDEO_SETTING got[PVXPLAYER_MAX_TRACK];
  // Filled with a pattern first, so an entry the function fails to write shows up instead of
  // passing as zero.
  memset(got, 0x5a, sizeof got);
  GetPlayPipPositionValue(tracks, layout, got);
  for (int i = 0; i < PVXPLAYER_MAX_TRACK; ++i) {
    VIDEO_SETTING want = Expected(i < int(cells.size()) ? cells[size_t(i)] : "-");
    EXPECT_EQ(Show(got[i]), Show(want)) << "tracks " << tracks << ", layout " << layout << ", track " << i;
  }
}

// Layout numbers that give the same picture share a row, with one text for each number of tracks.
struct Row {
  std::vector<int> layouts;
  const char* two;
  const char* three;
  const char* four;
};

// The numbers 20, -1 and -100 stand in the first row because a number outside the table is treated
// as layout 0.
const Row kTable[] = {
    {{0, 4, 9, 12, 14, 20, -1, -100}, "F1 S2", "F1 S2 -", "F1 S2 - -"},
    {{1, 5, 6}, "S2 F1", "S2 F1 -", "S2 F1 - -"},
    {{2}, "F2 F1", "F3 F1 F2", "F4 F1 F3 F2"},
    {{3}, "F1 F2", "F1 F3 f2", "F1 F4 f2 f3"},
    {{7}, "F1 F2", "F1 F2 F3", "F1 F2 F4 f3"},
    {{8, 11, 13}, "S1 F2", "S1 F2 -", "S1 F2 - -"},
    {{10}, "F1 F3", "F1 F3 F2", "F1 F3 F2 F4"},
};

TEST(LayoutTable, EveryLayoutForTwoToFourTracks) {
  for (const Row& row : kTable)
    for (int layout : row.layouts) {
      ExpectLayout(2, layout, Cells(row.two));
      ExpectLayout(3, layout, Cells(row.three));
      ExpectLayout(4, layout, Cells(row.four));
      // More than four tracks are four.
      ExpectLayout(5, layout, Cells(row.four));
    }
}

// With a single track the layout number makes no difference: the picture is the whole screen with
// top 2. A count of 0 or below leaves all entries zero.
TEST(LayoutTable, OneTrackIsTheWholeScreenAndNoneIsNothing) {
  for (const Row& row : kTable)
    for (int layout : row.layouts) {
      ExpectLayout(1, layout, {"F2"});
      ExpectLayout(0, layout, {});
      ExpectLayout(-3, layout, {});
    }
}

// One display record as the library sees it: sixteen words.
struct Word16 {
  int32_t w[16];
};

std::string Words(const Word16& r) {
  std::ostringstream o;
  for (int32_t v : r.w) o << v << " ";
  return o.str();
}

// The record of a track at {x, y, w, h}.
Word16 Rec(int track, int x, int y, int w, int h, int top, int enable) {
  // The position starts at word 7, top and enable are words 11 and 12, and the track number is the
  // last word. The other words are the same for all tracks.
  return {{0, 480, 320, 0, 0, 0, 0, x, y, w, h, top, enable, 270, 0, track}};
}
// These three match the cells "F", "S" and "-" of the table above; enable 0 makes the first one an
// "f".
Word16 Full(int track, int top, int enable = 1) { return Rec(track, 0, 0, 480, 320, top, enable); }
Word16 Small(int track, int top) { return Rec(track, 240, 0, 240, 160, top, 1); }
Word16 None(int track) { return Rec(track, 0, 0, 0, 0, 0, 0); }

class HandOverTest : public VpTest {};

// Two tracks go out in track order. From three on, the track with the highest top goes first and
// the rest follow in track order in these rows: layout 10 has tops 1, 3, 2, 4, so the records are
// those of tracks 3, 0, 1, 2.
TEST_F(HandOverTest, RecordsInTheirOrder) {
  struct Case {
    const char* what;
    int tracks, layout;
    std::vector<Word16> records;
  };
  const Case cases[] = {
      {"layout 0, two: track order", 2, 0, {Full(0, 1), Small(1, 2)}},
      {"layout 1, two: track order, top ignored", 2, 1, {Small(0, 2), Full(1, 1)}},
      {"layout 20, two: as layout 0", 2, 20, {Full(0, 1), Small(1, 2)}},
      {"layout 2, four: highest is first", 4, 2, {Full(0, 4), Full(1, 1), Full(2, 3), Full(3, 2)}},
      {"layout 3, three: highest, then the first largest", 3, 3, {Full(1, 3), Full(0, 1), Full(2, 2, 0)}},
      {"layout 8, three: highest is largest", 3, 8, {Full(1, 2), Small(0, 1), None(2)}},
      {"layout 10, four", 4, 10, {Full(3, 4), Full(0, 1), Full(1, 3), Full(2, 2)}},
      {"layout 7, four: track 3 not shown", 4, 7, {Full(2, 4), Full(0, 1), Full(1, 2), Full(3, 3, 0)}},
      {"layout 2, six tracks are four", 6, 2, {Full(0, 4), Full(1, 1), Full(2, 3), Full(3, 2)}},
      {"one track", 1, 5, {Full(0, 2)}},
      {"no track", 0, 0, {}},
      {"a negative count", -2, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the records of the earlier rows would be counted again.
    pvxfake::ClearCalls();
    EXPECT_EQ(PLAYER_VP_SetDisplay(c.tracks, c.layout), 1);
    std::vector<Word16> got = Records<Word16>("PVXPLAYER_SetDisplay");
    // Stops the test on a wrong count, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(got.size(), c.records.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Words(got[i]), Words(c.records[i])) << "record " << i;
  }
}

// The third argument of Play decides whether records are sent. When they are, Play must be the
// last call in the journal, so the layout is in place before the picture starts.
TEST_F(HandOverTest, PlaySetsTheLayoutOnlyWhenAskedTo) {
  EXPECT_EQ(PLAYER_VP_Play(2, 0, 1), 0);
  EXPECT_EQ(Records<Word16>("PVXPLAYER_SetDisplay").size(), 2u);
  std::vector<std::string> names = pvxfake::Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "PVXPLAYER_Play");

  pvxfake::ClearCalls();
  Take();
  EXPECT_EQ(PLAYER_VP_Play(2, 0, 0), 0);
  EXPECT_TRUE(pvxfake::CallsNamed("PVXPLAYER_SetDisplay").empty());
  std::string log = Take();
  EXPECT_EQ(Count(log, "[PLAYER VP] Play - Start(chnum:2,pip:0,display:0)\n"), 1) << log;
  EXPECT_EQ(Count(log, "[PLAYER VP] Play - End(0)\n"), 1) << log;
}

// One refused record does not end the loop: four tracks give four calls and four error lines, and
// the result is still 1.
TEST_F(HandOverTest, AFailedRecordIsLoggedAndTheRestFollow) {
  pvxfake::SetResult("PVXPLAYER_SetDisplay", PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PLAYER_VP_SetDisplay(4, 2), 1);
  EXPECT_EQ(pvxfake::CallsNamed("PVXPLAYER_SetDisplay").size(), 4u);
  EXPECT_EQ(Count(Take(), "Play - PVXPLAYER_SetDisplay error\n"), 4);
}

}  // namespace
