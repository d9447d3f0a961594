// The GUI's resources as a person meets them: on a fresh board root the
// simulator has linked the generated pictures and the GUI font; every image
// id names a file that loads as a 32-bit picture with alpha no larger than
// the panel; resgen writes the same bytes on every run; and warning sentence
// 1 drawn in both languages with the GUI's font table (under a row of the
// pictures) reaches the frame buffer, which `boardsim fbshot` turns into
// shots/gui_resources_text.png.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "display_testkit.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_text.h"
#include "roadui/gui_update.h"
#include "sim/frame_shot.h"
#include "test_support.h"

namespace {

std::string FileBytes(const std::string& path) {
  std::string text;
  return HostReadWhole(path, &text) > 0 ? text : std::string("(missing " + path + ")");
}

// Runs resgen into out (a host folder): its exit status.
int Generate(const std::string& out) {
  return WaitChild(Spawn(RESGEN, {out + "/res", out + "/res_sheet.png"}, ""));
}

TEST(GuiResourcesAccept, InstalledPicturesLoadAndTheSentencesShow) {
  guitest::DisplayBoard board;
  ASSERT_EQ(SDLInit(), 1);

  // Every id: the file, a loaded 32-bit picture with alpha, within the panel.
  std::set<std::string> paths;
  for (int id = 0; id < kGuiImgCount; ++id) {
    const char* path = GetGuiImgPathByIndex(id);
    ASSERT_NE(path, nullptr) << id;
    paths.insert(path);
    ASSERT_EQ(access(board.Host(path).c_str(), R_OK), 0) << "image id " << id << " " << path;
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, path);
    ASSERT_NE(image, nullptr) << "image id " << id << " " << path;
    EXPECT_EQ(image->format->BitsPerPixel, 32) << id;
    EXPECT_NE(image->format->Amask, 0u) << id;
    EXPECT_LE(image->w, 800) << id;
    EXPECT_LE(image->h, 480) << id;
    // Never the colour key; a button's corner is fully transparent.
    const uint32_t* px = static_cast<const uint32_t*>(image->pixels);
    int keyed = 0;
    for (int i = 0; i < image->w * image->h; ++i) keyed += px[i] >> 24 && (px[i] & 0xFFFFFF) == 0x010203;
    EXPECT_EQ(keyed, 0) << id;
    std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
    if (name.rfind("btn_", 0) == 0 || name.rfind("cali_btn_", 0) == 0) {
      EXPECT_EQ(px[0] >> 24, 0u) << id;
    }
    GuiFreeSurface(image);
  }

  // The same bytes on every run, and the build's tree is such a run.
  std::string a = board.Host("/tmp/resgen-a"), b = board.Host("/tmp/resgen-b");
  ASSERT_EQ(Generate(a), 0);
  ASSERT_EQ(Generate(b), 0);
  for (const std::string& p : paths) {
    std::string bytes = FileBytes(a + "/res" + p);
    ASSERT_EQ(bytes, FileBytes(b + "/res" + p)) << p;
    ASSERT_EQ(bytes, FileBytes(std::string(BB_BIN_DIR) + "/res" + p)) << p;
  }
  EXPECT_EQ(FileBytes(a + "/res_sheet.png"), FileBytes(b + "/res_sheet.png"));
  EXPECT_EQ(access((std::string(BB_BIN_DIR) + "/res_sheet.png").c_str(), R_OK), 0) << "the contact sheet";

  // A clock "12:34" and a button, then sentence 1 in Korean and English.
  SDL_Surface* s = GuiGetSurface();
  ASSERT_NE(s, nullptr);
  GuiDrawFillRect(s, UI_RECT{0, 0, 800, 480}, GetGuiColorByIndex(s, 26));
  int x = 40;
  for (int id : {15 + 1, 15 + 2, 25, 15 + 3, 15 + 4, 59}) {
    SDL_Surface* image = nullptr;
    GuiLoadImage(&image, GetGuiImgPathByIndex(id));
    ASSERT_NE(image, nullptr);
    x += GuiIndirectDrawImage(s, UI_RECT{static_cast<int16_t>(x), 40, 0, 0}, image) + 4;
    GuiFreeSurface(image);
  }
  TTF_Font* font = GuiGetFont()[GetFontIndex(30)];
  ASSERT_NE(font, nullptr) << "the GUI font at 30 points";
  UI_COLOR white;
  GetGuiRGBColorByIndex(&white, 0);
  ASSERT_EQ(SetLanguageTypeValue(0), 1);
  EXPECT_GT(GuiDrawUnicodeStringAlign(s, UI_RECT{0, 160, 800, 60}, font, GetGuiStringByIndex(1), white, 1, 1), 0);
  ASSERT_EQ(SetLanguageTypeValue(1), 1);
  EXPECT_GT(GuiDrawUnicodeStringAlign(s, UI_RECT{0, 260, 800, 60}, font, GetGuiStringByIndex(1), white, 1, 1), 0);
  GuiUpdateArea(s, 0, 0, 800, 480);

  std::string shot = guitest::ShotPath("gui_resources_text.png");
  std::string error;
  ASSERT_EQ(WaitChild(Spawn(std::string(BB_BIN_DIR) + "/boardsim", {"fbshot", "--root", board.root(), shot}, "")), 0);
  sim::RgbImage png;
  ASSERT_EQ(sim::ReadPng(shot, &png, &error), 1) << error;
  // Each line's band holds glyph pixels.
  auto band = [&](int y0, int y1) {
    int white = 0;
    for (int y = y0; y < y1; ++y)
      for (int col = 0; col < 800; ++col) white += png.At(col, y) == 0xFFFFFFu;
    return white;
  };
  int korean = band(160, 220), english = band(260, 320);
  EXPECT_GT(korean, 300);
  EXPECT_GT(english, 300);
  EXPECT_EQ(band(225, 255), 0) << "nothing between the lines";
  SDLDestroy();
}

}  // namespace
