// The software blitters' pixel rules on small 32-bit surfaces (blue, green,
// red, alpha in memory): what each rule skips, the blend's arithmetic, the
// turned walks, and the clipping at every edge.
#include "roadui/gui_blit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_testkit.h"
#include "roadui/gui_image.h"
#include "roadui/gui_surface.h"

namespace {

using guitest::MakeSurface;
using guitest::PixelAt;
using guitest::SetPixel;
using guitest::SurfacePtr;

constexpr uint32_t kKey = 0xFF010203;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kClear = 0x00FFFFFF;      // alpha 0
constexpr uint32_t kHalfWhite = 0x80FFFFFF;  // alpha 128

// The layer's colour key, as the set-up leaves it.
class GuiBlitTest : public ::testing::Test {
 protected:
  // The key is set through a 1 x 1 surface that no test draws on, yet the rules skip it in other
  // images: it is kept for the blitters as a whole. Setting it before each test keeps the tests
  // independent of their order.
  void SetUp() override { GuiSetColorKey(keyHolder_.get(), kKey); }
  SurfacePtr keyHolder_ = MakeSurface(1, 1);
};

SurfacePtr Row(const std::vector<uint32_t>& pixels) {
  SurfacePtr s = MakeSurface(static_cast<int>(pixels.size()), 1);
  for (size_t i = 0; i < pixels.size(); ++i) SetPixel(s.get(), static_cast<int>(i), 0, pixels[i]);
  return s;
}

std::vector<uint32_t> RowOf(SDL_Surface* s) {
  std::vector<uint32_t> out;
  for (int x = 0; x < s->w; ++x) out.push_back(PixelAt(s, x, 0));
  return out;
}

using Draw = void (*)(SDL_Surface* dst, SDL_Surface* src);

// One source row [red, colour key, alpha 0, half white] over grey by each
// rule: who skips what.
TEST_F(GuiBlitTest, SkipRulesOfEachRule) {
  // Per channel with a = 255: red is 128 + ((255 * 127 + 255) >> 8) = 255; green and blue are 128
  // + ((255 * -128 + 255) >> 8) = 128 - 127 = 1. The shift rounds down, so an opaque pixel need
  // not come out exactly as its source.
  constexpr uint32_t kRedOverGrey = 0xFFFF0101;   // 128 + 127, 128 - 127
  constexpr uint32_t kHalfOverGrey = 0xFFC0C0C0;  // 128 + ((128 * 127 + 255) >> 8)
  struct Form {
    const char* name;
    Draw draw;
    std::vector<uint32_t> want;
  } forms[] = {
      {"copy",
       [](SDL_Surface* d, SDL_Surface* s) {
         // A destination size of 0 x 0 still draws all four pixels of the image. The copy skips
         // the key and alpha 0, but takes half white over unblended, alpha byte included.
         GuiDrawImage(d, UI_RECT{0, 0, 0, 0}, s);
       },
       {kRed, kGrey, kGrey, kHalfWhite}},
      {"blend",
       [](SDL_Surface* d, SDL_Surface* s) {
         GuiIndirectDrawImage(d, UI_RECT{0, 0, 0, 0}, s);
       },
       {kRedOverGrey, kGrey, kGrey, kHalfOverGrey}},
      {"overlap",
       [](SDL_Surface* d, SDL_Surface* s) {
         // Same colours as the blend, but the last pixel's top byte is 0x80 from the source, where
         // the blend keeps the surface's 0xFF.
         GuiIndirectOverrapDrawImage(d, UI_RECT{0, 0, 0, 0}, s);
       },
       {kRedOverGrey, kGrey, kGrey, 0x80C0C0C0}},
      {"raw",
       [](SDL_Surface* d, SDL_Surface* s) {
         // The raw forms skip nothing: the key and the alpha 0 pixel both land on the surface.
         GuiDirectRotateDrawImage(d, UI_RECT{0, 0, 0, 0}, s, 1);
       },
       {kRed, kKey, kClear, kHalfWhite}},
      {"raw region",
       [](SDL_Surface* d, SDL_Surface* s) {
         GuiDirectRotateDrawRegionImage(d, UI_RECT{0, 0, 4, 1}, s, UI_RECT{0, 0, 4, 1});
       },
       {kRed, kKey, kClear, kHalfWhite}},
      {"copy surface",
       [](SDL_Surface* d, SDL_Surface* s) {
         UI_RECT from{0, 0, 4, 1}, to{0, 0, 0, 0};
         GuiBlitSurface(s, &from, d, &to);
       },
       {kRed, kGrey, kGrey, kHalfWhite}},
      {"text blend",
       [](SDL_Surface* d, SDL_Surface* s) {
         UI_RECT from{0, 0, 4, 1}, to{0, 0, 0, 0};
         GuiTextBlitSurface(s, &from, d, &to);
       },
       {kRedOverGrey, kGrey, kGrey, kHalfOverGrey}},
      {"text raw",
       [](SDL_Surface* d, SDL_Surface* s) {
         UI_RECT from{0, 0, 4, 1}, to{0, 0, 0, 0};
         GuiDirectTextBlitSurface(s, &from, d, &to, 1, 0);
       },
       {kRed, kKey, kClear, kHalfWhite}},
      {"text only",
       [](SDL_Surface* d, SDL_Surface* s) {
         // A null source rectangle stands for the whole image here, while GuiBlitSurface refuses
         // one.
         UI_RECT to{0, 0, 0, 0};
         GuiTextOnlyBlitSurface(s, nullptr, d, &to, 0, UI_COLOR{});
       },
       {kRed, kGrey, kGrey, kHalfWhite}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    SurfacePtr src = Row({kRed, kKey, kClear, kHalfWhite});
    SurfacePtr dst = MakeSurface(4, 1, kGrey, 0);
    f.draw(dst.get(), src.get());
    EXPECT_EQ(RowOf(dst.get()), f.want);
  }
}

// SDL's own blit follows the image's per-pixel alpha: the colour key is an
// ordinary opaque colour there, alpha 0 leaves the surface.
TEST_F(GuiBlitTest, SdlBlitFollowsPerPixelAlpha) {
  SurfacePtr src = Row({kRed, kKey, kClear});
  SurfacePtr dst = MakeSurface(3, 1, kGrey, 0);
  EXPECT_EQ(GuiIndirectRotateDrawImage(dst.get(), UI_RECT{0, 0, 0, 0}, src.get()), 3);
  std::vector<uint32_t> got = RowOf(dst.get());
  // The destination has no alpha mask, so its top byte means nothing to SDL; the colours alone are
  // compared.
  EXPECT_EQ(got[0] & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(got[1] & 0xFFFFFF, kKey & 0xFFFFFF);
  EXPECT_EQ(got[2] & 0xFFFFFF, kGrey & 0xFFFFFF);
}

// d + ((a * (s - d) + 255) >> 8): the blend keeps the surface's alpha, the
// overlap takes the source's.
TEST_F(GuiBlitTest, BlendArithmetic) {
  // For a = 128, red is (128 * 255 + 255) >> 8 = 128 and blue is 255 + ((128 * -255 + 255) >> 8) =
  // 255 - 127 = 128. Opaque black over white is 255 + (-64770 >> 8) = 255 - 254 = 1; rounding
  // toward zero would give 2.
  struct Case {
    const char* name;
    uint32_t src, dst, blend, overlap;
  } cases[] = {
      {"opaque white over black", 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},
      {"opaque black over white", 0xFF000000, 0xFFFFFFFF, 0xFF010101, 0xFF010101},  // arithmetic shift
      {"a = 128, red over blue", 0x80FF0000, 0x400000FF, 0x40800080, 0x80800080},
      {"a = 1, white over black", 0x01FFFFFF, 0x00000000, 0x00010101, 0x01010101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr src = Row({c.src});
    // The two rules need a surface each: a second draw on the first would blend with that result
    // and not with c.dst.
    SurfacePtr blend = MakeSurface(1, 1, c.dst, 0);
    SurfacePtr overlap = MakeSurface(1, 1, c.dst, 0);
    GuiIndirectDrawImage(blend.get(), UI_RECT{0, 0, 0, 0}, src.get());
    GuiIndirectOverrapDrawImage(overlap.get(), UI_RECT{0, 0, 0, 0}, src.get());
    EXPECT_EQ(PixelAt(blend.get(), 0, 0), c.blend) << std::hex << PixelAt(blend.get(), 0, 0);
    EXPECT_EQ(PixelAt(overlap.get(), 0, 0), c.overlap) << std::hex << PixelAt(overlap.get(), 0, 0);
  }
}

// A 2 x 3 image ("ab", "cd", "ef") at (1, 0) on a 5 x 4 surface, each turn.
TEST_F(GuiBlitTest, TurnedWalksPlacePixelsByTheFormulas) {
  const std::vector<uint32_t> colours{0xFF0000A1, 0xFF0000B2, 0xFF0000C3, 0xFF0000D4, 0xFF0000E5, 0xFF0000F6};
  const std::map<uint32_t, char> names{{colours[0], 'a'}, {colours[1], 'b'}, {colours[2], 'c'}, {colours[3], 'd'},
                                       {colours[4], 'e'}, {colours[5], 'f'}, {kGrey, '.'}};
  SurfacePtr image = MakeSurface(2, 3);
  // The index runs row by row: 3 is column 1 of row 1, the d.
  for (int i = 0; i < 6; ++i) SetPixel(image.get(), i % 2, i / 2, colours[static_cast<size_t>(i)]);
  // With x = 1, y = 0, W = 5 and H = 4, a turn of 90 puts the a (r 0, c 0) at row 1, column 4 and
  // the e (r 2, c 0) at row 1, column 2. At 180 the a goes to row 3, column 3; at 270 to row 2,
  // column 0.
  struct Case {
    int rotation;
    std::vector<std::string> rows;
  } cases[] = {
      {0, {".ab..", ".cd..", ".ef..", "....."}},
      {90, {".....", "..eca", "..fdb", "....."}},   // row x + c, column W - 1 - y - r
      {180, {".....", "..fe.", "..dc.", "..ba."}},  // row H - 1 - y - r, column W - 1 - x - c
      {270, {".....", "bdf..", "ace..", "....."}},  // row H - 1 - x - c, column y + r
      {45, {".....", "bdf..", "ace..", "....."}},   // any other value as 270
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    SurfacePtr dst = MakeSurface(5, 4, kGrey, 0);
    // The target carries a position alone. The turn applies to it as well, so (1, 0) is measured
    // from a different corner at 0, 90, 180 and 270.
    UI_RECT from{0, 0, 2, 3}, to{1, 0, 0, 0};
    EXPECT_EQ(GuiDirectBlitSurface(image.get(), &from, dst.get(), &to, 1, 0, c.rotation), 1);
    EXPECT_EQ(guitest::Picture(dst.get(), names), c.rows) << guitest::Rows(guitest::Picture(dst.get(), names));
  }
}

// The modes of the image blitter: direct > 0 copies whatever indirect says.
TEST_F(GuiBlitTest, ModesOfTheImageBlitter) {
  // With direct at 0 or below, indirect chooses: 0 copies, above 0 blends and keeps the surface's
  // alpha (0xFFC0C0C0), below 0 blends and takes the source's (0x80C0C0C0).
  struct Case {
    int direct, indirect;
    uint32_t want;
  } cases[] = {{1, 1, kHalfWhite},  {1, -1, kHalfWhite}, {0, 0, kHalfWhite},
               {-1, 0, kHalfWhite}, {0, 1, 0xFFC0C0C0},  {0, -1, 0x80C0C0C0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direct) + "," + std::to_string(c.indirect));
    SurfacePtr src = Row({kHalfWhite});
    SurfacePtr dst = MakeSurface(1, 1, kGrey, 0);
    UI_RECT r{0, 0, 1, 1};
    GuiDirectBlitSurface(src.get(), &r, dst.get(), &r, c.direct, c.indirect, 0);
    EXPECT_EQ(PixelAt(dst.get(), 0, 0), c.want);
  }
}

// An opaque 100 x 100 image whose pixels tell their place.
SurfacePtr Numbered(int w, int h) {
  // Green holds x and blue holds y: pixel (50, 3) is 0xFF803203. With sizes up to 128 neither the
  // grey, whose green and blue are both 0x80, nor the colour key can occur, so a drawn pixel
  // differs from the background and none is skipped.
  SurfacePtr s = MakeSurface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(s.get(), x, y, 0xFF000000u | static_cast<uint32_t>(x << 8 | y) | 0x800000u);
  return s;
}

// What reaches past an edge of 800 x 480 is clipped: only the 50 x 50
// visible pixels change, and they are the image's right ones. Under
// AddressSanitizer a write outside the surface would fail the test.
TEST_F(GuiBlitTest, WritesAreClippedToTheSurface) {
  using Form = int (*)(SDL_Surface*, int x, int y, SDL_Surface* image);
  struct Named {
    const char* name;
    Form form;
    // Blended pixels may differ slightly from the image's even when opaque, so for these forms the
    // count of changed pixels and the result are the whole check.
    bool blends = false;  // else the pixels are the image's
  } forms[] = {
      {"GuiDrawImage",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         return GuiDrawImage(d, UI_RECT{int16_t(x), int16_t(y), 0, 0}, i);
       }},
      {"GuiIndirectDrawImage",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         return GuiIndirectDrawImage(d, UI_RECT{int16_t(x), int16_t(y), 0, 0}, i);
       },
       true},
      {"GuiIndirectOverrapDrawImage",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         return GuiIndirectOverrapDrawImage(d, UI_RECT{int16_t(x), int16_t(y), 0, 0}, i);
       },
       true},
      {"GuiDrawRegionImage",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         return GuiDrawRegionImage(d, UI_RECT{int16_t(x), int16_t(y), 100, 100}, i, UI_RECT{0, 0, 100, 100});
       }},
      {"GuiIndirectOverrapDrawRegionImage",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         return GuiIndirectOverrapDrawRegionImage(d, UI_RECT{int16_t(x), int16_t(y), 100, 100}, i,
                                                  UI_RECT{0, 0, 100, 100});
       },
       true},
      {"GuiBlitSurface",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         UI_RECT s{0, 0, 100, 100}, t{int16_t(x), int16_t(y), 0, 0};
         // This blitter returns 1 when it has drawn, where the drawing calls return the width;
         // times 100 lets one expectation fit both.
         return GuiBlitSurface(i, &s, d, &t) * 100;
       }},
      {"GuiTextBlitSurface",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         UI_RECT s{0, 0, 100, 100}, t{int16_t(x), int16_t(y), 0, 0};
         return GuiTextBlitSurface(i, &s, d, &t) * 100;
       },
       true},
      {"GuiTextOnlyBlitSurface",
       [](SDL_Surface* d, int x, int y, SDL_Surface* i) {
         UI_RECT t{int16_t(x), int16_t(y), 0, 0};
         return GuiTextOnlyBlitSurface(i, nullptr, d, &t, 0, UI_COLOR{}) * 100;
       }},
  };
  // At (-50, 430) the left and the lower half are cut off, so image pixel (50, 0) lands on surface
  // pixel (0, 430).
  struct Place {
    int x, y;
    int imageX, imageY;  // the image pixel at the visible corner (surface 750 or 0)
    int surfX, surfY;
  } places[] = {{750, 430, 0, 0, 750, 430}, {-50, -50, 50, 50, 0, 0}, {-50, 430, 50, 0, 0, 430}};
  SurfacePtr image = Numbered(100, 100);
  for (const Named& f : forms) {
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
      SurfacePtr dst = MakeSurface(800, 480, kGrey, 0);
      // The image's full width of 100 is returned although 50 columns are visible.
      EXPECT_EQ(f.form(dst.get(), p.x, p.y, image.get()), 100);
      int changed = 0;
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) changed += PixelAt(dst.get(), x, y) != kGrey;
      // 50 x 50 pixels. Blends count in full too: the image's green is at most 99, below the
      // grey's 128, so blending changes it.
      EXPECT_EQ(changed, 2500);
      if (f.blends) continue;
      EXPECT_EQ(PixelAt(dst.get(), p.surfX, p.surfY), PixelAt(image.get(), p.imageX, p.imageY));
      // The opposite corner of the visible square; with both corners right, the pixels are neither
      // shifted nor turned.
      EXPECT_EQ(PixelAt(dst.get(), p.surfX + 49, p.surfY + 49), PixelAt(image.get(), p.imageX + 49, p.imageY + 49));
    }
  }
  // Wholly outside: nothing drawn, 0.
  SurfacePtr dst = MakeSurface(800, 480, kGrey, 0);
  // 800 is one past the last column, and -100 puts the image's last column at -1.
  EXPECT_EQ(GuiDrawImage(dst.get(), UI_RECT{800, 0, 0, 0}, image.get()), 0);
  EXPECT_EQ(GuiIndirectDrawImage(dst.get(), UI_RECT{-100, 0, 0, 0}, image.get()), 0);
}

// A source rectangle reaching past the image reads only the image.
TEST_F(GuiBlitTest, ReadsStayInsideTheSource) {
  SurfacePtr image = Numbered(4, 4);
  SurfacePtr dst = MakeSurface(8, 8, kGrey, 0);
  // The width asked for is returned.
  EXPECT_EQ(GuiDrawRegionImage(dst.get(), UI_RECT{1, 1, 6, 6}, image.get(), UI_RECT{2, 2, 6, 6}), 6);
  int changed = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) changed += PixelAt(dst.get(), x, y) != kGrey;
  // From (2, 2) on, a 4 x 4 image has 2 x 2 pixels left, so 4 of the 36 asked for are drawn.
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(PixelAt(dst.get(), 1, 1), PixelAt(image.get(), 2, 2));
  EXPECT_EQ(PixelAt(dst.get(), 2, 2), PixelAt(image.get(), 3, 3));
}

// Surfaces the loops cannot walk and rectangles that are not there.
TEST_F(GuiBlitTest, RefusedArguments) {
  SurfacePtr image = MakeSurface(2, 2, kRed);
  SurfacePtr dst = MakeSurface(4, 4, kGrey, 0);
  // A 16-bit surface, which the blitters refuse as source and as target; the bpp:2 in the log
  // counts bytes. It is a raw pointer, so it is freed by hand below.
  SDL_Surface* wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 16, 0xF800, 0x07E0, 0x1F, 0);
  UI_RECT r{0, 0, 2, 2};
  CaptureStdout out;
  EXPECT_EQ(GuiDrawImage(wide, r, image.get()), 0);
  EXPECT_EQ(GuiIndirectDrawImage(dst.get(), r, wide), 0);
  EXPECT_EQ(GuiDirectRotateDrawDump(wide, r, image->pixels, 1), 0);
  EXPECT_EQ(GuiBlitSurface(image.get(), nullptr, dst.get(), &r), 0);
  EXPECT_EQ(GuiTextBlitSurface(image.get(), &r, dst.get(), nullptr), 0);
  EXPECT_EQ(GuiTextOnlyBlitSurface(image.get(), &r, dst.get(), nullptr, 0, UI_COLOR{}), 0);
  EXPECT_EQ(GuiBlitSurface(nullptr, &r, dst.get(), &r), 0);
  EXPECT_EQ(GuiDirectBlitSurface(image.get(), &r, wide, &r, 1, 0, 0), 0);
  // One line for each of the eight calls, in call order, so a silent refusal or a second message
  // fails the test.
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDrawImage - Bpp error. bpp:2\n"
            "[GuiApi] GuiIndirectDrawImage - Bpp error. bpp:2\n"
            "[GuiApi] GuiDirectRotateDrawDump - Bpp error. bpp:2\n"
            "[GuiApi] GuiBlitSurface - Null rect\n"
            "[GuiApi] GuiTextBlitSurface - Null rect\n"
            "[GuiApi] GuiTextOnlyBlitSurface - Null rect\n"
            "[GuiApi] GuiBlitSurface - Null surface\n"
            "[GuiApi] GuiDirectBlitSurface - Bpp error. bpp:2\n");
  SDL_FreeSurface(wide);
  // dst was a valid target in several of the refused calls, so unchanged grey shows that they drew
  // nothing before giving up.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(dst.get(), x, y), kGrey);
}

}  // namespace
