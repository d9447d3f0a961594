// The drawing layer's pixels on 32-bit in-memory surfaces: colours, the
// fills, the clear, the outline, the turned fill, lines and circles.
#include "roadui/gui_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_testkit.h"
#include "roadui/gui_surface.h"

namespace {

using guitest::MakeSurface;
using guitest::Picture;
using guitest::PixelAt;
using guitest::Rows;
using guitest::SurfacePtr;

// Pixels read as 0xAARRGGBB, so each colour carries 0xFF in its top byte. A pixel that lost its
// alpha, 0x00FF0000 for instance, would not equal kRed and would not pass for it in a picture.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGrey = 0xFF808080;  // what the surfaces start with

// One letter for each pixel value a test expects. The '0' stands for a pixel with all four bytes
// zero, which is what the clear leaves: transparent black, not the opaque 0xFF000000.
const std::map<uint32_t, char> kNames{{kGrey, '.'}, {kRed, 'R'}, {kBlue, 'B'}, {0, '0'}};

// Runs one drawing on a fresh grey surface and hands back its rows as text. The parameter is a
// plain function pointer, so the lambdas passed in cannot capture; they can still use kRed and
// kBlue because those are namespace constants.
std::vector<std::string> Draw(int w, int h, void (*draw)(SDL_Surface*)) {
  SurfacePtr s = MakeSurface(w, h, kGrey);
  draw(s.get());
  return Picture(s.get(), kNames);
}

TEST(GuiColorTest, ColoursAreOpaqueAndAMissingSurfaceIsReported) {
  SurfacePtr s = MakeSurface(2, 2);
  EXPECT_EQ(GuiGetColor(s.get(), OV_RGB{255, 0, 0}), kRed);
  // Three different channel values, so two channels swapped in the mapping would show: 1, 2, 3
  // must come out as 01, 02, 03 below the alpha byte.
  EXPECT_EQ(GuiGetColor(s.get(), OV_RGB{1, 2, 3}), 0xFF010203u);
  EXPECT_EQ(GuiGetBpp(s.get()), 4);
  // Without an alpha mask SDL maps to 0x00RRGGBB; the layer still sets 0xFF.
  SDL_Surface* plain = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  EXPECT_EQ(GuiGetColor(plain, OV_RGB{0, 0, 255}), kBlue);
  SDL_FreeSurface(plain);
  // A 5-6-5 surface: full white is 0xF800 | 0x07E0 | 0x1F = 0xFFFF. Forcing the alpha byte here as
  // well would give 0xFF00FFFF, which does not fit a 2-byte pixel.
  SDL_Surface* wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 16, 0xF800, 0x07E0, 0x1F, 0);
  EXPECT_EQ(GuiGetColor(wide, OV_RGB{255, 255, 255}), 0xFFFFu) << "2-byte pixels get no alpha byte";
  EXPECT_EQ(GuiGetBpp(wide), 2);
  SDL_FreeSurface(wide);

  // A null surface still yields values: colour 0 and 3 bytes per pixel. Neither can be told from a
  // real answer by the number alone, so the printed message is the sign that the surface was
  // missing.
  CaptureStdout out;
  EXPECT_EQ(GuiGetColor(nullptr, OV_RGB{255, 0, 0}), 0u);
  EXPECT_EQ(GuiGetBpp(nullptr), 3);
  EXPECT_EQ(GuiImageBuffer(nullptr), nullptr);
  GuiFreeSurface(nullptr);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiGetColor - Null surface\n"
            "[GuiApi] GuiGetBpp - Null surface\n"
            "[GuiApi] GuiImageBuffer - Null surface\n"
            "[GuiApi] GuiFreeSurface - Null surface\n");
}

// GuiGetColorKey takes no surface, so the layer has to hold the last key itself besides setting it
// on the surface. The test looks at both places, the remembered value and SDL's own flag and
// format field.
TEST(GuiColorTest, TheColourKeyIsRememberedAndSet) {
  SurfacePtr s = MakeSurface(2, 2);
  GuiSetColorKey(s.get(), 0xFF010203);
  EXPECT_EQ(GuiGetColorKey(), 0xFF010203u);
  EXPECT_TRUE(s->flags & SDL_SRCCOLORKEY);
  EXPECT_EQ(s->format->colorkey, 0xFF010203u);
  GuiSetAlpha(s.get(), 128);
  EXPECT_TRUE(s->flags & SDL_SRCALPHA);
  EXPECT_EQ(s->format->alpha, 128);
  // SDL may re-encode the pixels of a run-length accelerated surface, and such a surface must be
  // locked before its pixels are touched. Setting a key or an alpha must therefore not switch that
  // on, or direct writes would no longer meet a plain pixel array.
  EXPECT_FALSE(s->flags & (SDL_RLEACCEL | SDL_RLEACCELOK)) << "the layer writes pixels directly";
}

// Each fill form on a 6 x 4 surface: exactly its rectangle; one ending on the
// edge is drawn, one pixel more is refused.
TEST(GuiFillTest, FillsSetExactlyTheirRectangle) {
  // The fills under test, brought to one signature so that the same cases run through each. The
  // direct fill appears twice, with 1 and with 0 as its last argument; both must give the same
  // pixels and the same message.
  struct Form {
    const char* name;  // the one its rectangle message names
    void (*fill)(SDL_Surface*, UI_RECT);
    // The letter that replaces 'x' in the expected rows: 'R' for the fills and '0' for the clear,
    // which writes zero.
    char mark;
  } forms[] = {
      {"GuiDrawRotateFillRect", [](SDL_Surface* s, UI_RECT r) { GuiDrawFillRect(s, r, kRed); }, 'R'},
      {"GuiDirectDrawFillRect", [](SDL_Surface* s, UI_RECT r) { GuiDirectDrawFillRect(s, r, kRed, 1); }, 'R'},
      {"GuiDirectDrawFillRect", [](SDL_Surface* s, UI_RECT r) { GuiDirectDrawFillRect(s, r, kRed, 0); }, 'R'},
      {"GuiDirectDrawClear", [](SDL_Surface* s, UI_RECT r) { GuiDirectDrawClear(s, r, 1); }, '0'},
  };
  // An 'x' marks a pixel the form must set. A rectangle is accepted while x + w <= 6 and y + h <=
  // 4: {3, 2, 3, 2} gives 6 and 4 and is drawn, {4, 0, 3, 1} gives 7 and is refused.
  struct Case {
    UI_RECT rect;
    // An empty list differs from four rows of dots. The zero-width rectangle has four dotted rows:
    // it draws nothing and also prints nothing, while a refused one must print its message.
    std::vector<std::string> rows;  // empty: refused
  } cases[] = {
      {{1, 1, 3, 2}, {"......", ".xxx..", ".xxx..", "......"}},
      {{3, 2, 3, 2}, {"......", "......", "...xxx", "...xxx"}},  // ends on both edges
      {{0, 0, 6, 4}, {"xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx"}},  // whole rows
      {{2, 1, 0, 2}, {"......", "......", "......", "......"}},  // empty
      {{4, 0, 3, 1}, {}},
      {{0, 3, 1, 2}, {}},
  };
  for (const Form& f : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(c.rect.x) + "," + std::to_string(c.rect.y) + "," +
                   std::to_string(c.rect.w) + "," + std::to_string(c.rect.h));
      SurfacePtr s = MakeSurface(6, 4, kGrey);
      // The capture spans just the fill, so the text can be compared whole: one exact line when
      // refused, nothing at all when drawn.
      CaptureStdout out;
      f.fill(s.get(), c.rect);
      std::string said = out.Take();
      std::vector<std::string> want = c.rows;
      if (want.empty()) {
        // A refused rectangle is not cut down to the part that fits; the surface must stay grey
        // throughout.
        want.assign(4, "......");
        char line[128];
        snprintf(line, sizeof(line), "[GuiApi] %s - Rect error. x:%d,y:%d,w:%d,h:%d\n", f.name, c.rect.x, c.rect.y,
                 c.rect.w, c.rect.h);
        EXPECT_EQ(said, line);
      } else {
        EXPECT_EQ(said, "");
      }
      for (std::string& row : want)
        for (char& ch : row)
          if (ch == 'x') ch = f.mark;
      EXPECT_EQ(Picture(s.get(), kNames), want) << Rows(Picture(s.get(), kNames));
    }
  }
}

TEST(GuiFillTest, TheOwnLoopsRefuseANegativeCornerAndKeepToThePitch) {
  // Both rectangles end inside the surface, at -1 + 2 = 1 and -2 + 2 = 0, so a check of the far
  // edges alone would let them through and the loops would write in front of the pixel array. The
  // corner has to be tested as well.
  SurfacePtr s = MakeSurface(6, 4, kGrey);
  CaptureStdout out;
  GuiDirectDrawFillRect(s.get(), UI_RECT{-1, 0, 2, 2}, kRed, 1);
  GuiDirectDrawClear(s.get(), UI_RECT{0, -2, 2, 2}, 1);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDirectDrawFillRect - Rect error. x:-1,y:0,w:2,h:2\n"
            "[GuiApi] GuiDirectDrawClear - Rect error. x:0,y:-2,w:2,h:2\n");
  EXPECT_EQ(Picture(s.get(), kNames), std::vector<std::string>(4, "......"));

  // A view of columns 1-3 of a wider buffer: its pitch is not width x 4.
  SurfacePtr wide = MakeSurface(6, 3, kGrey);
  // The view starts 4 bytes, one pixel, into the wide buffer but keeps that buffer's pitch of 24
  // bytes. Stepping rows by width x 4 = 12 would put the view's second row at column 4 of the
  // buffer's first row, and the picture below would show it.
  SDL_Surface* view = SDL_CreateRGBSurfaceFrom(static_cast<uint8_t*>(wide->pixels) + 4, 3, 3, 32, wide->pitch, 0xFF0000,
                                               0xFF00, 0xFF, 0xFF000000);
  GuiDirectDrawFillRect(view, UI_RECT{0, 0, 3, 2}, kRed, 0);
  GuiDirectDrawClear(view, UI_RECT{0, 2, 3, 1}, 0);
  // SDL does not own pixels passed to SDL_CreateRGBSurfaceFrom, so freeing the view leaves the
  // wide buffer in place to be read next.
  SDL_FreeSurface(view);
  EXPECT_EQ(Picture(wide.get(), kNames), (std::vector<std::string>{".RRR..", ".RRR..", ".000.."}));
}

// Each call must report the null surface under its own name and return without drawing. The plain
// fill names itself here, although its rectangle message carries the turned fill's name.
TEST(GuiFillTest, AMissingSurfaceIsReported) {
  CaptureStdout out;
  GuiDrawFillRect(nullptr, UI_RECT{0, 0, 1, 1}, kRed);
  GuiDrawRotateFillRect(nullptr, UI_RECT{0, 0, 1, 1}, kRed, 90);
  GuiDirectDrawFillRect(nullptr, UI_RECT{0, 0, 1, 1}, kRed, 1);
  GuiDirectDrawClear(nullptr, UI_RECT{0, 0, 1, 1}, 1);
  GuiDrawRect(nullptr, UI_RECT{0, 0, 1, 1}, kRed, kBlue, 1);
  GuiDrawLine(nullptr, 0, 0, 1, 1, kRed);
  GuiDrawCircle(nullptr, 1, 1, 1, kRed, kBlue, 1);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDrawFillRect - Null surface\n"
            "[GuiApi] GuiDrawRotateFillRect - Null surface\n"
            "[GuiApi] GuiDirectDrawFillRect - Null surface\n"
            "[GuiApi] GuiDirectDrawClear - Null surface\n"
            "[GuiApi] GuiDrawRect - Null surface\n"
            "[GuiApi] GuiDrawLine - Null surface\n"
            "[GuiApi] GuiDrawCircle - Null surface\n");
}

// The rectangle {1, 0, 2, 1} on a 6 x 4 surface, turned.
TEST(GuiFillTest, TurnedFillsMapTheRectangle) {
  // On a surface W x H the rectangle {x, y, w, h} becomes {W - h - y, x, h, w} at 90, {W - w - x,
  // H - h - y, w, h} at 180 and {y, H - w - x, h, w} at 270. The value 45 must give the same rows
  // as 270.
  struct Case {
    int rotation;
    std::vector<std::string> rows;
  } cases[] = {
      {0, {".RR...", "......", "......", "......"}},
      {90, {"......", ".....R", ".....R", "......"}},   // {6 - 1 - 0, 1, 1, 2}
      {180, {"......", "......", "......", "...RR."}},  // {6 - 2 - 1, 4 - 1 - 0, 2, 1}
      {270, {"......", "R.....", "R.....", "......"}},  // {0, 4 - 2 - 1, 1, 2}
      {45, {"......", "R.....", "R.....", "......"}},   // any other value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    SurfacePtr s = MakeSurface(6, 4, kGrey);
    GuiDrawRotateFillRect(s.get(), UI_RECT{1, 0, 2, 1}, kRed, c.rotation);
    EXPECT_EQ(Picture(s.get(), kNames), c.rows) << Rows(Picture(s.get(), kNames));
  }
  // The turned rectangle is checked and reported.
  SurfacePtr s = MakeSurface(6, 4, kGrey);
  CaptureStdout out;
  // The rectangle as passed in fits the surface, and only its turned form does not: 0 + 5 = 5 rows
  // on a height of 4. The check must therefore come after the turn, and the message shows the
  // turned numbers.
  GuiDrawRotateFillRect(s.get(), UI_RECT{0, 0, 5, 1}, kRed, 90);  // {5, 0, 1, 5}: one row too many
  EXPECT_EQ(out.Take(), "[GuiApi] GuiDrawRotateFillRect - Rect error. x:5,y:0,w:1,h:5\n");
}

TEST(GuiOutlineTest, RowsAndColumnsOnePixelWiderWithoutTheCorner) {
  // The outline takes in both end coordinates: {1, 1, 3, 2} covers columns 1 to 4 and rows 1 to 3,
  // and the point (4, 3) stays grey.
  EXPECT_EQ(Draw(6, 5,
                 [](SDL_Surface* s) {
                   GuiDrawRect(s, UI_RECT{1, 1, 3, 2}, kRed, kBlue, 0);
                 }),
            (std::vector<std::string>{"......", ".RRRR.", ".R..R.", ".RRR..", "......"}));
  // The fill covers what lies between the lines, (w - 1) x (h - 1) pixels: here 2 x 1, columns 2
  // and 3 of row 2.
  EXPECT_EQ(Draw(6, 5,
                 [](SDL_Surface* s) {
                   GuiDrawRect(s, UI_RECT{1, 1, 3, 2}, kRed, kBlue, 1);
                 }),
            (std::vector<std::string>{"......", ".RRRR.", ".RBBR.", ".RRR..", "......"}));
  // The outline must end before the edges: x + w < width, y + h < height.
  EXPECT_EQ(Draw(6, 5,
                 [](SDL_Surface* s) {
                   GuiDrawRect(s, UI_RECT{0, 0, 5, 4}, kRed, kBlue, 0);
                 }),
            (std::vector<std::string>{"RRRRRR", "R....R", "R....R", "R....R", "RRRRR."}));
  // One too far right (1 + 5 = 6), one too far down (1 + 4 = 5) and one with a negative corner. A
  // plain fill would accept the first two, since it may end on the edge.
  for (UI_RECT r : {UI_RECT{1, 0, 5, 4}, UI_RECT{0, 1, 5, 4}, UI_RECT{-1, 0, 2, 2}}) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
    SurfacePtr s = MakeSurface(6, 5, kGrey);
    CaptureStdout out;
    // The fill is asked for too, so a refusal that stopped just the outline would leave blue
    // behind.
    GuiDrawRect(s.get(), r, kRed, kBlue, 1);
    char line[128];
    snprintf(line, sizeof(line), "[GuiApi] GuiDrawRect - Rect error. x:%d,y:%d,w:%d,h:%d\n", r.x, r.y, r.w, r.h);
    EXPECT_EQ(out.Take(), line);
    EXPECT_EQ(Picture(s.get(), kNames), std::vector<std::string>(5, "......")) << "nothing drawn, no fill";
  }
}

TEST(GuiLineTest, SegmentsRunFromTheFirstPointToTheSecond) {
  // Both end points belong to the line, and a line whose ends coincide is one pixel.
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    // Where the exact line runs midway between two pixels, the one on the starting side is set.
    // The steep line is at x = 1.5 in row 2 and stays in column 1; the shallow one is at y = 1.5
    // in column 2 and stays in row 1.
    std::vector<std::string> rows;
  } cases[] = {
      {"falling diagonal", 4, 0, 0, 4, {"....R.", "...R..", "..R...", ".R....", "R....."}},
      {"rising diagonal", 0, 0, 3, 3, {"R.....", ".R....", "..R...", "...R..", "......"}},
      {"flat, right to left", 5, 2, 1, 2, {"......", "......", ".RRRRR", "......", "......"}},
      {"steep", 1, 0, 2, 4, {".R....", ".R....", ".R....", "..R...", "..R..."}},
      {"shallow", 0, 1, 4, 2, {"......", "RRR...", "...RR.", "......", "......"}},
      {"one point", 3, 3, 3, 3, {"......", "......", "......", "...R..", "......"}},
      {"clipped at the edge", 4, 2, 8, 2, {"......", "......", "....RR", "......", "......"}},
  };
  // A line may leave the surface, unlike a rectangle: from column 4 to 8 on a width of 6, the
  // pixels in columns 4 and 5 are still drawn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SurfacePtr s = MakeSurface(6, 5, kGrey);
    GuiDrawLine(s.get(), c.x1, c.y1, c.x2, c.y2, kRed);
    EXPECT_EQ(Picture(s.get(), kNames), c.rows) << Rows(Picture(s.get(), kNames));
  }
}

TEST(GuiCircleTest, MidpointCirclesWithAndWithoutFill) {
  // The circle is centred on (4, 4) of a 9 x 9 surface, so radius 4 just touches columns and rows
  // 0 and 8. One computed offset is mirrored into all octants: for radius 2, (0, 2) gives 4 points
  // and (1, 2) gives 8, the 12 red pixels shown.
  struct Case {
    int radius;
    // The inside is drawn in the second colour and must not cover the outline. With radius 0 there
    // is no inside, so the single point stays red whether filled or not.
    int fill;
    std::vector<std::string> rows;
  } cases[] = {
      // clang-format off
      {0, 0, {".........", ".........", ".........", ".........", "....R....",
              ".........", ".........", ".........", "........."}},
      {0, 1, {".........", ".........", ".........", ".........", "....R....",
              ".........", ".........", ".........", "........."}},
      {1, 0, {".........", ".........", ".........", "....R....", "...R.R...",
              "....R....", ".........", ".........", "........."}},
      {1, 1, {".........", ".........", ".........", "....R....", "...RBR...",
              "....R....", ".........", ".........", "........."}},
      {2, 0, {".........", ".........", "...RRR...", "..R...R..", "..R...R..",
              "..R...R..", "...RRR...", ".........", "........."}},
      {2, 1, {".........", ".........", "...RRR...", "..RBBBR..", "..RBBBR..",
              "..RBBBR..", "...RRR...", ".........", "........."}},
      {3, 0, {".........", "...RRR...", "..R...R..", ".R.....R.", ".R.....R.",
              ".R.....R.", "..R...R..", "...RRR...", "........."}},
      {3, 1, {".........", "...RRR...", "..RBBBR..", ".RBBBBBR.", ".RBBBBBR.",
              ".RBBBBBR.", "..RBBBR..", "...RRR...", "........."}},
      // Here a column of the inside meets a point of the outline, which stays.
      {4, 1, {"...RRR...", ".RRBBBRR.", ".RBBBBBR.", "RBBBBBBBR", "RBBBBBBBR",
              "RBBBBBBBR", ".RBBBBBR.", ".RRBBBRR.", "...RRR..."}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + (c.fill ? " filled" : ""));
    SurfacePtr s = MakeSurface(9, 9, kGrey);
    GuiDrawCircle(s.get(), 4, 4, c.radius, kRed, kBlue, c.fill);
    EXPECT_EQ(Picture(s.get(), kNames), c.rows) << Rows(Picture(s.get(), kNames));
  }
  // This surface is used twice: the negative radius must leave it untouched, then the corner
  // circle is drawn on it.
  SurfacePtr s = MakeSurface(9, 9, kGrey);
  GuiDrawCircle(s.get(), 4, 4, -1, kRed, kBlue, 1);
  EXPECT_EQ(Picture(s.get(), kNames), std::vector<std::string>(9, ".........")) << "a negative radius";
  // Points beyond the edges are left out.
  GuiDrawCircle(s.get(), 0, 0, 3, kRed, kBlue, 1);
  // Around (0, 0) a radius of 3 puts most of the outline at negative coordinates. The points on
  // the two axes, (3, 0) and (0, 3), lie on the surface and must still be drawn.
  EXPECT_EQ(PixelAt(s.get(), 3, 0), kRed);
  EXPECT_EQ(PixelAt(s.get(), 0, 3), kRed);
}

}  // namespace
