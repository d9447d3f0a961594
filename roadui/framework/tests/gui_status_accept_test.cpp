// What other programs and a person find of the GUI: a screenshot of a frame
// drawn through the drawing layer and committed (the BMP against a reference
// made from the frame-buffer file and against `boardsim fbshot`'s PNG), and
// the thumbnails of a card's recordings through the cache.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bmp_reference.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "display_testkit.h"
#include "libqjthumb/libqjthumb.h"
#include "roadui/gui_display.h"
#include "roadui/gui_screenshot.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_thumb.h"
#include "roadui/gui_update.h"
#include "sim/frame_shot.h"
#include "test_support.h"
#include "thumb_fixture.h"

namespace {

// The simulator program from the build folder, run as a separate process so that its reading of
// the frame buffer does not share this process's state.
const std::string kBoardsim = std::string(BB_BIN_DIR) + "/boardsim";

// Follows one frame the whole way: drawn on the GUI surface, committed to the frame-buffer file,
// saved as a BMP. The BMP is then held against two independent readings of that same file.
TEST(GuiScreenshotAccept, Frame) {
  guitest::DisplayBoard board;
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/SCREENSHOT"), 1);
  ASSERT_EQ(SDLInit(), 1);
  SDL_Surface* s = GuiGetSurface();
  // Colours go through the surface's own format, so the drawing does not assume a channel order.
  auto rgb = [s](uint8_t r, uint8_t g, uint8_t b) { return GuiGetColor(s, OV_RGB{r, g, b}); };
  GuiDrawFillRect(s, UI_RECT{0, 0, 800, 480}, rgb(16, 24, 48));
  GuiDrawRect(s, UI_RECT{40, 40, 300, 180}, rgb(255, 255, 255), rgb(200, 40, 40), 1);
  GuiDrawCircle(s, 560, 140, 90, rgb(255, 255, 0), rgb(40, 160, 60), 1);
  GuiDrawLine(s, 40, 440, 760, 260, rgb(0, 200, 255));
  // The clear zeroes the alpha byte as well, while the black patch drawn next keeps alpha 0xFF.
  // The two differ in that byte alone, and the checks below need both to show that the screenshot
  // tells them apart.
  GuiDirectDrawClear(s, UI_RECT{100, 300, 120, 60}, 1);  // transparent black
  GuiDrawFillRect(s, UI_RECT{400, 300, 60, 60}, rgb(0, 0, 0));
  GuiUpdateArea(s, 0, 0, 800, 480);

  CaptureStdout out;
  SaveSreenToBMPFile();
  std::string log = out.Take();
  // The file name is taken from the folder, not predicted; exactly one file must be there.
  std::vector<std::string> shots = BoardGlob("/mnt/mmc/SCREENSHOT/*.bmp");
  ASSERT_EQ(shots.size(), 1u) << log;
  // The 4 bytes are those of the screen. A BMP row has 800 x 3 = 2400 bytes, already a multiple of
  // 4, hence no padding.
  EXPECT_NE(log.find("[ScreenShot] Screen Info - width:800, height:480, bpp:4 bytes, padding:0"), std::string::npos);
  EXPECT_NE(log.find("[ScreenShot] Screenshot save ok. filename - " + shots[0]), std::string::npos) << log;

  std::string frame = HostFileText(board.Host("/dev/fb0"));
  ASSERT_EQ(frame.size(), 800u * 480u * 4u);
  std::string bmp = HostFileText(board.Host(shots[0]));
  // 54 header bytes plus 800 x 480 x 3 = 1152000 bytes of pixels.
  ASSERT_EQ(bmp.size(), 1152054u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print over a megabyte of binary text.
  EXPECT_TRUE(bmp == guitest::ReferenceBmp(frame, 800, 480, 4)) << "the reference of the frame-buffer file";

  std::string png_file = guitest::ShotPath("gui_screenshot_fbshot.png");
  ASSERT_EQ(WaitChild(Spawn(kBoardsim, {"fbshot", "--root", board.root(), png_file}, "")), 0);
  sim::RgbImage png;
  std::string error;
  ASSERT_EQ(sim::ReadPng(png_file, &png, &error), 1) << error;
  ASSERT_EQ(png.width, 800);
  ASSERT_EQ(png.height, 480);
  // Each BMP pixel is the PNG's, but for the transparent ones: magenta.
  int differ = 0, magenta = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      // BMP rows run from the bottom up and each pixel is stored blue, green, red. Screen row 0
      // therefore starts at 54 + 479 x 2400 = 1149654, and row 479 right after the header.
      size_t at = 54 + static_cast<size_t>(479 - y) * 2400 + static_cast<size_t>(x) * 3;
      uint32_t b = static_cast<uint8_t>(bmp[at]), g = static_cast<uint8_t>(bmp[at + 1]),
               r = static_cast<uint8_t>(bmp[at + 2]);
      uint32_t bmp_rgb = (r << 16) | (g << 8) | b;
      // The fourth byte of a frame-buffer pixel is its alpha.
      bool transparent = frame[(static_cast<size_t>(y) * 800 + x) * 4 + 3] == 0;
      if (transparent) {
        // Transparent pixels are left out of the PNG comparison and counted instead. One that is
        // not magenta lowers the count, so it still fails the check below.
        magenta += bmp_rgb == 0xFF00FF;
        continue;
      }
      differ += bmp_rgb != png.At(x, y);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(magenta, 120 * 60) << "the cleared patch";
  EXPECT_EQ(png.At(430, 330), 0x000000u) << "opaque black stays black";
  // (100, 100) lies inside the outlined rectangle, whose fill 200, 40, 40 is C8, 28, 28 in hex.
  EXPECT_EQ(png.At(100, 100), 0xC82828u);

  // The BMP as a PNG for a person.
  sim::RgbImage as_png;
  as_png.width = 800;
  as_png.height = 480;
  // Walks the screen from the top row down, undoing the BMP's row order, and turns blue, green,
  // red back into red, green, blue.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      size_t at = 54 + static_cast<size_t>(479 - y) * 2400 + static_cast<size_t>(x) * 3;
      as_png.rgb.push_back(static_cast<uint8_t>(bmp[at + 2]));
      as_png.rgb.push_back(static_cast<uint8_t>(bmp[at + 1]));
      as_png.rgb.push_back(static_cast<uint8_t>(bmp[at]));
    }
  EXPECT_EQ(sim::WritePng(guitest::ShotPath("gui_screenshot_bmp.png"), as_png, &error), 1) << error;
}

// A card with three recordings, thumbnails stored for two of them.
TEST(GuiThumbsAccept, Card) {
  guitest::DisplayBoard board;
  unsetenv("BB_DEBUG_THUMB");
  const std::vector<std::string> recordings = {
      "/mnt/mmc/Normal/20261227-07h00m00s_FO_N.avi",
      "/mnt/mmc/Normal/20261227-07h01m00s_FO_N.avi",
      "/mnt/mmc/Normal/20261227-07h02m00s_FO_N.avi",
  };
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
  // Four bytes are no playable recording, so a picture can only come from the thumbnails stored
  // next.
  for (const std::string& r : recordings)
    ASSERT_EQ(BoardWriteText(r, "RIFF", O_WRONLY | O_CREAT | O_TRUNC), 1);
  ASSERT_EQ(guitest::StoreThumb(recordings[0], guitest::SolidJpeg(255, 0, 0)), 0);
  ASSERT_EQ(guitest::StoreThumb(recordings[1], guitest::SolidJpeg(0, 255, 0)), 0);
  // Closes what the two stores opened before the cache starts fetching.
  thumb_db_close_all();

  CaptureStdout out;
  ThumbInit(6, 120, 64);
  std::vector<std::string> found = BoardGlob("/mnt/mmc/Normal/*.avi");
  // The names sort by time, so the found order is the recordings' order, and row numbers match the
  // indexes used above.
  ASSERT_EQ(found, recordings);
  std::vector<int> first, second;
  for (size_t row = 0; row < found.size(); ++row) first.push_back(GetThumbList(static_cast<int>(row), found[row].c_str()));
  // Peek leaves the text in the capture, so the later Take holds both passes.
  std::string first_log = out.Peek();
  for (size_t row = 0; row < found.size(); ++row)
    second.push_back(GetThumbList(static_cast<int>(row), found[row].c_str()));
  std::string log = out.Take();
  EXPECT_EQ(first, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(second, first);
  // Three fetches for two stored thumbnails: the recording without one is looked up too.
  EXPECT_EQ(guitest::CountFetches(first_log), 3);
  // The count over both passes is still 3, so the failed lookup of row 2 is remembered as well and
  // not repeated.
  EXPECT_EQ(guitest::CountFetches(log), 3) << "the second pass fetches nothing";
  // JPEG is lossy, so the green byte is only required to be high, not exactly 255.
  EXPECT_GT(ThumbSlotForTest(1)->picture.data[1], 200) << "green";

  CaptureStdout quiet;
  ThumbDeInit();
  quiet.Take();
  // Closes the databases again while the board's folder still exists.
  thumb_db_close_all();
}

}  // namespace
