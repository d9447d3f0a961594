// Text through SDL_ttf with the tests' own fonts: placement, the three pixel
// rules, widths, Hangul from a UTF-16 string, the outline and bold setters,
// and the refusals.
#include "roadui/gui_text.h"

#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display_testkit.h"
#include "roadui/gui_surface.h"

namespace {

using guitest::MakeSurface;
using guitest::PixelAt;
using guitest::SurfacePtr;

constexpr uint32_t kGrey = 0xFF808080;
constexpr UI_COLOR kRedText{255, 0, 0, 255};

struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // x1, y1 inclusive; x1 < 0: none
  int changed = 0;
};

// The rectangle of the pixels that differ from the background.
Box Changed(SDL_Surface* s, uint32_t background = kGrey) {
  Box b;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      if (PixelAt(s, x, y) == background) continue;
      ++b.changed;
      b.x0 = std::min(b.x0, x);
      b.y0 = std::min(b.y0, y);
      b.x1 = std::max(b.x1, x);
      b.y1 = std::max(b.y1, y);
    }
  return b;
}

std::u16string U16(const char16_t* text) { return text; }
const uint16_t* Ucs2(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

class GuiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TTF_Init(), 0);
    GuiSetColorKey(keyHolder_.get(), 0xFF010203);
    sans_ = TTF_OpenFont(guitest::kDejaVuSans, 20);
    nanum_ = TTF_OpenFont(guitest::kNanumGothic, 24);
    ASSERT_NE(sans_, nullptr) << TTF_GetError();
    ASSERT_NE(nanum_, nullptr) << TTF_GetError();
    ASSERT_EQ(TTF_SizeUTF8(sans_, "Hi", &textW_, &textH_), 0);
  }
  void TearDown() override {
    if (sans_) TTF_CloseFont(sans_);
    if (nanum_) TTF_CloseFont(nanum_);
    TTF_Quit();
  }
  SurfacePtr keyHolder_ = MakeSurface(1, 1);
  TTF_Font* sans_ = nullptr;
  TTF_Font* nanum_ = nullptr;
  int textW_ = 0, textH_ = 0;
};

// The raw form writes the whole rendered box (transparent pixels too), so
// the changed pixels show where the box went. Rectangle (20, 10, 160, 80)
// on 200 x 100, and rectangles smaller than the text or past the edges.
TEST_F(GuiTextTest, Placement) {
  const int w = textW_, h = textH_;
  struct Case {
    UI_RECT rect;
    int valign, halign;
    int x, y;  // where the box starts
  } cases[] = {
      {{20, 10, 160, 80}, 0, 0, 20, 10},
      {{20, 10, 160, 80}, 2, 2, 20 + 160 - w, 10 + 80 - h},
      {{20, 10, 160, 80}, 1, 1, 20 + (160 - w) / 2, 10 + (80 - h) / 2},
      {{20, 10, 160, 80}, 7, -3, 20 + (160 - w) / 2, 10 + (80 - h) / 2},  // other values centre
      {{20, 10, 160, 80}, 0, 2, 20 + 160 - w, 10},
      {{20, 10, 5, 5}, 2, 2, 20, 10},  // smaller than the text: no offset
      {{20, 10, 5, 5}, 1, 1, 20, 10},
      {{20, 90, 100, 80}, 0, 0, 20, 100 - h},  // moved up onto the bottom edge
      {{20, 60, 100, 80}, 2, 0, 20, 100 - h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect.x) + "," + std::to_string(c.rect.y) + " align " + std::to_string(c.valign) +
                 "," + std::to_string(c.halign));
    SurfacePtr s = MakeSurface(200, 100, kGrey, 0);
    CaptureStdout out;
    EXPECT_EQ(GuiDirectDrawStringAlign(s.get(), c.rect, sans_, "Hi", kRedText, c.valign, c.halign), w);
    EXPECT_EQ(out.Take(), "");
    Box b = Changed(s.get());
    EXPECT_EQ(b.x0, c.x);
    EXPECT_EQ(b.y0, c.y);
    EXPECT_EQ(b.x1, c.x + w - 1);
    EXPECT_EQ(b.y1, c.y + h - 1);
    EXPECT_EQ(b.changed, w * h) << "every pixel of the box, transparent ones too";
  }
}

// The plain forms: centred on both axes or at (x, y); the UTF-16 forms place
// alike.
TEST_F(GuiTextTest, PlainAndUnicodeForms) {
  std::u16string hi = U16(u"Hi");
  struct Case {
    const char* name;
    int (*draw)(SDL_Surface*, TTF_Font*, const uint16_t*);
    int x, y;
  } cases[] = {
      {"centred",
       [](SDL_Surface* s, TTF_Font* f, const uint16_t*) {
         return GuiDrawString(s, UI_RECT{0, 0, 200, 100}, f, "Hi", kRedText, 1);
       },
       -1, -1},
      {"unicode centred",
       [](SDL_Surface* s, TTF_Font* f, const uint16_t* u) {
         return GuiDrawUnicodeString(s, UI_RECT{0, 0, 200, 100}, f, u, kRedText, 5);
       },
       -1, -1},
      {"unicode align",
       [](SDL_Surface* s, TTF_Font* f, const uint16_t* u) {
         return GuiDrawUnicodeStringAlign(s, UI_RECT{0, 0, 200, 100}, f, u, kRedText, 1, 1);
       },
       -1, -1},
      {"at x, y",
       [](SDL_Surface* s, TTF_Font* f, const uint16_t*) {
         return GuiDrawString(s, UI_RECT{30, 40, 200, 100}, f, "Hi", kRedText, 0);
       },
       30, 40},
      {"unicode raw",
       [](SDL_Surface* s, TTF_Font* f, const uint16_t* u) {
         return GuiDirectDrawUnicodeStringAlign(s, UI_RECT{0, 0, 200, 100}, f, u, kRedText, 1, 1);
       },
       -1, -1},
      {"unicode only",
       [](SDL_Surface* s, TTF_Font* f, const uint16_t* u) {
         return GuiDrawUnicodeTextOnlyAlign(s, UI_RECT{0, 0, 200, 100}, f, u, kRedText, 1, 1);
       },
       -1, -1},
  };
  // Where the raw box lies centred.
  SurfacePtr ref = MakeSurface(200, 100, kGrey, 0);
  GuiDirectDrawStringAlign(ref.get(), UI_RECT{0, 0, 200, 100}, sans_, "Hi", kRedText, 1, 1);
  Box box = Changed(ref.get());
  ASSERT_EQ(box.x0, (200 - textW_) / 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr s = MakeSurface(200, 100, kGrey, 0);
    EXPECT_EQ(c.draw(s.get(), sans_, Ucs2(hi)), textW_);
    Box b = Changed(s.get());
    int x = c.x < 0 ? box.x0 : c.x, y = c.y < 0 ? box.y0 : c.y;
    ASSERT_GT(b.changed, 0);
    EXPECT_GE(b.x0, x);
    EXPECT_GE(b.y0, y);
    EXPECT_LE(b.x1, x + textW_ - 1);
    EXPECT_LE(b.y1, y + textH_ - 1);
  }
}

// Blend mixes the glyph's edges with the ground and keeps its alpha; text
// only copies the rendered pixels as they are (the text's colour, their own
// alpha).
TEST_F(GuiTextTest, BlendAndTextOnlyRules) {
  SurfacePtr blend = MakeSurface(120, 40, kGrey, 0);
  SurfacePtr only = MakeSurface(120, 40, kGrey, 0);
  UI_RECT r{0, 0, 120, 40};
  EXPECT_EQ(GuiDrawStringAlign(blend.get(), r, sans_, "Hi", kRedText, 0, 0), textW_);
  EXPECT_EQ(GuiDrawTextOnlyAlign(only.get(), r, sans_, "Hi", kRedText, 0, 0), textW_);
  int mixed = 0, onlyOther = 0, opaqueRed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      uint32_t b = PixelAt(blend.get(), x, y), o = PixelAt(only.get(), x, y);
      EXPECT_EQ(b >> 24, 0xFFu) << "the blend keeps the surface's alpha";
      if (b != kGrey && (b & 0xFFFFFF) != 0xFF0000) ++mixed;
      if (o != kGrey && (o & 0xFFFFFF) != 0xFF0000) ++onlyOther;
      opaqueRed += o == 0xFFFF0000;
    }
  EXPECT_GT(mixed, 0) << "anti-aliased edges blended with grey";
  EXPECT_EQ(onlyOther, 0) << "text only never mixes colours";
  EXPECT_GT(opaqueRed, 0);
}

TEST_F(GuiTextTest, Widths) {
  EXPECT_EQ(GuiGetStringWidth(sans_, "Hi"), textW_);
  std::u16string hi = U16(u"Hi");
  EXPECT_EQ(GuiGetUnicodeStringWidth(sans_, Ucs2(hi)), textW_);
  CaptureStdout out;
  EXPECT_EQ(GuiGetStringWidth(sans_, ""), 0);
  EXPECT_EQ(GuiGetStringWidth(nullptr, nullptr), 0);
  EXPECT_EQ(GuiGetStringWidth(nullptr, "Hi"), 0);
  EXPECT_EQ(GuiGetUnicodeStringWidth(nullptr, Ucs2(hi)), 0);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiGetStringWidth - Null font\n"
            "[GuiApi] GuiGetUnicodeStringWidth - Null font\n");
}

// A missing or empty text is nothing, silently, before anything else is
// looked at; then a missing surface or font.
TEST_F(GuiTextTest, RefusalsAndTheirMessages) {
  SurfacePtr s = MakeSurface(40, 20, kGrey, 0);
  std::u16string empty;
  CaptureStdout out;
  EXPECT_EQ(GuiDrawStringAlign(nullptr, UI_RECT{0, 0, 4, 4}, nullptr, "", kRedText, 0, 0), 0);
  EXPECT_EQ(GuiDrawStringAlign(s.get(), UI_RECT{0, 0, 4, 4}, sans_, nullptr, kRedText, 0, 0), 0);
  EXPECT_EQ(GuiDrawUnicodeStringAlign(s.get(), UI_RECT{0, 0, 4, 4}, sans_, Ucs2(empty), kRedText, 0, 0), 0);
  EXPECT_EQ(GuiDrawUnicodeString(nullptr, UI_RECT{0, 0, 4, 4}, nullptr, nullptr, kRedText, 0), 0);
  EXPECT_EQ(out.Peek(), "");
  EXPECT_EQ(GuiDrawStringAlign(nullptr, UI_RECT{0, 0, 4, 4}, sans_, "Hi", kRedText, 0, 0), 0);
  EXPECT_EQ(GuiDrawTextOnlyAlign(s.get(), UI_RECT{0, 0, 4, 4}, nullptr, "Hi", kRedText, 0, 0), 0);
  EXPECT_EQ(GuiDrawString(s.get(), UI_RECT{0, 0, 4, 4}, nullptr, "Hi", kRedText, 0), 0);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDrawStringAlign - Null surface\n"
            "[GuiApi] GuiDrawTextOnlyAlign - Null font\n"
            "[GuiApi] GuiDrawString - Null font\n");
  EXPECT_EQ(Changed(s.get()).changed, 0);
}

// Wider than a rectangle can say: measured, refused, nothing drawn.
TEST_F(GuiTextTest, TextWiderThan65535IsRefused) {
  TTF_Font* small = TTF_OpenFont(guitest::kDejaVuSans, 10);
  ASSERT_NE(small, nullptr);
  std::string text(8000, 'W');
  int w = 0, h = 0;
  ASSERT_EQ(TTF_SizeUTF8(small, text.c_str(), &w, &h), 0);
  ASSERT_GT(w, 65535);
  SurfacePtr s = MakeSurface(40, 20, kGrey, 0);
  CaptureStdout out;
  EXPECT_EQ(GuiDrawStringAlign(s.get(), UI_RECT{0, 0, 40, 20}, small, text.c_str(), kRedText, 0, 0), 0);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDrawStringAlign - Text error. w:" + std::to_string(w) + ",h:" + std::to_string(h) + "\n");
  EXPECT_EQ(Changed(s.get()).changed, 0);
  TTF_CloseFont(small);
}

// Text past any edge of 800 x 480 is clipped (AddressSanitizer watches the
// writes): only pixels of the surface change.
TEST_F(GuiTextTest, TextIsClippedAtTheEdges) {
  const UI_RECT rects[] = {{-10, -5, 0, 0}, {790, 200, 0, 0}, {-20000, 10, 0, 0}};
  for (const UI_RECT& r : rects) {
    SCOPED_TRACE(r.x);
    SurfacePtr s = MakeSurface(800, 480, kGrey, 0);
    int width = GuiDirectDrawStringAlign(s.get(), r, sans_, "Hi", kRedText, 0, 0);
    Box b = Changed(s.get());
    if (r.x == -20000) {
      EXPECT_EQ(width, 0);
      EXPECT_EQ(b.changed, 0);
      continue;
    }
    EXPECT_EQ(width, textW_);
    int visibleW = std::min(r.x + textW_, 800) - std::max<int>(r.x, 0);
    int visibleH = std::min(r.y + textH_, 480) - std::max<int>(r.y, 0);
    EXPECT_EQ(b.changed, visibleW * visibleH);
  }
}

// NanumGothic has the Hangul glyphs: two syllables give two different
// pictures. A font without them draws the same empty box for both.
TEST_F(GuiTextTest, HangulFromUtf16) {
  auto draw = [](TTF_Font* font, const char16_t* text) {
    SurfacePtr s = MakeSurface(60, 40, 0xFF000000, 0);
    std::u16string t = text;
    EXPECT_GT(
        GuiDrawUnicodeStringAlign(s.get(), UI_RECT{0, 0, 60, 40}, font, Ucs2(t), UI_COLOR{255, 255, 255, 0}, 0, 0), 0);
    return s;
  };
  auto pixels = [](SDL_Surface* s) {
    std::vector<uint32_t> v;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) v.push_back(PixelAt(s, x, y));
    return v;
  };
  SurfacePtr an = draw(nanum_, u"\uC548");      // 안
  SurfacePtr nyeong = draw(nanum_, u"\uB155");  // 녕
  EXPECT_GT(Changed(an.get(), 0xFF000000).changed, 30);
  EXPECT_GT(Changed(nyeong.get(), 0xFF000000).changed, 30);
  EXPECT_NE(pixels(an.get()), pixels(nyeong.get()));
  SurfacePtr boxA = draw(sans_, u"\uC548");
  SurfacePtr boxB = draw(sans_, u"\uB155");
  EXPECT_EQ(pixels(boxA.get()), pixels(boxB.get())) << "the same missing-glyph box";
  EXPECT_TRUE(guitest::SaveShot(an.get(), "gui_text_hangul.png"));
}

TEST_F(GuiTextTest, OutlineAndBold) {
  GuiDrawSetFontBold(sans_, 1);
  EXPECT_EQ(TTF_GetFontStyle(sans_), TTF_STYLE_BOLD);
  GuiDrawSetFontBold(sans_, 0);
  EXPECT_EQ(TTF_GetFontStyle(sans_), TTF_STYLE_NORMAL);
  GuiDrawSetFontOutline(sans_, 2);
  EXPECT_EQ(TTF_GetFontOutline(sans_), 2);
  EXPECT_GT(GuiGetStringWidth(sans_, "Hi"), textW_) << "the outline widens the text";
  GuiDrawSetFontOutline(sans_, 0);
  EXPECT_EQ(GuiGetStringWidth(sans_, "Hi"), textW_);
  CaptureStdout out;
  GuiDrawSetFontBold(nullptr, 1);
  GuiDrawSetFontOutline(nullptr, 1);
  EXPECT_EQ(out.Take(),
            "[GuiApi] GuiDrawSetFontBold - Null font\n"
            "[GuiApi] GuiDrawSetFontOutline - Null font\n");
}

}  // namespace
