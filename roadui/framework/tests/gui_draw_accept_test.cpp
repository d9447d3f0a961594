// The drawing layer as a person sees it: on a board root with the dummy
// driver a picture with per-pixel alpha (a PNG the test makes) is blended
// onto the screen with a line of text under it, the frame is committed, the
// frame-buffer file holds the expected pixels, and `boardsim fbshot` turns it
// into a PNG (shots/gui_draw_frame.png) that shows both.
#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/host_file.h"
#include "display_testkit.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_text.h"
#include "roadui/gui_update.h"
#include "sim/frame_shot.h"
#include "test_support.h"

namespace {

using sim::RgbImage;

constexpr char kLine[] = "Please pay attention to the forward.";
constexpr int kPicW = 240, kPicH = 160;

// Left half opaque blue, right half green at alpha 128, the top-right corner
// transparent.
std::vector<uint32_t> Picture() {
  std::vector<uint32_t> p;
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      if (x >= 200 && y < 40)
        p.push_back(0x00FFFFFF);
      else
        p.push_back(x < kPicW / 2 ? 0xFF2050C0 : 0x8000C000);
    }
  return p;
}

TEST(GuiDrawAccept, Frame) {
  guitest::DisplayBoard board;
  ASSERT_EQ(SDLInit(), 1);
  ASSERT_EQ(TTF_Init(), 0);
  ASSERT_EQ(HostMakeFolders(board.Host("/mnt/blackbox/res"), 0755), 1);
  ASSERT_TRUE(guitest::WriteRgbaPng(board.Host("/mnt/blackbox/res/accept.png"), kPicW, kPicH, Picture()));
  TTF_Font* font = TTF_OpenFont(guitest::kDejaVuSans, 24);
  ASSERT_NE(font, nullptr) << TTF_GetError();

  SDL_Surface* s = GuiGetSurface();
  ASSERT_NE(s, nullptr);
  GuiDrawFillRect(s, UI_RECT{0, 0, 800, 480}, GuiGetColor(s, OV_RGB{0x20, 0x20, 0x20}));
  SDL_Surface* picture = nullptr;
  GuiLoadImage(&picture, "/mnt/blackbox/res/accept.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(GuiIndirectDrawImage(s, UI_RECT{40, 40, 0, 0}, picture), kPicW);
  GuiFreeSurface(picture);
  int width = GuiDrawUnicodeStringAlign(s, UI_RECT{0, 280, 480, 40}, font, nullptr, UI_COLOR{}, 1, 1);
  EXPECT_EQ(width, 0);
  width = GuiDrawStringAlign(s, UI_RECT{0, 280, 480, 40}, font, kLine, UI_COLOR{255, 255, 255, 0}, 1, 1);
  int textW = 0, textH = 0;
  ASSERT_EQ(TTF_SizeUTF8(font, kLine, &textW, &textH), 0);
  EXPECT_EQ(width, textW);
  GuiUpdateArea(s, 0, 0, 800, 480);

  RgbImage frame;
  std::string error;
  ASSERT_EQ(sim::ReadFrameBuffer(board.root(), "/dev/fb0", &frame, &error), 1) << error;
  ASSERT_EQ(frame.width, 800);
  EXPECT_EQ(frame.At(5, 5), 0x202020u) << "the background";
  EXPECT_EQ(frame.At(60, 120), 0x2050C0u) << "the opaque half of the picture";
  // 0x20 + ((128 * (0xC0 - 0x20) + 255) >> 8) = 0x70; 0x20 + ((128 * -0x20 + 255) >> 8) = 0x10
  EXPECT_EQ(frame.At(220, 120), 0x107010u) << "the half-transparent half, blended";
  EXPECT_EQ(frame.At(260, 50), 0x202020u) << "the transparent corner";
  EXPECT_EQ(frame.At(40 + kPicW, 40 + kPicH), 0x202020u) << "just past the picture";

  // A glyph: the first opaque pixel of the same line rendered alone.
  SDL_Surface* alone = TTF_RenderUTF8_Blended(font, kLine, SDL_Color{255, 255, 255, 0});
  ASSERT_NE(alone, nullptr);
  int gx = -1, gy = -1;
  for (int y = 0; y < alone->h && gx < 0; ++y)
    for (int x = 0; x < alone->w; ++x)
      if (guitest::PixelAt(alone, x, y) >> 24 == 0xFF) {
        gx = x;
        gy = y;
        break;
      }
  SDL_FreeSurface(alone);
  ASSERT_GE(gx, 0);
  int x0 = (480 - textW) / 2, y0 = 280 + (40 - textH) / 2;
  EXPECT_EQ(frame.At(x0 + gx, y0 + gy), 0xFFFFFFu) << "in a glyph at " << x0 + gx << "," << y0 + gy;
  int white = 0;
  for (int y = 280; y < 320; ++y)
    for (int x = 0; x < 480; ++x) white += frame.At(x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 300) << "the line's glyphs";
  EXPECT_EQ(frame.At(x0 - 2, 300), 0x202020u) << "beside the line";

  std::string shot = guitest::ShotPath("gui_draw_frame.png");
  std::vector<std::string> args{"fbshot", "--root", board.root(), shot};
  EXPECT_EQ(WaitChild(Spawn(std::string(BB_BIN_DIR) + "/boardsim", args, "")), 0);
  RgbImage png;
  ASSERT_EQ(sim::ReadPng(shot, &png, &error), 1) << error;
  EXPECT_EQ(png.rgb, frame.rgb) << "the PNG shows the frame";
  TTF_CloseFont(font);
  TTF_Quit();
}

}  // namespace
