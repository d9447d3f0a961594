// The display sink: pictures in the simulated display's video layers, their
// windows and order, and the panel shot of two sinks.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "board/board.h"
#include "board/board_display.h"
#include "board/host_file.h"
#include "media_fixture.h"
#include "sim/board.h"

namespace mediat {
namespace {

using camt::Prop;

// Colours are Y, U, V in limited range: for 81, 90, 240 the red channel comes to about 1.164 * (81
// - 16) + 1.596 * (240 - 128) = 254, which is why the checks below can ask for more than 200.
constexpr Yuv kRed = {81, 90, 240};
constexpr Yuv kBlue = {41, 240, 110};

int Red(uint32_t px) { return int((px >> 16) & 0xff); }
int Blue(uint32_t px) { return int(px & 0xff); }

// Fails on empty data, a bad header or a bad body. The output is sized from the header, so px
// holds w * h pixels only once the header was read; the decompressor is freed on either path.
bool DecodeJpeg(const std::string& data, int* w, int* h, std::vector<uint32_t>* px) {
  tjhandle tj = tjInitDecompress();
  int sub = 0, cs = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  bool ok = !data.empty() && tjDecompressHeader3(tj, p, data.size(), w, h, &sub, &cs) == 0;
  if (ok) {
    px->resize(size_t(*w) * size_t(*h));
    // BGRX puts blue in the first byte of each pixel, so on a little-endian host the uint32_t
    // reads as 0x..RRGGBB, the layout Red() and Blue() take apart. The pitch is in bytes, hence w
    // * 4.
    ok = tjDecompress2(tj, p, data.size(), reinterpret_cast<unsigned char*>(px->data()), *w, *w * 4, *h, TJPF_BGRX,
                       0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

class DisplayTest : public MediaTest {
 protected:
  // Starts from a working 320x240 NV21 setup and applies the test's own properties last, so that
  // they win over the defaults; the enable of 0 and the bad formats below rely on that order.
  pvx_plugin* Sink(const char* name, std::vector<Prop> props) {
    pvx_plugin* d = Add("pvxdispsink", name);
    SetProps(d, "dispfmt",
             {{"device", "/dev/fb0"}, {"enable", 1}, {"imgw", 320}, {"imgh", 240}, {"infourcc", "NV21"},
              {"flip", 0}, {"rotation", 0}});
    pvx_structure* s = pvx_structure_new("dispfmt");
    uint8_t no = 0;
    pvx_structure_putvar1(PVX_TYPE_FLAG, s, "sync", 1, &no);
    pvx_plugin_setformat(d, s);
    pvx_object_delete(s);
    SetProps(d, "dispfmt", props);
    return d;
  }
  // Sets the window as one rectangle, the other way to the dispx, dispy, dispw and disph numbers.
  // The type tag and the size have to agree with pvx_rect.
  void SetRect(pvx_plugin* d, pvx_rect r) {
    pvx_structure* s = pvx_structure_new("dispfmt");
    pvx_structure_putvar1(PVX_TYPE_RECT, s, "disprect", sizeof r, &r);
    pvx_plugin_setformat(d, s);
    pvx_object_delete(s);
  }
};

TEST_F(DisplayTest, TwoSinksShowInTheirWindowsWithTheHigherOrderOnTop) {
  // A simulated board of its own root (the cache was loaded already).
  sim::TempRoot panel;
  sim::BoardOptions o;
  // This board, the code under test (through BoardSetRootForTest) and the reads below must share
  // one root, or the layers looked at would not be the ones drawn to.
  o.root = panel.path();
  sim::Board board(o);
  ASSERT_TRUE(board.ok()) << board.error();
  BoardSetRootForTest(panel.path());
  pvx_plugin* low = Sink("disp_00", {{"channel", 0}, {"dispzorder", 1}});
  SetRect(low, {0, 0, 480, 320});
  // The second one is placed by the four numbers, names a camera as its
  // device (ignored) and records a rotation it does not apply.
  pvx_plugin* high = Sink("disp_01", {{"channel", 1}, {"dispzorder", 3}, {"dispx", 320}, {"dispy", 160},
                                      {"dispw", 480}, {"disph", 320}, {"rotation", 90}, {"device", "/dev/video1"},
                                      {"verbose", 1}});
  Play();
  Feed(low, ToRaw(Picture(320, 240, kRed), kNv21), kNv21);
  Feed(high, ToRaw(Picture(320, 240, kBlue), kNv21), kNv21);
  Stop();
  EXPECT_EQ(Errors(PVX_CAT_DISPLAY), 0);

  // Channel n is expected in layer n + 1, so channels 0 and 1 are read back from layers 1 and 2.
  struct Want {
    int layer;
    pvx_rect win;
    int zorder, rotation;
    bool red;
  } wants[] = {{1, {0, 0, 480, 320}, 1, 0, true}, {2, {320, 160, 480, 320}, 3, 90, false}};
  for (const Want& w : wants) {
    SCOPED_TRACE("layer " + std::to_string(w.layer));
    BoardLayer layer;
    ASSERT_EQ(BoardReadLayer(panel.path(), w.layer, &layer), 1);
    const BoardLayerHeader& h = layer.header;
    EXPECT_EQ(h.width, 320u);
    EXPECT_EQ(h.height, 240u);
    EXPECT_EQ(h.win_x, w.win.x);
    EXPECT_EQ(h.win_y, w.win.y);
    EXPECT_EQ(h.win_w, w.win.w);
    EXPECT_EQ(h.win_h, w.win.h);
    EXPECT_EQ(h.zorder, w.zorder);
    EXPECT_EQ(h.enable, 1u);
    // The rotation is only recorded: the header says 90 while width and height stay 320 x 240.
    EXPECT_EQ(h.rotation, uint32_t(w.rotation));
    EXPECT_EQ(h.frames, 1u);
    // Index 120 * 320 + 160 = 38560 is the middle of the picture. The layer holds the picture in
    // its own size, not scaled to the 480x320 window, and one pixel is enough for a plain colour.
    uint32_t px = layer.pixels[size_t(120) * 320 + 160];
    EXPECT_GT(w.red ? Red(px) : Blue(px), 200) << std::hex << px;
    EXPECT_LT(w.red ? Blue(px) : Red(px), 60) << std::hex << px;
  }

  std::string file = panel.path() + "/shot.jpg";
  sim::Reply r = board.Execute("display shot " + file);
  ASSERT_TRUE(r.ok) << r.error;
  std::string jpeg;
  ASSERT_EQ(HostReadWhole(file, &jpeg), 1);
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h, &shot));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 480);
  // The low window covers x 0 to 479 and y 0 to 319, the high one x 320 to 799 and y 160 to 479.
  // They share x 320 to 479 and y 160 to 319, where (400, 250) lies; (700, 50) is in neither. The
  // limits are loose because JPEG is lossy.
  auto at = [&](int x, int y) { return shot[size_t(y) * w + x]; };
  EXPECT_GT(Red(at(100, 100)), 200) << "the low window alone";
  EXPECT_GT(Blue(at(700, 400)), 200) << "the high window alone";
  EXPECT_GT(Blue(at(400, 250)), 200) << "where they overlap: the higher order";
  EXPECT_LT(Red(at(400, 250)), 60);
  EXPECT_LT(Red(at(700, 50)) + Blue(at(700, 50)), 40) << "outside both: black";
}

TEST_F(DisplayTest, FlipMirrorsAndEnableZeroHides) {
  pvx_plugin* d = Sink("disp_00", {{"channel", 4}, {"flip", 1}, {"enable", 0}});
  Picture p(320, 240, kBlue);
  // The bar covers x 0 to 39, so mirrored in 320 columns it covers 280 to 319: x = 310 must turn
  // red and x = 10 blue. The pixels are checked although the layer is disabled, since a hidden
  // layer still receives its picture.
  p.Fill(0, 0, 40, 240, kRed);  // red at the left
  Play();
  Feed(d, ToRaw(p, kNv21), kNv21);
  Stop();
  BoardLayer layer;
  ASSERT_EQ(BoardReadLayer(root_.path(), 5, &layer), 1);
  EXPECT_EQ(layer.header.enable, 0u);
  EXPECT_GT(Red(layer.pixels[size_t(100) * 320 + 310]), 200) << "red now at the right";
  EXPECT_GT(Blue(layer.pixels[size_t(100) * 320 + 10]), 200);
}

TEST_F(DisplayTest, AFrameOfAnotherSizeIsDroppedWithOneError) {
  pvx_plugin* d = Sink("disp_00", {{"channel", 0}});
  Play();
  std::vector<uint8_t> good = ToRaw(Picture(320, 240, kRed), kNv21);
  // A whole NV21 frame here is 320 * 240 * 3 / 2 = 115200 bytes. Two frames of 1000 bytes must
  // give one error between them, not one each.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 1000);
  Feed(d, cut, kNv21);
  Feed(d, cut, kNv21);
  StopAndDrain();
  EXPECT_EQ(Count(PVX_ERROR(PVX_CAT_DISPLAY, PVX_DISPLAY_BAD_FRAME)), 1);
  BoardLayer layer;
  // The layer can be read even though no frame was accepted; its frame count stays at 0.
  ASSERT_EQ(BoardReadLayer(root_.path(), 1, &layer), 1);
  EXPECT_EQ(layer.header.frames, 0u);
}

TEST_F(DisplayTest, RefusesAtStart) {
  // Each case spoils one property of the setup in Sink(). The odd width fails because NV21 keeps
  // one chroma pair for two columns.
  struct Case {
    const char* what;
    std::vector<Prop> props;
  } cases[] = {
      {"no layer for the channel", {{"channel", 15}}},
      {"negative channel", {{"channel", -1}}},
      {"coded input", {{"infourcc", "H264"}}},
      {"odd size", {{"imgw", 321}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectStartRefused(PVX_ERROR(PVX_CAT_DISPLAY, PVX_DISPLAY_BAD_FORMAT), [&] {
      Sink("disp_00", c.props);
    });
  }
}

}  // namespace
}  // namespace mediat
