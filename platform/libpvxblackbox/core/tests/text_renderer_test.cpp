// The FreeType renderer on NV21 frames.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "bbmedia/result.h"
#include "bbmedia/text_renderer.h"

using namespace bbmedia;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kW = 160, kH = 64;
constexpr size_t kGuard = 4096;

// A frame with guard bytes on both sides, filled with a coloured picture.
class Canvas {
 public:
  // The picture takes 160 * 64 * 3 / 2 = 15360 bytes, between two guards of 4096 bytes filled with
  // 0xA5.
  Canvas() : buf_(kGuard + size_t(kW) * kH * 3 / 2 + kGuard, 0xA5) {
    memset(frame(), 60, size_t(kW) * kH);
    for (size_t i = 0; i < size_t(kW) * kH / 2; i += 2) {
      vu()[i] = 200;      // V
      vu()[i + 1] = 90;   // U
    }
  }
  uint8_t* frame() { return buf_.data() + kGuard; }
  uint8_t* vu() { return frame() + size_t(kW) * kH; }
  uint8_t Y(int x, int y) { return frame()[size_t(y) * kW + x]; }
  // One V and U pair serves a 2x2 block: pixel (9, 5) reads chroma row 2, V at column 8 and U at
  // column 9.
  uint8_t V(int x, int y) { return vu()[size_t(y / 2) * kW + (x & ~1)]; }
  uint8_t U(int x, int y) { return vu()[size_t(y / 2) * kW + (x & ~1) + 1]; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (buf_[i] != 0xA5 || buf_[buf_.size() - 1 - i] != 0xA5) return false;
    return true;
  }
  // Counts pixels whose luma is no longer the background's 60.
  int ChangedLuma() {
    int n = 0;
    for (int i = 0; i < kW * kH; ++i) n += frame()[i] != 60;
    return n;
  }

 private:
  std::vector<uint8_t> buf_;
};

class TextRendererTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a font.
  void SetUp() override { ASSERT_EQ(r_.Load(kFont), kOk); }
  TextRenderer r_;
};

TEST_F(TextRendererTest, WhiteTextInLumaWithNeutralChroma) {
  Canvas c;
  TextStyle s;
  s.pixel_size = 40;
  EXPECT_GT(r_.Draw(c.frame(), kW, kH, "HH", 4, 4, s), 0);
  EXPECT_TRUE(c.GuardsIntact());
  int full = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Only nearly full white counts; the edges of strokes blend with the background and would
      // fail the chroma checks.
      if (c.Y(x, y) < 230) continue;
      ++full;
      EXPECT_NEAR(c.V(x, y), 128, 10) << x << "," << y;
      EXPECT_NEAR(c.U(x, y), 128, 10) << x << "," << y;
    }
  EXPECT_GT(full, 100);
  // Away from the text the picture is untouched.
  EXPECT_EQ(c.Y(kW - 1, kH - 1), 60);
  EXPECT_EQ(c.V(kW - 2, kH - 2), 200);
}

TEST_F(TextRendererTest, RedTextHasCrAboveCb) {
  Canvas c;
  TextStyle s;
  s.pixel_size = 40;
  // In RGB565 this sets the five red bits and nothing else.
  s.colour = 0xF800;
  r_.Draw(c.frame(), kW, kH, "HH", 4, 4, s);
  // Under the thick strokes the chroma is the text's.
  int seen = 0;
  for (int y = 0; y < kH; y += 2)
    for (int x = 0; x < kW; x += 2) {
      // The background already has V 200 above U 90, so samples still showing its luma or U are
      // left out; they would pass without any text drawn.
      if (c.Y(x, y) == 60 || c.U(x, y) == 90) continue;
      ++seen;
      EXPECT_GT(c.V(x, y), c.U(x, y));
    }
  EXPECT_GT(seen, 10);
}

// Clipped at every edge, nothing written outside the frame.
TEST_F(TextRendererTest, ClipsAtEveryEdge) {
  struct Case {
    const char* name;
    // With 64 bits, 0xFFFFFF00 stays 4294967040, far to the right, instead of turning into -256.
    // The centring case wraps 160 - 800 to 4294966656, and half of that is 2147483328, also off
    // the picture.
    int64_t x, y;
    bool draws;
  } cases[] = {
      {"inside", 10, 10, true},
      {"right edge", kW - 10, 10, true},
      {"beyond the width", kW, 10, false},
      {"far beyond the width", 100000, 10, false},
      {"huge unsigned x", int64_t(0xFFFFFF00u), 10, false},
      {"wrapped unsigned centring", int64_t((uint32_t(kW) - 8u * 100u) / 2u), 10, false},
      {"negative x", -30, 10, true},
      {"int32 min x", INT32_MIN, 10, false},
      {"near the bottom", 10, kH - 12, true},
      {"below the bottom", 10, kH, false},
      {"above the top", 10, -10, true},
      {"far above", 10, -1000, false},
  };
  TextStyle s;
  s.pixel_size = 24;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c;
    // Without the box, changed luma comes from the glyphs alone, so it shows whether text was
    // drawn; the box run below checks only the guards.
    s.box = false;
    r_.Draw(c.frame(), kW, kH, "Kestro 12:34:56 WWW", k.x, k.y, s);
    EXPECT_TRUE(c.GuardsIntact());
    EXPECT_EQ(c.ChangedLuma() > 0, k.draws);
    Canvas b;
    s.box = true;
    r_.Draw(b.frame(), kW, kH, "Kestro 12:34:56 WWW", k.x, k.y, s);
    EXPECT_TRUE(b.GuardsIntact());
  }
}

TEST_F(TextRendererTest, BoxFlagDarkensBehindTheText) {
  Canvas c;
  TextStyle s;
  // Cells of 8 put the blank of "A B" at x 8 to 15, sampled at 12, and end the text at 24, so x 28
  // must still be background.
  s.cell_width = 8;
  s.box = true;
  r_.Draw(c.frame(), kW, kH, "A B", 0, 0, s);
  // The blank cell in the middle is box only.
  EXPECT_EQ(c.Y(8 + 4, 8), 16);
  EXPECT_EQ(c.V(8 + 4, 8), 128);
  EXPECT_EQ(c.Y(3 * 8 + 4, 8), 60);  // behind the text's end
}

TEST_F(TextRendererTest, FixedCellsAdvanceByTheCell) {
  TextStyle s;
  s.cell_width = 8;
  EXPECT_EQ(r_.Measure("0123456789", s), 80);
  s.cell_width = 16;
  EXPECT_EQ(r_.Measure("0123456789", s), 160);
  // Cell width 0 uses the font's own advances, so only a lower bound is checked, not an exact
  // width.
  s.cell_width = 0;
  s.pixel_size = 20;
  EXPECT_GT(r_.Measure("0123456789", s), 60);
}

TEST(TextRendererLoad, MissingFontAndNoFont) {
  TextRenderer r;
  EXPECT_EQ(r.Load("/nonexistent/osd.ttf"), kErrGeneral);
  std::vector<uint8_t> f(64 * 64 * 3 / 2, 0);
  // The failed load leaves the renderer without a font, and that is reported even though the frame
  // is valid.
  EXPECT_EQ(r.Draw(f.data(), 64, 64, "x", 0, 0, TextStyle()), kErrState);
  ASSERT_EQ(r.Load(kFont), kOk);
  EXPECT_EQ(r.Draw(nullptr, 64, 64, "x", 0, 0, TextStyle()), kErrInvalid);
  // The width of 63 is odd, which NV21's shared chroma pairs cannot cover evenly.
  EXPECT_EQ(r.Draw(f.data(), 63, 64, "x", 0, 0, TextStyle()), kErrInvalid);
}

}  // namespace
