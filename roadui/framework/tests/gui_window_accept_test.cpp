// A window as a person sees it: on a fresh board root a 3 x 3 matrix of the
// generated buttons with the key focus on the centre and a sentence across
// the bottom, drawn with DrawAll(1); `boardsim fbshot` writes the frame to
// shots/gui_windows_frame.png, which shows the nine buttons, the focused one
// in its selected face, and the sentence.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "display_testkit.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_window.h"
#include "sim/frame_shot.h"
#include "test_support.h"

namespace {

constexpr int kNormal = 603, kPress = 604, kSelect = 605;
constexpr int kLeft = 244, kTop = 60, kStepX = 112, kStepY = 64;

TEST(GuiWindowsAccept, Frame) {
  guitest::DisplayBoard board;
  ASSERT_EQ(SDLInit(), 1);
  ASSERT_EQ(SetLanguageTypeValue(1), 1);  // the English sentences

  CWindowBase win(0, "matrix", 0, 0, 800, 480, GuiGetSurface(), GuiGetFont());
  COMPONENT_RECT_INFO bg{};
  bg.id = -1, bg.w = 800, bg.h = 480;
  bg.normalColor = bg.focusColor = bg.pressColor = 26;
  bg.event = -1;
  ASSERT_EQ(win.AddComponent(COMPONENT_TYPE_RECT, &bg), 0);

  KEY_ATTRIBUTE keys{};
  keys.arrayType = KEY_ARRAY_MATRIX;
  keys.arrayVSize = 3;
  keys.arrayHSize = 3;
  keys.currentVComponent = 2;
  keys.currentHComponent = 2;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      COMPONENT_BUTTON_INFO b{};
      b.id = b.event = 1 + r * 3 + c;
      b.x = b.ix = kLeft + c * kStepX;
      b.y = b.iy = kTop + r * kStepY;
      b.w = 96, b.h = 48;
      b.normalBgColor = b.focusBgColor = b.pressBgColor = -1;
      b.normalImage = kNormal, b.focusImage = kSelect, b.pressImage = kPress;
      b.normalString = b.focusString = b.pressString = -1;
      ASSERT_EQ(win.AddComponent(COMPONENT_TYPE_BUTTON, &b), r * 3 + c);
      keys.matrixComponent[r][c] = {COMPONENT_TYPE_BUTTON, r * 3 + c};
    }
  win.KeyAttribute(&keys);

  COMPONENT_STRING_INFO line{};
  line.id = -1, line.x = 0, line.y = 400, line.w = 800, line.h = 60;
  line.normalBgColor = -1, line.valign = 1, line.halign = 1, line.fontSize = 26;
  line.normalTextColor = 0, line.normalString = 3;
  line.event = -1;
  ASSERT_EQ(win.AddComponent(COMPONENT_TYPE_STRING, &line), 0);

  win.DrawAll(1);

  std::string shot = guitest::ShotPath("gui_windows_frame.png");
  ASSERT_EQ(WaitChild(Spawn(std::string(BB_BIN_DIR) + "/boardsim", {"fbshot", "--root", board.root(), shot}, "")), 0);
  sim::RgbImage png;
  std::string error;
  ASSERT_EQ(sim::ReadPng(shot, &png, &error), 1) << error;
  ASSERT_EQ(png.width, 800);

  // Each button's opaque pixels match its face: selected in the centre.
  auto mismatches = [&](int image, int x, int y) {
    SDL_Surface* picture = nullptr;
    GuiLoadImage(&picture, GetGuiImgPathByIndex(image));
    if (!picture) return -1;
    int bad = 0;
    for (int py = 0; py < picture->h; ++py)
      for (int px = 0; px < picture->w; ++px) {
        uint32_t p = guitest::PixelAt(picture, px, py);
        if (p >> 24 == 0xFF) bad += png.At(x + px, y + py) != (p & 0xFFFFFF);
      }
    GuiFreeSurface(picture);
    return bad;
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      int x = kLeft + c * kStepX, y = kTop + r * kStepY;
      bool centre = r == 1 && c == 1;
      EXPECT_EQ(mismatches(centre ? kSelect : kNormal, x, y), 0);
      EXPECT_NE(mismatches(centre ? kNormal : kSelect, x, y), 0);
    }
  // The sentence: white glyph pixels in its band, none between the grid and it.
  int white = 0, between = 0;
  for (int x = 0; x < 800; ++x) {
    for (int y = 400; y < 460; ++y) white += png.At(x, y) == 0xFFFFFFu;
    for (int y = 260; y < 390; ++y) between += png.At(x, y) == 0xFFFFFFu;
  }
  EXPECT_GT(white, 300);
  EXPECT_EQ(between, 0);
  SDLDestroy();
}

}  // namespace
