// The image forms: their checks and messages, the raw block copies, and
// loading PNG files of the board into the display format (set-up on the
// dummy driver under a board root).
#include "roadui/gui_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "display_testkit.h"
#include "roadui/gui_display.h"
#include "roadui/gui_surface.h"
#include "sim/frame_shot.h"

namespace {

using guitest::MakeSurface;
using guitest::PixelAt;
using guitest::SetPixel;
using guitest::SurfacePtr;

// Colours are written as alpha, red, green, blue from the high byte down. Grey is the background,
// so a pixel that is still grey was not drawn on.
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

using RegionForm = int (*)(SDL_Surface*, UI_RECT, SDL_Surface*, UI_RECT);

// The three region checks, in their order, for each form that has them: a
// 4 x 4 image onto 6 x 4.
TEST(GuiImageTest, RegionChecksAndTheirMessages) {
  struct Form {
    // The name must be spelled as the form prints it in its messages, since the expected text is
    // built from it.
    const char* name;
    RegionForm draw;
  } forms[] = {{"GuiIndirectDrawRegionImage", GuiIndirectDrawRegionImage},
               {"GuiDirectRotateDrawRegionImage", GuiDirectRotateDrawRegionImage},
               {"GuiIndirectRotateDrawRegionImage", GuiIndirectRotateDrawRegionImage}};
  struct Case {
    // The checks run in a fixed order: equal sizes first, then the source against the image, then
    // the destination against the surface. A case with two faults therefore yields the message of
    // the earlier check alone.
    UI_RECT dst, src;
    const char* message;  // after "[GuiApi] <name> - "; null: drawn
  } cases[] = {
      {{0, 0, 2, 2}, {0, 0, 3, 2}, "Source/Dest Rect error. sw:3,sh:2,dw:2,dh:2\n"},
      {{0, 0, 2, 2}, {0, 0, 2, 3}, "Source/Dest Rect error. sw:2,sh:3,dw:2,dh:2\n"},
      {{0, 0, 2, 2}, {3, 0, 2, 2}, "Source Rect error. x:3,y:0,w:2,h:2\n"},
      {{0, 0, 2, 2}, {0, -1, 2, 2}, "Source Rect error. x:0,y:-1,w:2,h:2\n"},
      {{5, 0, 2, 2}, {0, 0, 2, 2}, "Dest Rect error. x:5,y:0,w:2,h:2\n"},
      {{0, 3, 2, 2}, {3, 0, 2, 2}, "Source Rect error. x:3,y:0,w:2,h:2\n"},  // the source is checked first
      {{4, 2, 2, 2}, {2, 2, 2, 2}, nullptr},                                 // both end on the edges
  };
  for (const Form& f : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + " " + (c.message ? c.message : "drawn"));
      // Image and surface are made anew for each pair of form and case, so that a drawn case can't
      // hide what a refused one left behind.
      SurfacePtr image = MakeSurface(4, 4, kWhite);  // white over grey blends to white
      SurfacePtr dst = MakeSurface(6, 4, kGrey, 0);
      CaptureStdout out;
      int width = f.draw(dst.get(), c.dst, image.get(), c.src);
      std::string said = out.Take();
      if (c.message) {
        EXPECT_EQ(said, std::string("[GuiApi] ") + f.name + " - " + c.message);
        // The return value is the width drawn, so 0 stands for refused.
        EXPECT_EQ(width, 0);
        EXPECT_EQ(PixelAt(dst.get(), 0, 0), kGrey);
      } else {
        EXPECT_EQ(said, "");
        EXPECT_EQ(width, 2);
        // The rectangle at 4,2 ends at 4+2=6 and 2+2=4, exactly the size of the surface, so its
        // last pixel is 5,3. The mask drops alpha, because the check concerns the blended colour
        // alone.
        EXPECT_EQ(PixelAt(dst.get(), 5, 3) & 0xFFFFFF, 0xFFFFFFu);
        // One column to the left of the rectangle, where drawing must not reach.
        EXPECT_EQ(PixelAt(dst.get(), 3, 3), kGrey);
      }
    }
  }
}

// The raw and SDL forms of a whole image and the dump refuse what does not
// end inside the surface; one ending on the edge is drawn.
TEST(GuiImageTest, RectErrorsOfTheRawForms) {
  SurfacePtr image = MakeSurface(4, 2, kRed);
  // Eight pixels are 4 x 2, the same size as the image, so the three forms share their expected
  // messages.
  std::vector<uint32_t> dump(8, kRed);
  struct Case {
    const char* name;
    // One signature for forms with different parameters. The lambdas capture nothing, which is
    // what lets them convert to a plain function pointer.
    int (*draw)(SDL_Surface*, UI_RECT, SDL_Surface*, const uint32_t*);
  } forms[] = {
      {"GuiDirectRotateDrawImage",
       [](SDL_Surface* d, UI_RECT r, SDL_Surface* i, const uint32_t*) { return GuiDirectRotateDrawImage(d, r, i, 1); }},
      {"GuiIndirectRotateDrawImage",
       [](SDL_Surface* d, UI_RECT r, SDL_Surface* i, const uint32_t*) { return GuiIndirectRotateDrawImage(d, r, i); }},
      {"GuiDirectRotateDrawDump",
       [](SDL_Surface* d, UI_RECT r, SDL_Surface*, const uint32_t* p) {
         // A dump is a bare pointer without a size, so the rectangle has to bring width and
         // height. The two image forms take theirs from the image and ignore the zeros passed
         // below.
         return GuiDirectRotateDrawDump(d, UI_RECT{r.x, r.y, 4, 2}, p, 0);
       }},
  };
  for (const Case& f : forms) {
    SCOPED_TRACE(f.name);
    SurfacePtr dst = MakeSurface(6, 4, kGrey, 0);
    CaptureStdout out;
    // On the 6 x 4 surface, x 3 plus width 4 gives 7 and is refused; in the next call y 3 plus
    // height 2 gives 5 and is refused. At 2,2 the image ends at 6 and 4 and is drawn, with width 4
    // as the result.
    EXPECT_EQ(f.draw(dst.get(), UI_RECT{3, 0, 0, 0}, image.get(), dump.data()), 0);
    EXPECT_EQ(f.draw(dst.get(), UI_RECT{0, 3, 0, 0}, image.get(), dump.data()), 0);
    EXPECT_EQ(f.draw(dst.get(), UI_RECT{2, 2, 0, 0}, image.get(), dump.data()), 4);
    // Exactly two messages are expected, so this also proves that the third call printed nothing.
    EXPECT_EQ(out.Take(), std::string("[GuiApi] ") + f.name + " - Rect error. x:3,y:0,w:4,h:2\n" + "[GuiApi] " +
                              f.name + " - Rect error. x:0,y:3,w:4,h:2\n");
    EXPECT_EQ(PixelAt(dst.get(), 5, 3) & 0xFFFFFF, kRed & 0xFFFFFF);
    // Column 1 lies left of the one rectangle that was drawn, and row 3 is a row it covers.
    EXPECT_EQ(PixelAt(dst.get(), 1, 3), kGrey);
  }
}

// Every form reports a missing surface or image and draws nothing.
TEST(GuiImageTest, MissingSurfaceOrImage) {
  using Whole = int (*)(SDL_Surface*, UI_RECT, SDL_Surface*);
  // The region forms are wrapped to pass the same rectangle as source and destination, which
  // brings them to the signature of the whole-image forms.
  struct Form {
    const char* name;
    Whole draw;
  } forms[] = {
      {"GuiDrawImage", GuiDrawImage},
      {"GuiDirectDrawImage", GuiDirectDrawImage},
      {"GuiIndirectDrawImage", GuiIndirectDrawImage},
      {"GuiIndirectOverrapDrawImage", GuiIndirectOverrapDrawImage},
      {"GuiIndirectRotateDrawImage", GuiIndirectRotateDrawImage},
      {"GuiDirectRotateDrawImage",
       [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiDirectRotateDrawImage(s, r, i, 1); }},
      {"GuiDrawRegionImage", [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiDrawRegionImage(s, r, i, r); }},
      {"GuiDirectDrawRegionImage",
       [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiDirectDrawRegionImage(s, r, i, r); }},
      {"GuiIndirectOverrapDrawRegionImage",
       [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiIndirectOverrapDrawRegionImage(s, r, i, r); }},
      {"GuiIndirectDrawRegionImage",
       [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiIndirectDrawRegionImage(s, r, i, r); }},
      {"GuiDirectRotateDrawRegionImage",
       [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiDirectRotateDrawRegionImage(s, r, i, r); }},
      {"GuiIndirectRotateDrawRegionImage",
       [](SDL_Surface* s, UI_RECT r, SDL_Surface* i) { return GuiIndirectRotateDrawRegionImage(s, r, i, r); }},
  };
  // The image is as large as the 2 x 2 rectangle used below, so no region check has a reason to
  // speak up and the null check stands alone.
  SurfacePtr image = MakeSurface(2, 2, kRed);
  SurfacePtr dst = MakeSurface(4, 4, kGrey, 0);
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    CaptureStdout out;
    // One argument is missing at a time, so each message can be tied to its cause. The text is
    // compared letter for letter, spelling included.
    EXPECT_EQ(f.draw(nullptr, UI_RECT{0, 0, 2, 2}, image.get()), 0);
    EXPECT_EQ(f.draw(dst.get(), UI_RECT{0, 0, 2, 2}, nullptr), 0);
    EXPECT_EQ(out.Take(),
              std::string("[GuiApi] ") + f.name + " - Null surface\n[GuiApi] " + f.name + " - Null image surfae\n");
  }
  CaptureStdout out;
  EXPECT_EQ(GuiDirectRotateDrawDump(nullptr, UI_RECT{0, 0, 1, 1}, image->pixels, 1), 0);
  EXPECT_EQ(GuiDirectRotateDrawDump(dst.get(), UI_RECT{0, 0, 1, 1}, nullptr, 1), 0);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDirectRotateDrawDump - Null surface\n"
            "[GuiApi] GuiDirectRotateDrawDump - Null image surfae\n");
  // Read after all the forms have run on the same surface, so one pixel answers for the lot.
  EXPECT_EQ(PixelAt(dst.get(), 0, 0), kGrey);
}

// Copies whole rows of raw memory, pitch and not width long. Two surfaces can be compared this way
// only when their pitches agree, as the 6-pixel ones below do.
std::string Bytes(SDL_Surface* s, int row, int rows) {
  return std::string(static_cast<const char*>(s->pixels) + row * s->pitch, static_cast<size_t>(rows * s->pitch));
}

// An image or dump as wide as the surface lands as the same bytes, rows in
// place (key and alpha-0 pixels included); a narrower dump keeps its rows
// packed.
TEST(GuiImageTest, RawCopiesTheRightBytes) {
  SurfacePtr image = MakeSurface(6, 2);
  // The alpha byte is the pixel's number, from 0x00 to 0x0B, over the same colour. Blending would
  // leave almost nothing of such pixels, so equal bytes prove a plain copy, and the differing
  // alphas reveal swapped pixels.
  for (int i = 0; i < 12; ++i) SetPixel(image.get(), i % 6, i / 6, 0x01000000u * static_cast<uint32_t>(i) + 0x10203u);
  SurfacePtr dst = MakeSurface(6, 4, kGrey, 0);
  // The image's two rows land in rows 1 and 2. Rows 0 and 3 must stay grey, which the last two
  // checks of this block look at.
  EXPECT_EQ(GuiDirectRotateDrawImage(dst.get(), UI_RECT{0, 1, 0, 0}, image.get(), 0), 6);
  EXPECT_EQ(Bytes(dst.get(), 1, 2), Bytes(image.get(), 0, 2));
  EXPECT_EQ(PixelAt(dst.get(), 0, 0), kGrey);
  EXPECT_EQ(PixelAt(dst.get(), 5, 3), kGrey);

  std::vector<uint32_t> dump(12);
  // Each dump pixel carries its own index, so a pixel found on the surface tells where in the dump
  // it came from.
  for (size_t i = 0; i < dump.size(); ++i) dump[i] = 0xA0000000u + static_cast<uint32_t>(i);
  SurfacePtr full = MakeSurface(6, 4, kGrey, 0);
  EXPECT_EQ(GuiDirectRotateDrawDump(full.get(), UI_RECT{0, 2, 6, 2}, dump.data(), 1), 6);
  // Two rows of six pixels at four bytes make the 48 bytes of the dump.
  EXPECT_EQ(Bytes(full.get(), 2, 2), std::string(reinterpret_cast<const char*>(dump.data()), 48));
  EXPECT_EQ(PixelAt(full.get(), 5, 1), kGrey);

  SurfacePtr part = MakeSurface(6, 4, kGrey, 0);
  // The dump's rows are as wide as the rectangle, not the surface: column c of row r is at r*2+c.
  // Surface pixel 4,3 is row 2, column 1 of the rectangle, hence dump[5].
  EXPECT_EQ(GuiDirectRotateDrawDump(part.get(), UI_RECT{3, 1, 2, 3}, dump.data(), 0), 2);
  EXPECT_EQ(PixelAt(part.get(), 3, 1), dump[0]);
  EXPECT_EQ(PixelAt(part.get(), 4, 1), dump[1]);
  EXPECT_EQ(PixelAt(part.get(), 3, 3), dump[4]);
  EXPECT_EQ(PixelAt(part.get(), 4, 3), dump[5]);
  // The pixels just right and left of the rectangle stay grey, so no row ran over its width.
  EXPECT_EQ(PixelAt(part.get(), 5, 1), kGrey);
  EXPECT_EQ(PixelAt(part.get(), 2, 2), kGrey);
}

// ---- Loading, on the dummy driver under a board root ----

class GuiLoadTest : public ::testing::Test {
 protected:
  // The display must be up before an image is loaded, as SDL converts images to the format of the
  // current video mode. A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_EQ(SDLInit(), 1); }
  guitest::DisplayBoard board_;
};

// What the loops assume of SDL_DisplayFormatAlpha: 32 bits, blue, green,
// red, alpha in memory.
TEST_F(GuiLoadTest, LoadedImagesAreBgraWithPerPixelAlpha) {
  // The folder has to exist on the host side before the PNG can be written; the loader is then
  // given the board path.
  HostMakeFolders(board_.Host("/mnt/blackbox/res"), 0755);
  // Pixels go row by row, three to a row, so the fourth value is pixel 0,1.
  ASSERT_TRUE(guitest::WriteRgbaPng(board_.Host("/mnt/blackbox/res/dot.png"), 3, 2,
                                    {0xFF102030, 0x80FF0000, 0x00000000, 0xFF010203, 0xFFFFFFFF, 0x40000000}));
  SDL_Surface* image = nullptr;
  // Values that don't occur in the picture, so the checks show that position and size were both
  // overwritten.
  UI_RECT rect{9, 9, 9, 9};
  CaptureStdout out;
  GuiLoadImageSize(&image, "/mnt/blackbox/res/dot.png", &rect);
  EXPECT_EQ(out.Take(), "");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.y, 0);
  EXPECT_EQ(rect.w, 3);
  EXPECT_EQ(rect.h, 2);
  EXPECT_EQ(image->format->BytesPerPixel, 4);
  EXPECT_EQ(image->format->Amask, 0xFF000000u);
  EXPECT_TRUE(image->flags & SDL_SRCALPHA);
  const uint8_t* p = static_cast<const uint8_t*>(image->pixels);
  // The first two pixels in memory order: 0xFF102030 reads 30 20 10 FF, and 0x80FF0000 reads 00 00
  // FF 80. The red of the half-transparent pixel is still FF, so the colour was not multiplied by
  // its alpha.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0xFF, 0x80}));
  EXPECT_EQ(PixelAt(image, 0, 1), 0xFF010203u);
  // A loaded image belongs to the caller, who has to free it.
  GuiFreeSurface(image);
}

TEST_F(GuiLoadTest, FailedLoadsYieldNoImage) {
  HostMakeFolders(board_.Host("/mnt/blackbox/res"), 0755);
  // Present but not decodable, beside a path with no file at all: two ways to fail that end in the
  // same form of message.
  HostWriteWhole(board_.Host("/mnt/blackbox/res/bad.png"), "not a picture", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A real surface for the pointer to start from, so that the change to null is visible. It stays
  // owned by the SurfacePtr, which frees it at the end of the test.
  SurfacePtr before = MakeSurface(1, 1);
  SDL_Surface* image = before.get();
  UI_RECT rect{1, 2, 3, 4};
  CaptureStdout out;
  GuiLoadImage(&image, nullptr);
  EXPECT_EQ(image, nullptr);
  // The failed call above set the pointer to null, so it is aimed at the surface again before the
  // next one.
  image = before.get();
  GuiLoadImageSize(&image, "/mnt/blackbox/res/missing.png", &rect);
  EXPECT_EQ(image, nullptr);
  GuiLoadImage(&image, "/mnt/blackbox/res/bad.png");
  EXPECT_EQ(image, nullptr);
  std::vector<std::string> lines = Lines(out.Take());
  // Fatal on purpose: the checks below index the lines and must not run on a shorter list.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "IMG_Load path NULL");
  // SDL's error, then the board path as given.
  const std::string missing = "(/mnt/blackbox/res/missing.png)", bad = "(/mnt/blackbox/res/bad.png)";
  // rfind from position 0 can match only at the start, so this tests the prefix. The SDL text in
  // the middle is left open, as it depends on the library.
  EXPECT_EQ(lines[1].rfind("IMG_Load: ", 0), 0u) << lines[1];
  // The last occurrence starts exactly its own length before the end, which means that the line
  // ends with the path.
  EXPECT_EQ(lines[1].rfind(missing), lines[1].size() - missing.size()) << lines[1];
  EXPECT_EQ(lines[2].rfind("IMG_Load: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[2].rfind(bad), lines[2].size() - bad.size()) << lines[2];
  // After a failed load the size is zero, so a caller that lays out by it gets an empty area and
  // not the old 3 x 4.
  EXPECT_EQ(rect.w, 0);
  EXPECT_EQ(rect.h, 0);
}

}  // namespace
