// The update and refresh forms between in-memory surfaces, and the frame
// commit on a board root: what reaches the origin, what the pan carries, and
// each failure's line.
#include "roadui/gui_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board/board_fb.h"
#include "board/host_file.h"
#include "display_testkit.h"
#include "roadui/gui_display.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"

namespace {

using guitest::MakeSurface;
using guitest::Picture;
using guitest::PixelAt;
using guitest::Rows;
using guitest::SurfacePtr;

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kKey = 0xFF010203;

// Picture turns a surface into rows of these letters; a pixel whose full 32-bit value is not
// listed shows as '?'.
const std::map<uint32_t, char> kNames{{kGrey, '.'}, {kRed, 'R'}, {kKey, 'K'}};

// A red drawing surface over a grey origin, both 6 x 4, so a copied pixel reads 'R' and an
// untouched one '.'. Commits are seen through the board's count of pans.
class GuiUpdateTest : public ::testing::Test {
 protected:
  // As the set-up makes the drawing surface and the screen: no alpha mask,
  // opaque per-surface alpha.
  void SetUp() override {
    GuiSetAlpha(drawing_.get(), 255);
    GuiSetOriginSurface(origin_.get());
    GuiDrawFillRect(drawing_.get(), UI_RECT{0, 0, 6, 4}, kRed);
  }
  int Pans() const { return BoardFbPansForTest().count; }
  std::vector<std::string> Origin() const { return Picture(origin_.get(), kNames); }

  // Declared before the surfaces, so the board is set up before they are made and goes away after
  // them.
  guitest::DisplayBoard board_;
  SurfacePtr drawing_ = MakeSurface(6, 4, kGrey, 0);
  SurfacePtr origin_ = MakeSurface(6, 4, kGrey, 0);
};

TEST_F(GuiUpdateTest, UpdatesCopyTheirRectangleAndCommitRefreshesOnlyCommit) {
  struct Form {
    const char* name;
    void (*call)(SDL_Surface*);
    std::vector<std::string> origin;
  } forms[] = {
      {"GuiUpdateRect",
       [](SDL_Surface* s) {
         // Position (1, 1), 2 wide and 3 high: columns 1 and 2 of rows 1 to 3.
         GuiUpdateRect(s, UI_RECT{1, 1, 2, 3});
       },
       {"......", ".RR...", ".RR...", ".RR..."}},
      {"GuiUpdateArea", [](SDL_Surface* s) { GuiUpdateArea(s, 3, 0, 3, 1); }, {"...RRR", "......", "......", "......"}},
      {"GuiUpdateSurface", [](SDL_Surface* s) { GuiUpdateSurface(s); }, {"RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR"}},
      {"GuiRefreshRect",
       [](SDL_Surface* s) {
         // The refresh forms commit without copying, so the red drawing surface leaves the origin
         // grey.
         GuiRefreshRect(s, UI_RECT{1, 1, 2, 3});
       },
       std::vector<std::string>(4, "......")},
      {"GuiRefreshArea", [](SDL_Surface* s) { GuiRefreshArea(s, 3, 0, 3, 1); }, std::vector<std::string>(4, "......")},
      {"GuiRefreshSurface", [](SDL_Surface* s) { GuiRefreshSurface(s); }, std::vector<std::string>(4, "......")},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    // Wipes what the previous form copied. The count is read after this, so only the form's own
    // commit is measured.
    GuiDirectDrawFillRect(origin_.get(), UI_RECT{0, 0, 6, 4}, kGrey, 1);
    int before = Pans();
    CaptureStdout out;
    f.call(drawing_.get());
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(Origin(), f.origin) << Rows(Origin());
    EXPECT_EQ(Pans(), before + 1) << "one commit";
  }
}

TEST_F(GuiUpdateTest, AMissingSurfaceOrABadRectangleDoesNothing) {
  struct Case {
    void (*call)(SDL_Surface*);
    bool null_surface;
    const char* line;
  } cases[] = {
      {[](SDL_Surface* s) {
         GuiUpdateRect(s, UI_RECT{0, 0, 1, 1});
       },
       true, "[GuiApi] GuiUpdateRect - Null surface\n"},
      {[](SDL_Surface* s) {
         // GuiRefreshRect and GuiRefreshArea report a null surface under the name of the update
         // form, while GuiRefreshSurface uses its own name.
         GuiRefreshRect(s, UI_RECT{0, 0, 1, 1});
       },
       true, "[GuiApi] GuiUpdateRect - Null surface\n"},
      {[](SDL_Surface* s) { GuiUpdateArea(s, 0, 0, 1, 1); }, true, "[GuiApi] GuiUpdateArea - Null surface\n"},
      {[](SDL_Surface* s) { GuiRefreshArea(s, 0, 0, 1, 1); }, true, "[GuiApi] GuiUpdateArea - Null surface\n"},
      {[](SDL_Surface* s) { GuiUpdateSurface(s); }, true, "[GuiApi] GuiUpdateSurface - Null surface\n"},
      {[](SDL_Surface* s) { GuiRefreshSurface(s); }, true, "[GuiApi] GuiRefreshSurface - Null surface\n"},
      {[](SDL_Surface* s) {
         // 5 + 2 = 7 passes the width of 6; the next case passes the height of 4 with 2 + 3 = 5.
         GuiUpdateRect(s, UI_RECT{5, 0, 2, 1});
       },
       false, "[GuiApi] __GuiUpdateRect - Rect error. x:5,y:0,w:2,h:1\n"},
      {[](SDL_Surface* s) {
         GuiRefreshRect(s, UI_RECT{0, 2, 1, 3});
       },
       false, "[GuiApi] __GuiUpdateRect - Rect error. x:0,y:2,w:1,h:3\n"},
      {[](SDL_Surface* s) { GuiUpdateArea(s, 0, 0, 7, 4); }, false,
       "[GuiApi] __GuiUpdateArea - Rect error. x:0,y:0,w:7,h:4\n"},
      {[](SDL_Surface* s) { GuiRefreshArea(s, 0, 3, 6, 2); }, false,
       "[GuiApi] __GuiUpdateArea - Rect error. x:0,y:3,w:6,h:2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CaptureStdout out;
    c.call(c.null_surface ? nullptr : drawing_.get());
    EXPECT_EQ(out.Take(), c.line);
    // The count runs over the whole loop, so 0 here also covers the cases before this one.
    EXPECT_EQ(Pans(), 0) << "no commit";
    EXPECT_EQ(Origin(), std::vector<std::string>(4, "......"));
  }
}

// Pixels of the colour key keep what the origin had; every other pixel
// arrives whole, its alpha byte included; a part outside the surfaces is
// left out.
TEST_F(GuiUpdateTest, TheCopySkipsTheColourKeyAndKeepsTheAlphaByte) {
  GuiSetColorKey(drawing_.get(), kKey);
  GuiDirectDrawFillRect(drawing_.get(), UI_RECT{2, 1, 2, 2}, kKey, 0);
  // The alpha bytes of this pixel and the next differ from the opaque red. 0x00FF0000 has red's
  // colour but not its full value, so both show as '?' in the origin.
  guitest::SetPixel(drawing_.get(), 0, 0, 0x7F123456);
  guitest::SetPixel(drawing_.get(), 5, 3, 0x00FF0000);
  GuiUpdateArea(drawing_.get(), 0, 0, 6, 4);
  EXPECT_EQ(Origin(), (std::vector<std::string>{"?RRRRR", "RR..RR", "RR..RR", "RRRRR?"})) << Rows(Origin());
  EXPECT_EQ(PixelAt(origin_.get(), 0, 0), 0x7F123456u);
  EXPECT_EQ(PixelAt(origin_.get(), 5, 3), 0x00FF0000u);

  GuiDirectDrawFillRect(origin_.get(), UI_RECT{0, 0, 6, 4}, kGrey, 1);
  // x runs from -2 to 1 and y from -1 to 0, so only (0, 0) and (1, 0) lie on the surface. A start
  // before the edge is clipped, unlike an end past the far edge, which is refused.
  GuiUpdateRect(drawing_.get(), UI_RECT{-2, -1, 4, 2});  // SDL's blit clips the same way
  EXPECT_EQ(Origin(), (std::vector<std::string>{"?R....", "......", "......", "......"})) << Rows(Origin());
  GuiSetOriginSurface(nullptr);
  GuiUpdateSurface(drawing_.get());  // no origin: a commit alone
  // Two updates with an origin and one without; the direct fills do not commit.
  EXPECT_EQ(Pans(), 3);
}

// Surfaces of another format, or that SDL blends, go through SDL's own blit.
TEST_F(GuiUpdateTest, AnotherFormatIsConverted) {
  // A 16-bit 5-6-5 surface, so its pixels cannot be copied over as they are. The left half is made
  // red and the right half stays 0, which must arrive as black.
  SDL_Surface* small = SDL_CreateRGBSurface(SDL_SWSURFACE, 6, 4, 16, 0xF800, 0x07E0, 0x1F, 0);
  GuiDrawFillRect(small, UI_RECT{0, 0, 3, 4}, GuiGetColor(small, OV_RGB{255, 0, 0}));
  GuiUpdateRect(small, UI_RECT{0, 0, 6, 1});
  SDL_FreeSurface(small);
  EXPECT_EQ(Origin()[1], "......");
  // The mask keeps the 5, 6 and 5 high bits that the small format can hold; the low bits depend on
  // how the conversion widens them.
  EXPECT_EQ(PixelAt(origin_.get(), 0, 0) & 0xF8FCF8, 0xF80000u) << "5-6-5 red";
  EXPECT_EQ(PixelAt(origin_.get(), 4, 0) & 0xFFFFFF, 0u);

  SurfacePtr half = MakeSurface(6, 4, 0xFF0000FF, 0);
  GuiSetAlpha(half.get(), 128);
  GuiUpdateRect(half.get(), UI_RECT{0, 3, 1, 1});
  uint32_t blended = PixelAt(origin_.get(), 0, 3);
  // Blue at alpha 128 over grey 0x80: blue is about 255 * 128 / 255 + 128 * 127 / 255 = 192 =
  // 0xC0, and red, which has only the grey's share, about 64 = 0x40. The tolerance of 2 allows for
  // rounding in the blend.
  EXPECT_NEAR(static_cast<int>(blended & 0xFF), 0xC0, 2) << std::hex << blended;
  EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 0x40, 2) << std::hex << blended;
}

TEST_F(GuiUpdateTest, TheCommitMarksTheUpdateRectangle) {
  EXPECT_EQ(GuiPanDisplay(), 0);
  BoardFbPans pans = BoardFbPansForTest();
  ASSERT_EQ(pans.count, 1);
  EXPECT_EQ(pans.last.xres, 800u) << "the record as read";
  EXPECT_EQ(pans.last.xoffset, 0u);
  EXPECT_EQ(pans.last.reserved[0], 0u);
  EXPECT_EQ(pans.last.reserved[1], 0u);
  EXPECT_EQ(pans.last.reserved[2], 480u);
  EXPECT_EQ(pans.last.reserved[3], 320u);
  EXPECT_EQ(GuiDispUpdateLayer(7, 9), 0);
  EXPECT_EQ(BoardFbPansForTest().count, 2);
}

// The cases build on each other: the spoilt mode file and the removed device are not restored. The
// missing device therefore has to stay last, or the later cases would print its line instead of
// their own.
TEST_F(GuiUpdateTest, CommitFailuresArePrintedAndReturned) {
  struct Case {
    const char* what;
    int pan_error;      // the pan fails with this
    bool garbage_mode;  // the mode file holds no mode
    bool no_device;
    const char* line;
  } cases[] = {
      {"pan refused", EINVAL, false, false, "Failed FBIOPAN_DISPLAY\n"},
      {"panel shut down", ESHUTDOWN, false, false, ""},
      {"no screen information", 0, true, false, "Failed FBIOGET_VSCREENINF\n"},
      {"no frame buffer", 0, false, true, "/dev/fb0 open failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew in each round; the 0 of the last two cases clears the pan error left by the case
    // before.
    BoardFbFailPansForTest(c.pan_error);
    if (c.garbage_mode) HostWriteWhole(board_.Host("/sim/fb0"), "no mode\n", O_WRONLY | O_TRUNC, 0644);
    if (c.no_device) unlink(board_.Host("/dev/fb0").c_str());
    {
      CaptureStdout out;
      // A panel that is shut down fails like the others but prints nothing.
      EXPECT_EQ(GuiPanDisplay(), -1);
      EXPECT_EQ(out.Take(), c.line);
    }
    // A pan that failed is not counted.
    EXPECT_EQ(Pans(), 0);
    // The update calls go on regardless: the copy is made.
    GuiDirectDrawFillRect(origin_.get(), UI_RECT{0, 0, 6, 4}, kGrey, 1);
    CaptureStdout out;
    GuiUpdateArea(drawing_.get(), 0, 0, 1, 1);
    // The update prints the same line as GuiPanDisplay did, since it ends in the same failing
    // commit.
    EXPECT_EQ(out.Take(), c.line);
    EXPECT_EQ(PixelAt(origin_.get(), 0, 0), kRed);
  }
}

}  // namespace
