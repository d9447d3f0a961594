// The overlay font functions on NV21 frames, with the board's font.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../libpvxblackbox/core/tests/test_support.h"
#include "board/board.h"
#include "libjnxfont.h"

namespace {

constexpr int kW = 320, kH = 96;

class JnxFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BoardSetRootForTest(root_.path());
    std::string dir = root_.path();
    // mkdir makes one level at a time, so parents come first.
    for (const char* d : {"/mnt", "/mnt/blackbox", "/mnt/blackbox/res", "/mnt/blackbox/res/rova_no_lcd_e",
                          "/mnt/blackbox/res/rova_no_lcd_e/font"}) {
      dir = root_.path() + d;
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    Clear();
  }
  // Black in NV21: brightness 16, and 128 for both colour parts. The colour plane is half the size
  // of the brightness plane, 46080 bytes in all.
  void Clear() {
    frame_.assign(size_t(kW) * kH * 3 / 2, 0);
    memset(frame_.data(), 16, size_t(kW) * kH);
    memset(frame_.data() + size_t(kW) * kH, 128, size_t(kW) * kH / 2);
  }
  // Not part of SetUp, so that a test can run without a font.
  void InstallFont() {
    ASSERT_EQ(symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", BoardPath(kAppFontPath).c_str()), 0);
  }
  // Leftmost and rightmost columns with drawn pixels, -1 when none.
  std::pair<int, int> Extent() {
    // Counts only brightness above 100, well over the background of 16, so faint edge pixels are
    // ignored.
    int lo = -1, hi = -1;
    for (int x = 0; x < kW; ++x)
      for (int y = 0; y < kH; ++y)
        if (frame_[size_t(y) * kW + x] > 100) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
    return {lo, hi};
  }
  AppFontPosition Pos(int32_t x, int32_t y, int32_t flags = 0) { return {x, y, 0xffff, flags, kW, kH}; }

  bbtest::TempDir root_;
  std::vector<uint8_t> frame_;
};

TEST_F(JnxFontTest, DrawsInEightPixelCells_DoubleAndRatioTwiceAsWide) {
  InstallFont();
  AppFontPosition p = Pos(10, 4);
  ASSERT_EQ(AppFontDraw_YUV(frame_.data(), "0123456789", &p), 0);
  auto one = Extent();
  ASSERT_GE(one.first, 10);
  // Ten characters of 8 pixels span 80 columns. The lower bound shows that the cells are really
  // filled, not just that nothing runs over.
  EXPECT_LE(one.second, 10 + 80);
  EXPECT_GT(one.second, 10 + 60);
  Clear();
  ASSERT_EQ(AppFontDraw_YUV_Double(frame_.data(), "0123456789", &p), 0);
  auto two = Extent();
  EXPECT_LE(two.second, 10 + 160);
  EXPECT_GT(two.second, 10 + 130);
  // Kept whole, since ratio 2 must match _Double in every byte and not only in width.
  std::vector<uint8_t> doubled = frame_;
  Clear();
  ASSERT_EQ(AppFontDraw_YUV_Ratio(frame_.data(), "0123456789", &p, 2), 0);
  EXPECT_EQ(frame_, doubled);
}

// The roadrec centring (w - 8 * length) / 2 in unsigned arithmetic wraps for
// a line wider than the frame: such an x is drawn from 0.
TEST_F(JnxFontTest, WrappedXDrawsFromTheLeft) {
  InstallFont();
  std::string line(60, 'W');
  // 320 - 480 wraps to 4294967136, and half of that is 2147483568: still a positive int32_t, but
  // far beyond the frame.
  uint32_t wrapped = (uint32_t(kW) - 8u * uint32_t(line.size())) / 2u;
  AppFontPosition p = Pos(int32_t(wrapped), 4);
  ASSERT_EQ(AppFontDraw_YUV(frame_.data(), line.c_str(), &p), 0);
  auto e = Extent();
  EXPECT_GE(e.first, 0);
  EXPECT_LT(e.first, 4);
  EXPECT_GE(e.second, kW - 8);  // up to the right edge, clipped there
  // One value left of the frame, the first column past it, and the largest possible.
  for (int32_t x : {int32_t(-100), int32_t(kW), INT32_MAX}) {
    Clear();
    AppFontPosition q = Pos(x, 4);
    ASSERT_EQ(AppFontDraw_YUV(frame_.data(), "ABC", &q), 0);
    EXPECT_LT(Extent().first, 4) << x;
  }
}

TEST_F(JnxFontTest, BoxFlagAndBottomClip) {
  InstallFont();
  // A mid grey, so that the dark box stands out from what was not drawn on.
  memset(frame_.data(), 120, size_t(kW) * kH);
  AppFontPosition p = Pos(0, kH - 6, kAppFontBox);
  ASSERT_EQ(AppFontDraw_YUV(frame_.data(), "A B", &p), 0);
  // Column 12 is the middle of the second cell, the blank, so only the box can have darkened it.
  // The text starts at row 90, so row 88 must keep its 120.
  EXPECT_EQ(frame_[size_t(kH - 2) * kW + 12], 16);  // box under the blank
  EXPECT_EQ(frame_[size_t(kH - 8) * kW + 12], 120);
}

TEST_F(JnxFontTest, MissingFontAndBadArguments) {
  AppFontPosition p = Pos(0, 0);
  std::vector<uint8_t> before = frame_;
  EXPECT_EQ(AppFontDraw_YUV(frame_.data(), "x", &p), -1);
  EXPECT_EQ(frame_, before);
  // The arguments are checked before the font, so these give -2 although no font is installed.
  EXPECT_EQ(AppFontDraw_YUV(nullptr, "x", &p), -2);
  EXPECT_EQ(AppFontDraw_YUV(frame_.data(), nullptr, &p), -2);
  EXPECT_EQ(AppFontDraw_YUV(frame_.data(), "x", nullptr), -2);
  EXPECT_EQ(AppFontDraw_YUV_Ratio(frame_.data(), "x", &p, 0), -2);
  AppFontPosition odd = {0, 0, 0xffff, 0, kW - 1, kH};
  EXPECT_EQ(AppFontDraw_YUV(frame_.data(), "x", &odd), -2);
}

}  // namespace
