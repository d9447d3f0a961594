// CWindowBase's built-in draw rules in pixels, on the drawing surface of a
// board root with the generated pictures: the set a state selects, where
// each kind puts its pictures, negative ids, a missing picture file, and
// strings drawn last.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "display_testkit.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_window.h"

namespace {

using guitest::PixelAt;

// Button pictures of the table: normal, pressed and selected faces (96 x 48).
constexpr int kNormal = 603, kPress = 604, kSelect = 605;

// Draws into the surface that SDLInit opens and reads pixels back. SetUp clears the 800 x 480 area
// first, so a pixel that no draw rule touched still reads 0, and the checks against 0 rely on
// that.
class WindowDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDLInit(), 1);
    s = GuiGetSurface();
    ASSERT_NE(s, nullptr);
    GuiDirectDrawClear(s, UI_RECT{0, 0, 800, 480}, 1);
    // The descriptors in these tests start value-initialised and never set redraw, so the window
    // falls back on its built-in rules.
    win = new CWindowBase(1, "draw", 0, 0, 800, 480, s, GuiGetFont());
  }
  // Also runs when an assertion in SetUp fails; win is then still null and the delete does
  // nothing.
  void TearDown() override { delete win; }

  uint32_t Color(int id) { return GetGuiColorByIndex(s, id); }

  // Pixels of the picture's opaque part at (x, y) that differ on the
  // surface; -1 when the picture does not load.
  int Mismatches(int image, int x, int y) {
    // Stays null when loading fails, which is how the -1 result is told apart from a count.
    SDL_Surface* picture = nullptr;
    GuiLoadImage(&picture, GetGuiImgPathByIndex(image));
    if (!picture) return -1;
    int bad = 0;
    for (int py = 0; py < picture->h; ++py)
      for (int px = 0; px < picture->w; ++px) {
        uint32_t p = PixelAt(picture, px, py);
        // Pixels that are not fully opaque are skipped because they blend with what lies below.
        // The top byte is masked off, so only the three colour bytes count.
        if (p >> 24 == 0xFF) bad += (PixelAt(s, x + px, y + py) & 0xFFFFFF) != (p & 0xFFFFFF);
      }
    GuiFreeSurface(picture);
    return bad;
  }
  // Pixels of the rectangle other than value.
  int Others(int x, int y, int w, int h, uint32_t value) {
    // Compares the whole 32-bit value, so the expected colour must come from Color(), which maps
    // it for this surface.
    int n = 0;
    for (int py = y; py < y + h; ++py)
      for (int px = x; px < x + w; ++px) n += PixelAt(s, px, py) != value;
    return n;
  }

  // As a member, the board is set up before SetUp and goes away after TearDown, so the window is
  // deleted while the board still stands.
  guitest::DisplayBoard board;
  SDL_Surface* s = nullptr;
  CWindowBase* win = nullptr;
};

TEST_F(WindowDrawTest, RectangleColourBySet) {
  COMPONENT_RECT_INFO r{};
  r.x = 10, r.y = 10, r.w = 20, r.h = 20;
  r.normalColor = 1, r.focusColor = 2, r.pressColor = 3;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_RECT, &r), 0);
  COMPONENT_RECT_INFO none = r;
  none.x = 40, none.normalColor = -1;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_RECT, &none), 1);
  struct Row {
    // The rows sit on both sides of each border: 9 still takes the normal set, 10 and 11 take the
    // pressed set, and 12 and above take the focus set.
    int state, color;
  } rows[] = {{1, 1}, {3, 1}, {9, 1}, {10, 3}, {11, 3}, {12, 2}, {20, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    EXPECT_EQ(win->DrawRect(0, row.state, 0), 1);
    EXPECT_EQ(Others(10, 10, 20, 20, Color(row.color)), 0);
  }
  win->DrawRect(1, 3, 0);
  EXPECT_EQ(Others(40, 10, 20, 20, 0), 0) << "a negative colour fills nothing";
}

TEST_F(WindowDrawTest, ImageAtItsPlaceOverItsBackground) {
  COMPONENT_IMAGE_INFO i{};
  i.x = 100, i.y = 100, i.w = 120, i.h = 60;
  i.normalBgColor = 4, i.focusBgColor = 5, i.pressBgColor = 6;
  // Far from (x, y), so a picture placed here by mistake would show up in the check on 400, 300.
  i.ix = 400, i.iy = 300;  // only traced
  i.normalImage = kNormal, i.focusImage = kSelect, i.pressImage = kPress;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_IMAGE, &i), 0);
  struct Row {
    int state, bg, image;
  } rows[] = {{3, 4, kNormal}, {11, 6, kPress}, {12, 5, kSelect}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    win->DrawImage(0, row.state, 0);
    EXPECT_EQ(Mismatches(row.image, 100, 100), 0);
    // The component is 60 high and the picture 48, so rows 150 to 159 can show only the
    // background.
    EXPECT_EQ(Others(100, 150, 120, 10, Color(row.bg)), 0) << "the background below the 96 x 48 picture";
    EXPECT_EQ(Others(400, 300, 96, 48, 0), 0) << "nothing at (ix, iy)";
  }
  win->DrawImage(0, 3, 0);
  // A picture that fails to load would give -1 and pass too, but the loop above has already
  // matched kSelect with 0.
  EXPECT_NE(Mismatches(kSelect, 100, 100), 0) << "the focus face differs from the normal one";

  // Negative image and background ids draw nothing of their part.
  COMPONENT_IMAGE_INFO bare = i;
  // Only the normal ids are cleared, which is enough because state 3 uses the normal set.
  bare.x = 500, bare.normalBgColor = -1, bare.normalImage = -1;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_IMAGE, &bare), 1);
  win->DrawImage(1, 3, 0);
  EXPECT_EQ(Others(500, 100, 120, 60, 0), 0);
}

TEST_F(WindowDrawTest, MissingPictureDrawsOnlyTheBackground) {
  std::string link = board.Host(GetGuiImgPathByIndex(kNormal));
  ASSERT_EQ(unlink(link.c_str()), 0) << link;  // the root's own link
  COMPONENT_IMAGE_INFO i{};
  i.x = 100, i.y = 100, i.w = 120, i.h = 60;
  i.normalBgColor = 4, i.normalImage = kNormal;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_IMAGE, &i), 0);
  ::testing::internal::CaptureStdout();
  // The draw still returns 1 when the picture cannot be loaded; only the captured output tells of
  // the failure.
  EXPECT_EQ(win->DrawImage(0, 3, 0), 1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("IMG_Load"), std::string::npos) << out;
  EXPECT_EQ(Others(100, 100, 120, 60, Color(4)), 0);
}

TEST_F(WindowDrawTest, ButtonsAndBackgroundButtons) {
  COMPONENT_BUTTON_INFO b{};
  b.x = 100, b.y = 100, b.w = 120, b.h = 60;
  // Only the focus set has a background, so moving from state 3 to state 12 must make the fill
  // appear.
  b.normalBgColor = -1, b.focusBgColor = 7, b.pressBgColor = -1;
  b.ix = 110, b.iy = 105;
  b.normalImage = kNormal, b.focusImage = kSelect, b.pressImage = kPress;
  b.normalString = -1, b.focusString = -1, b.pressString = -1;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_BUTTON, &b), 0);
  win->DrawButton(0, 3, 0);
  EXPECT_EQ(Mismatches(kNormal, 110, 105), 0) << "the picture at (ix, iy)";
  // The picture starts at column 110, so columns 100 to 109 show the background alone.
  EXPECT_EQ(Others(100, 100, 10, 60, 0), 0) << "no background";
  win->DrawButton(0, 12, 0);
  EXPECT_EQ(Mismatches(kSelect, 110, 105), 0);
  EXPECT_EQ(Others(100, 100, 10, 60, Color(7)), 0);

  COMPONENT_BGBUTTON_INFO g{};
  g.x = 300, g.y = 200, g.w = 300, g.h = 100;
  g.normalBgImage = kPress, g.focusBgImage = kPress, g.pressBgImage = kPress;
  // The background picture spans columns 300 to 395 and this one starts at 450, so neither covers
  // the other and both can be compared in full.
  g.ix = 450, g.iy = 220;
  g.normalImage = kNormal, g.focusImage = kSelect, g.pressImage = kNormal;
  g.normalString = -1, g.focusString = -1, g.pressString = -1;
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_BGBUTTON, &g), 0);
  win->DrawBGButton(0, 12, 0);
  EXPECT_EQ(Mismatches(kPress, 300, 200), 0) << "the background picture at (x, y)";
  EXPECT_EQ(Mismatches(kSelect, 450, 220), 0) << "the picture at (ix, iy)";
}

TEST_F(WindowDrawTest, StringsAreDrawnLastAndNegativeIdsDrawNoText) {
  COMPONENT_IMAGE_INFO i{};
  i.x = 0, i.y = 0, i.w = 400, i.h = 100;
  i.normalBgColor = 26, i.normalImage = kNormal;
  COMPONENT_STRING_INFO t{};
  t.x = 0, t.y = 0, t.w = 400, t.h = 100;
  // Without a background of its own, the text leaves the picture visible beneath it.
  t.normalBgColor = -1, t.valign = 1, t.halign = 1, t.fontSize = 20;
  t.normalTextColor = 0, t.normalString = 3;
  COMPONENT_STRING_INFO silent = t;
  silent.y = 200, silent.normalBgColor = 9, silent.normalString = -1;
  // The string is added first, the image after it.
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_STRING, &t), 0);
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_STRING, &silent), 1);
  // Index 0 again, because each kind counts its own components.
  ASSERT_EQ(win->AddComponent(COMPONENT_TYPE_IMAGE, &i), 0);
  ASSERT_NE(GuiGetFont()[GetFontIndex(20)], nullptr) << "the GUI font";
  auto white = [&] {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 400; ++x) n += (PixelAt(s, x, y) & 0xFFFFFF) == 0xFFFFFF;
    return n;
  };
  // Taken as a baseline, since the picture itself may hold white pixels.
  win->DrawImage(0, 3, 0);
  int pictureAlone = white();
  // The image fills the same 400 x 100 area as the string. Drawn in the order of adding, its
  // background would cover the text and the white count would not rise.
  win->DrawAll(0);
  EXPECT_GT(white(), pictureAlone + 100) << "the sentence over the picture";
  EXPECT_EQ(Others(0, 200, 400, 100, Color(9)), 0) << "background only";
}

}  // namespace
