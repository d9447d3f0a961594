// The image processor: turns of a marked 1080p picture in every raw layout,
// scaling, crops, the untouched pass and what it refuses.
#include <gtest/gtest.h>

#include "media_fixture.h"

namespace mediat {
namespace {

using camt::Prop;

// The mark has to stay larger than the sampling inset even after scaling: from 1920x1080 to
// 800x480 its 32 pixels shrink to about 13 x 14, and the scaling test samples 2 pixels in.
constexpr int kW = 1920, kH = 1080, kMark = 32;
// Corner markers: top left, top right, bottom right, bottom left.
const Yuv kCorner[4] = {{50, 60, 200}, {100, 200, 60}, {150, 90, 170}, {200, 170, 90}};
// Neutral grey. Its luma is at least 22 away from every corner's (128 against 150), so a sample
// that misses its mark cannot pass within the tolerance of 3.
const Yuv kGround = {128, 128, 128};

Picture Marked(int w = kW, int h = kH) {
  Picture p(w, h, kGround);
  p.Fill(0, 0, kMark, kMark, kCorner[0]);
  p.Fill(w - kMark, 0, kMark, kMark, kCorner[1]);
  p.Fill(w - kMark, h - kMark, kMark, kMark, kCorner[2]);
  p.Fill(0, h - kMark, kMark, kMark, kCorner[3]);
  return p;
}

// The sample near corner c (0 top left, clockwise) of a w x h frame.
Yuv CornerOf(const std::vector<uint8_t>& raw, uint32_t fourcc, int w, int h, int c, int inset) {
  // Corners 1 and 2 are on the right, 2 and 3 at the bottom. For corner 2 of 1920x1080 with an
  // inset of 4 this gives (1915, 1075).
  int x = (c == 1 || c == 2) ? w - 1 - inset : inset;
  int y = (c >= 2) ? h - 1 - inset : inset;
  return RawAt(raw, fourcc, w, h, x, y);
}

// The tolerance leaves room for rounding when pixels are converted or scaled. U and V are checked
// apart, so swapped chroma shows up as well.
void ExpectNear(Yuv got, Yuv want, const std::string& what) {
  EXPECT_NEAR(got.y, want.y, 3) << what << " luma";
  EXPECT_NEAR(got.u, want.u, 3) << what << " U";
  EXPECT_NEAR(got.v, want.v, 3) << what << " V";
}

class ImageppTest : public MediaTest {
 protected:
  // Defaults to the whole 1080p picture as both crop and destination, then lets the caller's
  // properties override. Process and degree have no default here. Output is collected in out_.
  pvx_plugin* Ipp(std::initializer_list<Prop> props) {
    pvx_plugin* p = ToLog("pvximagepp", "ippfmt",
                          {{"enable", 1}, {"imgw", kW}, {"imgh", kH}, {"imgsx", 0}, {"imgsy", 0}, {"imgsw", kW},
                           {"imgsh", kH}, {"dstw", kW}, {"dsth", kH}, {"flip", 0}});
    Set(p, "ippfmt", props);
    return p;
  }
};

struct TurnCase {
  uint32_t fourcc;
  int degree;
};

class ImageppTurnTest : public ImageppTest, public testing::WithParamInterface<TurnCase> {};

// Where each input corner lands: corner c goes to (c + degree / 90) % 4.
TEST_P(ImageppTurnTest, MarkersLandWhereTheTurnTakesThem) {
  const TurnCase& t = GetParam();
  // Process 4 turns without scaling: the destination stays at the default 1920x1080, yet a quarter
  // turn is expected to come out as 1080x1920.
  pvx_plugin* ipp = Ipp({{"process", 4}, {"degree", t.degree}, {"infourcc", FourccName(t.fourcc).c_str()},
                         {"outfourcc", FourccName(t.fourcc).c_str()}});
  Play();
  // The sequence 7 and the timestamp 1234 are arbitrary but not zero, so the checks below show
  // that they were carried over from the input buffer.
  Feed(ipp, ToRaw(Marked(), t.fourcc), t.fourcc, 7, 1234, PVX_BUFFER_KEY);
  Stop();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  bool swap = t.degree == 90 || t.degree == 270;
  int w = swap ? kH : kW, h = swap ? kW : kH;
  // YUYV takes two bytes a pixel, 4147200 in all; the 4:2:0 layouts take one and a half, 3110400.
  ASSERT_EQ(outs[0].bytes.size(), t.fourcc == kYuyv ? size_t(w) * h * 2 : size_t(w) * h * 3 / 2);
  EXPECT_EQ(outs[0].fourcc, t.fourcc);
  EXPECT_EQ(outs[0].sequence, 7u);
  EXPECT_EQ(outs[0].timestamp, 1234u);
  for (int c = 0; c < 4; ++c) {
    // At 90 degrees the top left (0) goes to the top right (1) and the bottom left (3) to (3 + 1)
    // % 4 = 0, the top left: the turn is clockwise.
    int to = (c + t.degree / 90) % 4;
    ExpectNear(CornerOf(outs[0].bytes, t.fourcc, w, h, to, 4), kCorner[c],
               "corner " + std::to_string(c) + " at " + std::to_string(to));
  }
  ExpectNear(RawAt(outs[0].bytes, t.fourcc, w, h, w / 2, h / 2), kGround, "middle");
}

// Four layouts by three turns, twelve cases. A turn of 0 is left to the crop and flip tests.
std::vector<TurnCase> TurnCases() {
  std::vector<TurnCase> cases;
  for (uint32_t f : {kNv21, kNv12, kI420, kYuyv})
    for (int d : {90, 180, 270}) cases.push_back({f, d});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageppTurnTest, testing::ValuesIn(TurnCases()),
                         [](const testing::TestParamInfo<TurnCase>& i) {
                           // Gives names such as NV21_90. GoogleTest wants them unique and made of
                           // letters, digits and underscores only.
                           return FourccName(i.param.fourcc) + "_" + std::to_string(i.param.degree);
                         });

TEST_F(ImageppTest, ScalesAndTurnsToTheDestinationSize) {
  struct Case {
    int process, degree, dstw, dsth;
    int out_w, out_h;
    int top_left_from;  // the input corner that shows at the top left
  } cases[] = {
      {1, 0, 800, 480, 800, 480, 0},
      {5, 90, 480, 800, 480, 800, 3},
      {5, 270, 480, 800, 480, 800, 1},
  };
  // Process 1 scales, process 5 scales and turns, and dstw x dsth is the size after the turn. The
  // corner at the top left is the one with (c + degree / 90) % 4 == 0: 3 for 90 degrees, 1 for
  // 270.
  for (const Case& c : cases) {
    SCOPED_TRACE("process " + std::to_string(c.process) + " degree " + std::to_string(c.degree));
    NewPipe();
    // out_ keeps the outputs of earlier rounds across NewPipe(), so each round expects one more
    // than before and looks at the last.
    size_t before = out_.Outs().size();
    pvx_plugin* ipp = Ipp({{"process", c.process}, {"degree", c.degree}, {"dstw", c.dstw}, {"dsth", c.dsth},
                           {"infourcc", "NV21"}, {"outfourcc", "NV12"}});
    Play();
    Feed(ipp, ToRaw(Marked(), kNv21), kNv21);
    Stop();
    std::vector<Out> outs = out_.Outs();
    ASSERT_EQ(outs.size(), before + 1);
    const Out& o = outs.back();
    ASSERT_EQ(o.bytes.size(), size_t(c.out_w) * c.out_h * 3 / 2);
    // The input is NV21, so this also covers the change of layout: the two differ in the order of
    // U and V, which the corner check would catch.
    EXPECT_EQ(o.fourcc, kNv12);
    ExpectNear(CornerOf(o.bytes, kNv12, c.out_w, c.out_h, 0, 2), kCorner[c.top_left_from], "top left");
  }
}

TEST_F(ImageppTest, ProcessZeroPassesTheVeryBuffer) {
  pvx_plugin* ipp = Ipp({{"process", 0}, {"infourcc", "NV21"}, {"outfourcc", "NV21"}});
  Play();
  std::vector<uint8_t> raw = ToRaw(Marked(64, 32), kNv21);  // any size: nothing is read
  // The fed pointer is kept only to compare identity: equal bytes alone would also be true of a
  // copy.
  pvx_buffer* fed = Feed(ipp, raw, kNv21, 3);
  Stop();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].buffer, fed);
  EXPECT_EQ(outs[0].bytes, raw);
}

TEST_F(ImageppTest, TakesTheCropWhereItSays) {
  // A mark at (960, 540) and the crop of the bottom right quarter: the mark
  // shows at the crop's top left, the picture's corner at its bottom right.
  Picture p = Marked();
  p.Fill(960, 540, 16, 16, {30, 220, 40});
  pvx_plugin* ipp = Ipp({{"process", 4}, {"degree", 0}, {"imgsx", 960}, {"imgsy", 540}, {"imgsw", 960},
                         {"imgsh", 540}, {"infourcc", "I420"}, {"outfourcc", "I420"}});
  Play();
  Feed(ipp, ToRaw(p, kI420), kI420);
  Stop();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  ASSERT_EQ(outs[0].bytes.size(), size_t(960) * 540 * 3 / 2);
  // Output (4, 4) is input (964, 544), inside the 16 pixel mark that starts at (960, 540). A crop
  // off by more than a few pixels to the left or above would sample the grey ground.
  ExpectNear(RawAt(outs[0].bytes, kI420, 960, 540, 4, 4), {30, 220, 40}, "crop origin");
  ExpectNear(CornerOf(outs[0].bytes, kI420, 960, 540, 2, 4), kCorner[2], "bottom right");
}

TEST_F(ImageppTest, CutsBackACropPastThePicture) {
  // The crop would reach to x = 2200 and y = 1400. It is cut to 1920 - 1800 = 120 by 1080 - 1000 =
  // 80 instead of being refused or moved.
  pvx_plugin* ipp = Ipp({{"process", 4}, {"degree", 90}, {"imgsx", 1800}, {"imgsy", 1000}, {"imgsw", 400},
                         {"imgsh", 400}, {"infourcc", "NV21"}, {"outfourcc", "NV21"}});
  Play();
  Feed(ipp, ToRaw(Marked(), kNv21), kNv21);
  Stop();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  // 120 x 80 turned: 80 x 120, the bottom right corner now at the bottom left.
  ASSERT_EQ(outs[0].bytes.size(), size_t(80) * 120 * 3 / 2);
  // Corner 2 goes to (2 + 1) % 4 = 3 with the quarter turn.
  ExpectNear(CornerOf(outs[0].bytes, kNv21, 80, 120, 3, 2), kCorner[2], "corner");
}

TEST_F(ImageppTest, FlipMirrorsLeftToRight) {
  pvx_plugin* ipp = Ipp({{"process", 4}, {"degree", 0}, {"flip", 1}, {"infourcc", "NV21"}, {"outfourcc", "NV21"}});
  Play();
  Feed(ipp, ToRaw(Marked(), kNv21), kNv21);
  Stop();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  // A mirror swaps corner 0 with 1 and 2 with 3. Checking one of each pair tells it from a half
  // turn, which would bring corner 2 to the top left and corner 0 to the bottom right.
  ExpectNear(CornerOf(outs[0].bytes, kNv21, kW, kH, 1, 4), kCorner[0], "top left now at the right");
  ExpectNear(CornerOf(outs[0].bytes, kNv21, kW, kH, 3, 4), kCorner[2], "bottom right now at the left");
}

TEST_F(ImageppTest, RefusesAtStart) {
  struct Case {
    const char* what;
    std::vector<Prop> props;
  } cases[] = {
      {"odd destination", {{"process", 1}, {"dstw", 801}, {"dsth", 480}}},
      {"zero destination", {{"process", 1}, {"dstw", 0}, {"dsth", 480}}},
      {"coded input", {{"process", 4}, {"infourcc", "H264"}, {"outfourcc", "NV21"}}},
      {"Bayer input", {{"process", 4}, {"infourcc", "BG12"}, {"outfourcc", "NV21"}}},
      {"degree", {{"process", 4}, {"degree", 45}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectStartRefused(PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_BAD_FORMAT), [&] {
      // A valid setup comes first and the case's properties are laid over it, so each start is
      // refused for the fault named in the case.
      pvx_plugin* ipp = Ipp({{"infourcc", "NV21"}, {"outfourcc", "NV21"}, {"degree", 0}});
      SetProps(ipp, "ippfmt", c.props);
    });
  }
}

TEST_F(ImageppTest, AFrameOfAnotherSizeIsDroppedWithOneError) {
  pvx_plugin* ipp = Ipp({{"process", 4}, {"degree", 90}, {"infourcc", "NV21"}, {"outfourcc", "NV21"}});
  Play();
  std::vector<uint8_t> good = ToRaw(Marked(), kNv21);
  // Half a frame, 1555200 of 3110400 bytes. It is fed twice to show that the error is not
  // repeated, and the whole frame after it must still come through, as sequence 3.
  std::vector<uint8_t> short_frame(good.begin(), good.begin() + long(good.size() / 2));
  Feed(ipp, short_frame, kNv21, 1);
  Feed(ipp, short_frame, kNv21, 2);
  Feed(ipp, good, kNv21, 3);
  StopAndDrain();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].sequence, 3u);
  EXPECT_EQ(Count(PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_BAD_FRAME)), 1);
}

}  // namespace
}  // namespace mediat
