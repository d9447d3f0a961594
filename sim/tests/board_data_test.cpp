// The board's tables, the supply conversion and board.ini.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/board.h"
#include "sim/board_data.h"

namespace {

TEST(BoardDataTest, LinesKeysAndLeds) {
  std::set<int> numbers;
  // insert reports false in second for a number already seen, so a line listed twice fails here.
  for (const sim::LineInfo& l : sim::BoardLines()) EXPECT_TRUE(numbers.insert(l.number).second) << l.number;
  struct Want {
    int line;
    sim::LineDir dir;
    int idle;
  } want[] = {{227, sim::LineDir::kIn, 0},   {228, sim::LineDir::kOut, 0}, {226, sim::LineDir::kOut, 0},
              {195, sim::LineDir::kOut, 0},  {239, sim::LineDir::kOut, 0}, {200, sim::LineDir::kIn, 1},
              {201, sim::LineDir::kIn, 1},   {199, sim::LineDir::kIn, 1},  {204, sim::LineDir::kOut, 0},
              {205, sim::LineDir::kOut, 0},  {203, sim::LineDir::kOut, 0}, {198, sim::LineDir::kOut, 0},
              {0, sim::LineDir::kIn, 1}};
  for (const Want& w : want) {
    const sim::LineInfo* l = sim::FindBoardLine(w.line);
    // Has to be an ASSERT, since the next checks read through the pointer.
    ASSERT_NE(l, nullptr) << w.line;
    EXPECT_EQ(l->dir, w.dir) << w.line;
    EXPECT_EQ(l->idle, w.idle) << w.line;
  }
  // 202 lies between the key and LED numbers of the table but is no line, so the lookup must give
  // null and not a neighbour.
  EXPECT_EQ(sim::FindBoardLine(202), nullptr);
  EXPECT_EQ(sim::FindBoardKey("event")->line, 200);
  EXPECT_EQ(sim::FindBoardKey("event")->value, 0x02);
  EXPECT_EQ(sim::FindBoardKey("voice")->value, 0x08);
  EXPECT_EQ(sim::FindBoardKey("wifi")->line, 199);
  EXPECT_EQ(sim::FindBoardKey("wifi")->value, 0x10);
  EXPECT_EQ(sim::FindBoardKey("horn"), nullptr);
  // An LED can only be driven through an output, so each one must name a known line of direction
  // kOut.
  for (const sim::LedInfo& led : sim::BoardLeds()) EXPECT_EQ(sim::FindBoardLine(led.line)->dir, sim::LineDir::kOut);
}

// The conversion is not one straight line: from 1080 to 1081 it rises by 7 mV, from 1915 to 1916
// by 43 mV, and 0 still reads as 1800 mV.
TEST(BoardDataTest, SupplyConversion) {
  struct Case {
    int adc;
    int mv;
  } cases[] = {{1080, 9000}, {1081, 9007}, {1915, 14964}, {1916, 15007}, {1640, 13000}, {0, 1800}};
  for (const Case& c : cases) EXPECT_EQ(sim::AdcToMillivolts(c.adc), c.mv) << c.adc;
  // With the camera 300 mV is lost. Without it the loss is 300 mV up to 399 and 400 mV from 400
  // on, so 399 gives 99 but 400 gives 0. 250 shows that the result stops at 0 and never goes
  // negative.
  struct Drop {
    int mv;
    bool rear;
    int out;
  } drops[] = {{399, false, 99}, {399, true, 99}, {400, true, 100}, {400, false, 0}, {250, false, 0}, {250, true, 0},
               {13000, false, 12600}, {13000, true, 12700}};
  for (const Drop& d : drops) EXPECT_EQ(sim::MillivoltsAfterDrop(d.mv, d.rear), d.out) << d.mv << " " << d.rear;
  // The inverse lands within 0.1 V over the car range, with and without a camera.
  for (int mv = 9000; mv <= 30000; mv += 100) {
    // The inverse has to be taken with the same rear flag as the drop, because the loss differs by
    // 100 mV between the two at these voltages.
    for (bool rear : {false, true}) {
      int adc = sim::AdcForSupply(mv, rear);
      EXPECT_LE(std::abs(sim::MillivoltsAfterDrop(sim::AdcToMillivolts(adc), rear) - mv), 100) << mv << " " << rear;
    }
  }
}

// Covers a key ahead of any section, a comment after a value, and "=" with and without spaces
// around it.
TEST(BoardConfigTest, GoodFiles) {
  sim::BoardConfig c;
  std::string error;
  ASSERT_EQ(sim::ParseBoardConfig("# quick board\n"
                                  "bootgrace = 0.5\n"
                                  "[board]\n"
                                  "supercap=2   # seconds\n"
                                  "bootdelay = 0\n"
                                  "autoboot = 0\n"
                                  "tz = CET-1CEST\n"
                                  "[env]\n"
                                  "BB_DEBUG_APP = 3\n",
                                  &c, &error),
            1)
      << error;
  EXPECT_DOUBLE_EQ(c.bootgrace_s, 0.5);
  EXPECT_DOUBLE_EQ(c.supercap_s, 2);
  EXPECT_DOUBLE_EQ(c.bootdelay_s, 0);
  EXPECT_FALSE(c.autoboot);
  EXPECT_EQ(c.tz, "CET-1CEST");
  ASSERT_EQ(c.env.size(), 1u);
  EXPECT_EQ(c.env[0].first, "BB_DEBUG_APP");
  EXPECT_EQ(c.env[0].second, "3");
}

// Each bad text follows a valid "supercap = 1". The parser must refuse the whole file, so supercap
// keeps its default of 5 and bootgrace the 3 set beforehand, which shows that nothing is applied
// before the last line is read.
TEST(BoardConfigTest, BadFilesChangeNothing) {
  // Among the refusals are an unknown key and section, a missing value or "=", BB_ROOT under
  // [env], a variable name that starts with a digit, and an unclosed bracket.
  const char* bad[] = {"bootgrace = -1\n", "bootgrace = soon\n", "supercap =\n", "autoboot = yes\n",
                       "color = red\n",    "[cards]\n",          "bootgrace 5\n", "[env]\nBB_ROOT = /\n",
                       "[env]\n1X = 2\n",  "tz = a b\n",         "[board\n"};
  for (const char* text : bad) {
    sim::BoardConfig c;
    c.bootgrace_s = 3;
    std::string error;
    EXPECT_EQ(sim::ParseBoardConfig(std::string("supercap = 1\n") + text, &c, &error), -1) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_DOUBLE_EQ(c.bootgrace_s, 3) << text;
    EXPECT_DOUBLE_EQ(c.supercap_s, 5) << "unchanged: " << text;
  }
}

}  // namespace
