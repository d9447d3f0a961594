// resgen's rules on the picture table: series show their character, sizes
// by name and prefix, faces by state, and every picture fits the panel.
#include <gtest/gtest.h>

#include <string>

#include "resgen_look.h"
#include "roadui/gui_resource_tables.h"

namespace {

using resgen::Kind;
using resgen::Look;
using resgen::LookOf;
using resgen::State;

// The id indexes guiImgTable directly with no check here, so a caller must keep it from 0 to
// kGuiImgCount - 1.
Look ById(int id) { return LookOf(resgen::BaseName(guiImgTable[id])); }

TEST(ResgenLook, EveryPictureFitsThePanel) {
  // The EXPECT macros carry on after a failure, so a single run reports all the ids that break a
  // bound, with the id printed beside each.
  for (int id = 0; id < kGuiImgCount; ++id) {
    Look l = ById(id);
    EXPECT_GT(l.width, 0) << id;
    EXPECT_GT(l.height, 0) << id;
    EXPECT_LE(l.width, resgen::kPanelWidth) << id;
    EXPECT_LE(l.height, resgen::kPanelHeight) << id;
  }
}

// A number is drawn as first id + digit: each of those shows its digit.
TEST(ResgenLook, DigitSeriesShowTheirDigitAtFirstIdPlusDigit) {
  // The id of the picture for digit 0 in each series. A series needs ten ids in a row: for 15 the
  // loop asks for 15 to 24, with 15 showing "0" and 24 showing "9". An inserted table row shifts
  // the ids after it, and this list must then follow.
  const int firsts[] = {15,  27,  78,  88,  98,  108, 132, 319, 421, 451, 650,
                        661, 671, 775, 785, 796, 873, 883, 893, 903, 919, 930};
  for (int first : firsts)
    for (int d = 0; d <= 9; ++d) {
      Look l = ById(first + d);
      EXPECT_EQ(l.kind, Kind::kGlyph) << first + d;
      EXPECT_EQ(l.glyph, std::to_string(d)) << first + d << " " << guiImgTable[first + d];
    }
  // Size depends on the series: digits from 15 are 16 x 24, those from 775 are 19 x 30.
  EXPECT_EQ(ById(15).width, 16);
  EXPECT_EQ(ById(15).height, 24);
  EXPECT_EQ(ById(775).width, 19) << "the event counts' larger digits";
  EXPECT_EQ(ById(775).height, 30);
}

TEST(ResgenLook, MonthsWeekdaysAndSymbols) {
  struct Case {
    int id;
    const char* glyph;
  };
  // Runs are checked at their ends: 42 is JAN and 53 is DEC, eleven ids later; 121 is SUN and 127
  // is SAT, six later.
  const Case cases[] = {
      {42, "JAN"}, {53, "DEC"}, {161, "JAN"}, {433, "MAR"}, {121, "SUN"}, {127, "SAT"}, {25, "."},
      {26, "-"},   {37, "AM"},  {38, "PM"},   {39, "km"},   {40, "V"},    {118, ":"},   {420, ":"},
      {448, "-"},  {449, "+"},  {450, ":"},   {660, "/"},   {682, "-"},   {684, "a"},   {693, "M"},
      {929, "."},  {142, "m"},
  };
  for (const Case& c : cases) EXPECT_EQ(ById(c.id).glyph, c.glyph) << c.id << " " << guiImgTable[c.id];
  EXPECT_EQ(ById(393).kind, Kind::kButton) << "a time-zone button, not a digit";
}

TEST(ResgenLook, SizesKindsAndStatesByName) {
  struct Case {
    const char* name;
    Kind kind;
    State state;
    int w, h;
  };
  // The rows also pin near misses: "popup_bg" is a full-screen background, while
  // "icon_setting_left_bg_m4150" has "bg" inside its name and stays an icon of 160 x 480.
  const Case cases[] = {
      {"touch_bg", Kind::kBackground, State::kNormal, 800, 480},
      {"logo", Kind::kBackground, State::kNormal, 800, 480},
      {"popup_bg", Kind::kBackground, State::kNormal, 800, 480},
      {"img_caution_sdcard", Kind::kBackground, State::kNormal, 800, 480},
      {"cali_btn_nor", Kind::kButton, State::kNormal, 33, 33},
      {"cali_btn_hover", Kind::kButton, State::kHover, 33, 33},
      {"cali_btn_back", Kind::kButton, State::kBack, 33, 33},
      {"btn_bbx_menu_press", Kind::kButton, State::kPress, 96, 48},
      {"btn_thumb_prev_dim", Kind::kButton, State::kDim, 96, 48},
      {"btn_setting_timetab_select", Kind::kButton, State::kSelect, 96, 48},
      {"icon_setting_left_bg_m4150", Kind::kIcon, State::kNormal, 160, 480},
      {"img_bbx_adas", Kind::kStill, State::kNormal, 120, 40},
      {"tilte_angle", Kind::kStill, State::kNormal, 120, 40},
  };
  for (const Case& c : cases) {
    Look l = LookOf(c.name);
    EXPECT_EQ(l.kind, c.kind) << c.name;
    EXPECT_EQ(l.state, c.state) << c.name;
    EXPECT_EQ(l.width, c.w) << c.name;
    EXPECT_EQ(l.height, c.h) << c.name;
  }
  // The label loses both the "btn_" prefix and the "_press" state, so the faces of one button
  // share a label.
  EXPECT_EQ(LookOf("btn_bbx_menu_press").label, "bbx_menu");
  EXPECT_EQ(resgen::BaseName("/mnt/blackbox/upgrade/touch_bg.png"), "touch_bg");
}

}  // namespace
