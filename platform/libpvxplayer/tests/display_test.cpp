// The display side: layouts, zoom, capture and stills in video layer 0, and
// the panel shot of the simulator. Recordings: two channels, camera 1 dark.
extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "bbmedia/synth_camera.h"
#include "board/board.h"
#include "board/board_display.h"
#include "board/board_file.h"
#include "player_fixture.h"
#include "sim/board.h"

namespace pvxtest {
namespace {

// Size of the layer the tests lay out in; every record's coordinates count in these pixels, before
// the layer is turned and scaled to the panel.
constexpr int kW = 480, kH = 320;

// A copy of a decoded 4:2:0 picture.
struct Yuv {
  // The planes are packed: the row length of plane 0 is width, that of planes 1 and 2 is (width +
  // 1) / 2, with no padding. Reference() relies on this for its offsets.
  int width = 0, height = 0;
  std::vector<uint8_t> plane[3];
  int64_t code = -1;
};

// Builds a record in layer coordinates. Where two tracks overlap, the one with the larger top is
// seen.
PVXPLAYER_DISPLAY Place(int track, int x, int y, int w, int h, int top, int enable = 1) {
  PVXPLAYER_DISPLAY d = {};
  d.screenWidth = kW;
  d.screenHeight = kH;
  d.x = x;
  d.y = y;
  d.width = w;
  d.height = h;
  d.top = top;
  d.enable = enable;
  d.rotation = 270;
  d.track = track;
  return d;
}
PVXPLAYER_DISPLAY Full(int track, int top, int enable = 1) { return Place(track, 0, 0, kW, kH, top, enable); }
// The top right quarter of the layer: x from 240 to 479, y from 0 to 159.
PVXPLAYER_DISPLAY Small(int track, int top) { return Place(track, 240, 0, 240, 160, top); }
PVXPLAYER_DISPLAY Off(int track) { return Place(track, 0, 0, 0, 0, 0, 0); }  // a track listed as "—"

// Mean of (R + G + B) / 3 over a rectangle of XRGB pixels.
double Mean(const std::vector<uint32_t>& px, int stride, int x0, int y0, int w, int h) {
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      // Takes red, green and blue by shifts; the unused top byte does not count.
      uint32_t v = px[size_t(y) * size_t(stride) + size_t(x)];
      sum += ((v >> 16 & 255) + (v >> 8 & 255) + (v & 255)) / 3.0;
    }
  return sum / (double(w) * h);
}

// Mean absolute difference of the colour bytes.
double MeanDiff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Layers of different sizes, or empty ones, give a huge difference, so a limit check fails
  // instead of the loop reading past the shorter one.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 24; s += 8) sum += std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255));
  return sum / (double(a.size()) * 3);
}

// The test's own conversion: the window of a picture scaled to w x h.
std::vector<uint32_t> Reference(const Yuv& pic, int cx, int cy, int cw, int ch, int w, int h) {
  // BGR0 in memory is XRGB when read as a little-endian uint32_t, the form the layer's pixels
  // have.
  SwsContext* ctx = sws_getContext(cw, ch, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr);
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // BT.601 on both sides, from limited-range video (0) to full-range RGB (1). Brightness 0 and the
  // two values of 1 << 16, which is 1.0 in fixed point, leave the picture's levels alone.
  sws_setColorspaceDetails(ctx, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
  int cwid = (pic.width + 1) / 2;
  // The window is cut out by moving the plane pointers. For (10, 20) in a 640 wide picture luma
  // starts at 20 * 640 + 10 = 12810 and chroma at 10 * 320 + 5 = 3205. cx and cy must be even, or
  // chroma shifts against luma.
  const uint8_t* src[4] = {pic.plane[0].data() + cy * pic.width + cx,
                           pic.plane[1].data() + (cy / 2) * cwid + cx / 2,
                           pic.plane[2].data() + (cy / 2) * cwid + cx / 2, nullptr};
  // Strides stay those of the whole picture, although only cw pixels of a row are read.
  int strides[4] = {pic.width, cwid, cwid, 0};
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data())};
  int dst_strides[4] = {w * 4};
  sws_scale(ctx, src, strides, 0, ch, dst, dst_strides);
  sws_freeContext(ctx);
  return out;
}

// A file that cannot be opened gives an empty vector, which DecodeJpeg() then reports as no JPEG.
std::vector<uint8_t> ReadBytes(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A JPEG decoded to XRGB (and its luma): false when it is none.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int* w, int* h, std::vector<uint32_t>* px,
                std::vector<uint8_t>* luma = nullptr) {
  tjhandle tj = tjInitDecompress();
  int sub = 0, cs = 0;
  // The header gives the size that both output buffers are made from, so it has to be read before
  // either decode.
  bool ok = !jpeg.empty() && tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), w, h, &sub, &cs) == 0;
  if (ok) {
    px->resize(size_t(*w) * size_t(*h));
    ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), reinterpret_cast<unsigned char*>(px->data()), *w, *w * 4, *h,
                       TJPF_BGRX, 0) == 0;
  }
  if (ok && luma) {
    luma->resize(size_t(*w) * size_t(*h));
    // A second decode to grey gives the JPEG's own luma, with no detour through RGB that would
    // round the values ReadBlockCode() looks at.
    ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), luma->data(), *w, *w, *h, TJPF_GRAY, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint32_t>& px, int w, int h) {
  tjhandle tj = tjInitCompress();
  // With a null buffer TurboJPEG allocates the output itself, so the bytes are copied out before
  // tjFree() gives it back.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, reinterpret_cast<const unsigned char*>(px.data()), w, w * 4, h, TJPF_BGRX, &out, &size,
              TJSAMP_420, 90, 0);
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

void WriteBytes(const std::string& host, const std::vector<uint8_t>& bytes) {
  std::ofstream out(host, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Where pictures of the tests are kept for a person to look at
// (PVXPLAYER_DISPLAY_SAVE=folder).
void Save(const std::string& name, const std::vector<uint8_t>& jpeg) {
  const char* dir = getenv("PVXPLAYER_DISPLAY_SAVE");
  if (dir && *dir) WriteBytes(std::string(dir) + "/" + name, jpeg);
}

// Adds to the player fixture a frame hook that keeps a copy of each track's last decoded picture.
// A test plays to the end, reads layer 0 back and compares it with its own scaling of that
// picture. The hook and the test share last_ under pic_mu_.
class DisplayTest : public PlayerTest {
 protected:
  // Two channels of 640x360, camera 1 dark, made by recsynth.
  std::string DarkRecording(int seconds = 2, const std::string& root = "") {
    // An empty root means the fixture's own folder; the panel test passes the root of its
    // simulated board instead.
    std::string r = root.empty() ? root_.path() : root;
    // The scene has to be on disk before recsynth runs. The temporary stream closes at the end of
    // this statement, so the text is flushed by then.
    std::ofstream(r + "/sim/camera1.scene") << "dark\n";
    std::vector<std::string> files = Recsynth({"--channels", "2", "--size", "640x360", "--seconds",
                                               std::to_string(seconds), "--out", "/mnt/mmc/Normal", "--fast"},
                                              root);
    // An empty string stands for any outcome but exactly one file; callers check for it.
    return files.size() == 1 ? files[0] : "";
  }

  PVXPLAYER_HANDLE Player(bool unpaced = true) {
    PVXPLAYER_HANDLE h = NewPlayer(unpaced);
    if (!h) return h;
    // The last picture of each track, besides the log.
    pvxplayer_test::SetFrameHook(h, [this](int track, int64_t index, const pvxplayer_test::Picture& p) {
      // Frames still go to the log, so waits and counts on log_ work with this hook in place.
      log_.OnFrame(track, index, p);
      Yuv copy;
      copy.width = p.width;
      copy.height = p.height;
      // Chroma sizes round up, so an odd width keeps its last column: 641 pixels of luma have 321
      // of chroma.
      int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
      for (int k = 0; k < 3; ++k) {
        int w = k ? cw : p.width, hh = k ? ch : p.height;
        copy.plane[k].resize(size_t(w) * size_t(hh));
        // Copied row by row, because the decoder's stride may be wider than the picture while the
        // copy is packed.
        for (int y = 0; y < hh; ++y) memcpy(&copy.plane[k][size_t(y) * size_t(w)], p.plane[k] + y * p.stride[k], size_t(w));
      }
      copy.code = bbmedia::ReadBlockCode(p.plane[0], p.stride[0], p.width, p.height);
      // The lock covers just the move into last_; the slow copying above is done without it, so
      // Last() hardly waits.
      std::lock_guard<std::mutex> lk(pic_mu_);
      last_[track] = std::move(copy);
    });
    return h;
  }

  // Plays the recording to its end in layout 0.
  void PlayToEnd(const std::string& path) {
    // A failed ASSERT in a helper leaves the helper, not the test that called it.
    ASSERT_NE(Player(), nullptr);
    ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
    // Layout 0: track 0 fills the layer and track 1 lies over its top right quarter. All four
    // tracks are listed so that none is left to a default.
    SetLayout({Full(0, 1), Small(1, 2), Off(2), Off(3)});
    ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
    ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  }

  void SetLayout(const std::vector<PVXPLAYER_DISPLAY>& records) {
    for (const PVXPLAYER_DISPLAY& d : records) EXPECT_EQ(PVXPLAYER_SetDisplay(player_, &d), PVXPLAYER_OK);
  }

  std::vector<uint32_t> Layer(BoardLayerHeader* header = nullptr) {
    BoardLayer layer;
    EXPECT_EQ(BoardReadLayer("", 0, &layer), 1);
    if (header) *header = layer.header;
    return layer.pixels;
  }

  // Returns a copy made under the lock, so a later frame cannot change the picture during a
  // comparison.
  Yuv Last(int track) {
    std::lock_guard<std::mutex> lk(pic_mu_);
    return last_[track];
  }

  std::mutex pic_mu_;
  Yuv last_[PVXPLAYER_MAX_TRACK];
};

// Tells the tracks apart by brightness: camera 1 is dark and camera 0 is not, so the mean of a
// region shows which track covers it, or that none does.
TEST_F(DisplayTest, LayoutRecordsPlaceTheTracks) {
  std::string path = DarkRecording();
  ASSERT_FALSE(path.empty());
  PlayToEnd(path);
  BoardLayerHeader header;
  std::vector<uint32_t> layer = Layer(&header);
  EXPECT_EQ(header.width, 480u);
  EXPECT_EQ(header.height, 320u);
  EXPECT_EQ(header.enable, 1u);
  // The window is the whole 800x480 panel, while the layer keeps its own 480x320 pixels.
  EXPECT_EQ(header.win_w, 800);
  EXPECT_EQ(header.win_h, 480);
  EXPECT_EQ(header.rotation, 270u);
  std::vector<uint8_t> shot = EncodeJpeg(layer, kW, kH);
  Save("layout0.jpg", shot);

  // What a region should show: no track, dark track 1 or light track 0.
  enum Look { kBlack, kDark, kLight };
  struct Case {
    const char* name;
    std::vector<PVXPLAYER_DISPLAY> records;
    Look small, rest;  // {240, 0, 240, 160} and {0, 160, 480, 160}
  };
  // Every case sets all four tracks, so nothing of the case before it stays on the screen. In
  // "past the screen" the rectangle spans x 240 to 719 and y -100 to 319; clipped, it covers the
  // right half of the layer and leaves the left half black.
  const Case cases[] = {
      {"layout 0", {Full(0, 1), Small(1, 2), Off(2), Off(3)}, kDark, kLight},
      {"layout 1", {Small(0, 2), Full(1, 1), Off(2), Off(3)}, kLight, kDark},
      {"equal, track 0 higher", {Full(0, 2), Full(1, 1), Off(2), Off(3)}, kLight, kLight},
      {"equal, track 1 higher", {Full(0, 1), Full(1, 2), Off(2), Off(3)}, kDark, kDark},
      {"enable 0", {Full(0, 1, 0), Place(1, 240, 0, 240, 160, 2, 0), Off(2), Off(3)}, kBlack, kBlack},
      {"track 3 of two", {Off(0), Off(1), Off(2), Full(3, 4)}, kBlack, kBlack},
      {"past the screen", {Place(0, 240, -100, 480, 420, 1), Off(1), Off(2), Off(3)}, kLight, kBlack},
      {"width 0", {Place(0, 0, 0, 0, 320, 1), Place(1, 0, 0, 480, -5, 2), Off(2), Off(3)}, kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLayout(c.records);
    layer = Layer();
    ASSERT_EQ(layer.size(), size_t(kW * kH));
    double small = Mean(layer, kW, 240, 0, 240, 160);
    // Black beside light occurs in "past the screen" alone. There the lower half would be partly
    // covered, so the left half is measured instead.
    double rest = c.rest == kBlack && c.small == kLight ? Mean(layer, kW, 0, 0, 240, 320)
                                                        : Mean(layer, kW, 0, 160, 480, 160);
    for (auto [look, mean] : {std::make_pair(c.small, small), std::make_pair(c.rest, rest)}) {
      // The bands leave gaps, below 5 and from 50 to 70, so that a mixture of two looks does not
      // pass for either of them.
      if (look == kBlack) {
        EXPECT_LT(mean, 1.0);
      } else if (look == kDark) {
        EXPECT_TRUE(mean > 5 && mean < 50) << mean;
      } else {
        EXPECT_GT(mean, 70) << mean;
      }
    }
  }
}

TEST_F(DisplayTest, TheScreenMatchesTheFrameScaledBySwscale) {
  std::string path = DarkRecording();
  ASSERT_FALSE(path.empty());
  PlayToEnd(path);
  // Track 0 lies on top at full size, so no pixel of track 1 enters the comparison.
  SetLayout({Full(0, 2), Full(1, 1), Off(2), Off(3)});
  Yuv pic = Last(0);
  ASSERT_EQ(pic.width, 640);
  // The whole picture is stretched to the layer without keeping its shape: 640 to 480 is a factor
  // of 0.75, 360 to 320 one of 0.89. Two scalers may differ slightly at edges, hence a looser
  // limit than for the unscaled zooms below.
  double diff = MeanDiff(Layer(), Reference(pic, 0, 0, 640, 360, kW, kH));
  EXPECT_LT(diff, 3.0);
}

TEST_F(DisplayTest, ZoomShowsTheSourceWindowClampedAndZerosRestoreTheLayout) {
  std::string path = DarkRecording();
  ASSERT_FALSE(path.empty());
  PlayToEnd(path);
  // Kept to check at the end that leaving the zoom brings back exactly these pixels.
  std::vector<uint32_t> layout = Layer();
  Yuv pic = Last(0);

  // The window is as large as the layer, so source pixels map one to one and the comparison can be
  // strict.
  PVXPLAYER_ZOOM zoom = {10, 20, 480, 320};
  ASSERT_EQ(PVXPLAYER_Zoom(player_, &zoom), PVXPLAYER_OK);
  std::vector<uint32_t> zoomed = Layer();
  EXPECT_LT(MeanDiff(zoomed, Reference(pic, 10, 20, 480, 320, kW, kH)), 1.5);
  Save("zoom_10_20.jpg", EncodeJpeg(zoomed, kW, kH));

  // Refused: the zoom stays.
  for (PVXPLAYER_ZOOM bad : {PVXPLAYER_ZOOM{5, 5, 0, 320}, PVXPLAYER_ZOOM{0, 0, 480, -1}, PVXPLAYER_ZOOM{1, 0, 0, 0}}) {
    EXPECT_EQ(PVXPLAYER_Zoom(player_, &bad), PVXPLAYER_ERR_GENERAL);
    EXPECT_EQ(Layer(), zoomed);
  }

  // Clamping moves the window and keeps its size: 640 - 480 = 160 and 360 - 320 = 40 are the last
  // positions that fit.
  PVXPLAYER_ZOOM past = {400, 300, 480, 320};  // clamped to (160, 40)
  ASSERT_EQ(PVXPLAYER_Zoom(player_, &past), PVXPLAYER_OK);
  EXPECT_LT(MeanDiff(Layer(), Reference(pic, 160, 40, 480, 320, kW, kH)), 1.5);

  // Layout 1 zooms track 1, the dark one.
  SetLayout({Small(0, 2), Full(1, 1), Off(2), Off(3)});
  // The zoom outlives the change of layout and moves to the track that now fills the layer; a
  // light picture here would mean it had stayed with track 0.
  EXPECT_LT(Mean(Layer(), kW, 0, 0, kW, kH), 60);

  // The first layout has to be back before the zoom ends, or the saved pixels could not match.
  SetLayout({Full(0, 1), Small(1, 2), Off(2), Off(3)});
  PVXPLAYER_ZOOM none = {0, 0, 0, 0};
  ASSERT_EQ(PVXPLAYER_Zoom(player_, &none), PVXPLAYER_OK);
  EXPECT_EQ(Layer(), layout);
}

TEST_F(DisplayTest, CaptureWritesTheZoomTracksFrameOrFailsWithoutLeavingAFile) {
  std::string path = DarkRecording();
  ASSERT_FALSE(path.empty());
  ASSERT_NE(Player(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  ASSERT_EQ(mkdir(Host("/mnt/mmc/MyFolder").c_str(), 0755), 0);
  // No frame has been shown yet, so there is nothing to capture, and no file may appear.
  EXPECT_EQ(PVXPLAYER_Capture(player_, "/mnt/mmc/MyFolder/000_early.jpg", 70), PVXPLAYER_ERR_GENERAL);
  EXPECT_NE(access(Host("/mnt/mmc/MyFolder/000_early.jpg").c_str(), F_OK), 0);
  // The comma expression shuts the player down first and then clears player_, because PlayToEnd()
  // makes a new one.
  player_ = (PVXPLAYER_Deinit(player_), nullptr);

  PlayToEnd(path);
  PVXPLAYER_ZOOM zoom = {10, 20, 480, 320};  // not in the capture
  ASSERT_EQ(PVXPLAYER_Zoom(player_, &zoom), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_Capture(player_, "/mnt/mmc/MyFolder/001_rec.jpg", 70), PVXPLAYER_OK);
  std::vector<uint8_t> jpeg = ReadBytes(Host("/mnt/mmc/MyFolder/001_rec.jpg"));
  Save("capture.jpg", jpeg);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  std::vector<uint8_t> luma;
  ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h, &px, &luma));
  // The full size of the source picture: neither the 480x320 zoom window nor the size of the layer
  // shapes a capture.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  // Full-range luma of a limited-range picture: the block code reads alike.
  Yuv shown = Last(0);
  // Without this check two unreadable codes could compare equal below.
  ASSERT_GE(shown.code, 0);
  EXPECT_EQ(bbmedia::ReadBlockCode(luma.data(), w, w, h), shown.code);
  // Bright enough to be track 0 only; the dark track would stay far below.
  EXPECT_GT(Mean(px, w, 0, 0, w, h / 2), 90);

  struct Bad {
    const char* name;
    std::string path;
    int quality;
  };
  ASSERT_EQ(mkdir(Host("/mnt/mmc/MyFolder/taken.jpg").c_str(), 0755), 0);  // the rename cannot replace it
  const Bad bad[] = {
      {"missing folder", "/mnt/mmc/NoFolder/002.jpg", 70},
      {"a folder in the way", "/mnt/mmc/MyFolder/taken.jpg", 70},
      {"quality 0", "/mnt/mmc/MyFolder/003.jpg", 0},
      {"no file name", "/mnt/mmc/MyFolder/", 70},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(PVXPLAYER_Capture(player_, b.path.c_str(), b.quality), PVXPLAYER_ERR_GENERAL);
  }
  // Root ignores permission bits and could write into the folder, so this case runs for other
  // users only.
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir(Host("/mnt/mmc/ReadOnly").c_str(), 0555), 0);
    EXPECT_EQ(PVXPLAYER_Capture(player_, "/mnt/mmc/ReadOnly/004.jpg", 70), PVXPLAYER_ERR_GENERAL);
    EXPECT_EQ(BoardGlob("/mnt/mmc/ReadOnly/*").size(), 0u);
  }
  // Nothing half written is left.
  std::vector<std::string> left = BoardGlob("/mnt/mmc/MyFolder/*");
  // What remains is the one good capture and the folder made above to block the rename.
  EXPECT_EQ(left, (std::vector<std::string>{"/mnt/mmc/MyFolder/001_rec.jpg", "/mnt/mmc/MyFolder/taken.jpg"}));
}

// A still goes through SetMedia and Play like a recording, but has duration and position 0,
// refuses a pause and sends no end event, not even when stopped.
TEST_F(DisplayTest, AStillPictureIsShownWithoutTimeOrEnd) {
  // Four quadrants: red, green, blue, white.
  int w = 320, h = 240;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[size_t(y) * w + x] = y < h / 2 ? (x < w / 2 ? 0xff0000 : 0x00ff00) : (x < w / 2 ? 0x0000ff : 0xffffff);
  WriteBytes(Host("/mnt/mmc/still.jpg"), EncodeJpeg(px, w, h));

  ASSERT_NE(Player(), nullptr);
  PVXPLAYER_MEDIA m = Media({"/mnt/mmc/still.jpg"});
  m.still = 1;
  ASSERT_EQ(PVXPLAYER_SetMedia(player_, &m), PVXPLAYER_OK);
  SetLayout({Full(0, 2)});
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_START));
  // Starts at a value other than 0, so the check proves that the call wrote its result.
  uint64_t ms = 99;
  ASSERT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
  EXPECT_EQ(ms, 0u);
  ASSERT_EQ(PVXPLAYER_GetPlayPos(player_, &ms), PVXPLAYER_OK);
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_ERR_STATE);
  std::vector<uint32_t> layer = Layer();
  ASSERT_EQ(layer.size(), size_t(kW * kH));
  Save("still.jpg", EncodeJpeg(layer, kW, kH));
  // Allows 24 steps a channel, since the JPEG coding and the colour conversions do not give pure
  // colours back exactly.
  auto near = [](uint32_t v, uint32_t want) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int(v >> s & 255) - int(want >> s & 255)) > 24) return false;
    return true;
  };
  // The 320x240 still fills the 480x320 layer, so its quadrants meet at (240, 160). The four
  // points, such as (120, 80), are the quadrants' centres, far from the blurred edges.
  EXPECT_TRUE(near(layer[80 * kW + 120], 0xff0000)) << std::hex << layer[80 * kW + 120];
  EXPECT_TRUE(near(layer[80 * kW + 360], 0x00ff00)) << std::hex << layer[80 * kW + 360];
  EXPECT_TRUE(near(layer[240 * kW + 120], 0x0000ff)) << std::hex << layer[240 * kW + 120];
  EXPECT_TRUE(near(layer[240 * kW + 360], 0xffffff)) << std::hex << layer[240 * kW + 360];
  ASSERT_EQ(PVXPLAYER_Capture(player_, "/mnt/mmc/still_capture.jpg", 70), PVXPLAYER_OK);
  int cw = 0, ch = 0;
  std::vector<uint32_t> cap;
  ASSERT_TRUE(DecodeJpeg(ReadBytes(Host("/mnt/mmc/still_capture.jpg")), &cw, &ch, &cap));
  // The capture has the still's own 320x240, not the size of the layer.
  EXPECT_EQ(cw, w);
  EXPECT_EQ(ch, h);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 0u);
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  EXPECT_EQ(log_.Count(PVX_EVT_STOP), 1u);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 0u);
}

TEST_F(DisplayTest, ABadStillFailsThePlayWithAnError) {
  std::vector<uint32_t> px(16 * 16, 0x808080);
  std::vector<uint8_t> small = EncodeJpeg(px, 16, 16);
  // The frame header's height and width, as a crafted file claims them.
  std::vector<uint8_t> huge = small;
  // Looks for the frame header, marker ff c0 or ff c2. Behind the marker come two bytes of length
  // and one of precision, so height is at i + 5 and width at i + 7, high byte first: 9000 is
  // 0x2328, stored as 23 28. The loop bound keeps i + 8 inside the file.
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xff && (huge[i + 1] == 0xc0 || huge[i + 1] == 0xc2)) {
      huge[i + 5] = 9000 >> 8, huge[i + 6] = 9000 & 255, huge[i + 7] = 9000 >> 8, huge[i + 8] = 9000 & 255;
      break;
    }
  // Forty bytes end among the headers, before any picture data.
  std::vector<uint8_t> cut(small.begin(), small.begin() + 40);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"9000 x 9000", huge}, {"no JPEG", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'}},
                        {"cut", cut}, {"empty", {}}};
  ASSERT_NE(Player(), nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = "/mnt/mmc/bad" + std::to_string(n++) + ".jpg";
    WriteBytes(Host(p), c.bytes);
    PVXPLAYER_MEDIA m = Media({p});
    m.still = 1;
    // SetMedia accepts the bad file; the failure shows when Play loads it.
    ASSERT_EQ(PVXPLAYER_SetMedia(player_, &m), PVXPLAYER_OK);
    size_t errs = log_.Count(PVX_EVT_ERR);
    EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_ERR_GENERAL);
    // One error event for each failed play. The count is taken before it because the log runs on
    // through all cases.
    EXPECT_EQ(log_.Count(PVX_EVT_ERR), errs + 1);
    EXPECT_EQ(log_.Count(PVX_EVT_START), 0u);
  }
  PVXPLAYER_MEDIA m = Media({"/mnt/mmc/none.jpg"});
  m.still = 1;
  ASSERT_EQ(PVXPLAYER_SetMedia(player_, &m), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_ERR_GENERAL);
}

TEST_F(DisplayTest, SetDisplayWhilePausedPlaysOn) {
  std::string path = DarkRecording(4);
  ASSERT_FALSE(path.empty());
  // Paced play, so that the four seconds are still running when the test pauses; unpaced, the end
  // could come first.
  ASSERT_NE(Player(false), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  SetLayout({Full(0, 1), Small(1, 2), Off(2), Off(3)});
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitFor([](const std::vector<Entry>& es) { return PlayLog::FramesOf(es, 0).size() >= 5; }));
  ASSERT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_OK);
  uint64_t paused = Position();
  // A zoom keeps the pause and shows the paused frame.
  PVXPLAYER_ZOOM zoom = {0, 0, 480, 320};
  ASSERT_EQ(PVXPLAYER_Zoom(player_, &zoom), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Resume(player_), PVXPLAYER_OK);  // it was still paused
  ASSERT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_OK);
  paused = Position();
  size_t frames = log_.Frames(0).size();
  // Unlike the zoom above, a display record ends the pause: no Resume follows, yet frames must
  // arrive.
  SetLayout({Small(0, 2), Full(1, 1), Off(2), Off(3)});
  // Asks for more than three new frames, so that one redrawn or already on its way does not pass
  // for play going on.
  EXPECT_TRUE(log_.WaitFor([&](const std::vector<Entry>& es) { return PlayLog::FramesOf(es, 0).size() > frames + 3; }));
  EXPECT_GT(Position(), paused);
}

TEST_F(DisplayTest, ExtractFrameIsNotOffered) {
  ASSERT_NE(Player(), nullptr);
  PVXPLAYER_FRAME_REQUEST req = {};
  EXPECT_EQ(PVXPLAYER_ExtractFrame(player_, &req), PVXPLAYER_ERR_GENERAL);
}

// The simulator's panel shot of layout 0: the dark small picture at the top
// right; then zoom (0, 0, 480, 320) shows the top left of track 0.
TEST_F(DisplayTest, ThePanelShotShowsLayoutZero) {
  // A second root beside the fixture's, because the simulated board and the player have to share
  // one file tree.
  sim::TempRoot root;
  sim::BoardOptions o;
  o.root = root.path();
  sim::Board board(o);
  ASSERT_TRUE(board.ok()) << board.error();
  // Has to come before the recording and the player, so that their board paths lead into the
  // simulator's root.
  BoardSetRootForTest(root.path());
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
  std::string path = DarkRecording(2, root.path());
  ASSERT_FALSE(path.empty());
  PlayToEnd(path);

  std::string file = root.path() + "/shot.jpg";
  sim::Reply r = board.Execute("display shot " + file);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<uint8_t> jpeg = ReadBytes(file);
  Save("panel_layout0.jpg", jpeg);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h, &px));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 480);
  // The panel enlarges the layer by 800 / 480 across and 480 / 320 down, so the small picture
  // covers x 400 to 799 and y 0 to 239. Both rectangles stay 10 pixels inside their regions to
  // keep clear of blurred borders.
  double dark = Mean(px, w, 410, 10, 380, 220), light = Mean(px, w, 10, 250, 780, 220);
  EXPECT_LT(dark, 60);
  EXPECT_GT(light, 90);
  sim::Reply layers = board.Execute("display layers");
  ASSERT_TRUE(layers.ok);
  EXPECT_NE(layers.data.find("\"width\":480"), std::string::npos) << layers.data;

  PVXPLAYER_ZOOM zoom = {0, 0, 480, 320};
  ASSERT_EQ(PVXPLAYER_Zoom(player_, &zoom), PVXPLAYER_OK);
  EXPECT_LT(MeanDiff(Layer(), Reference(Last(0), 0, 0, 480, 320, kW, kH)), 1.5);
  ASSERT_TRUE(board.Execute("display shot " + file).ok);
  Save("panel_zoom.jpg", ReadBytes(file));
  // A shot without a file name, or into a folder that does not exist, must be refused.
  EXPECT_FALSE(board.Execute("display shot").ok);
  EXPECT_FALSE(board.Execute("display shot /no/such/folder/x.jpg").ok);
}

// The layer file itself.
TEST_F(DisplayTest, AReaderNeverSeesAMixedPicture) {
  BoardLayerWriter writer;
  ASSERT_EQ(writer.Open(3, 64, 48), 1);
  std::atomic<bool> stop{false};
  std::atomic<int> begun{0};  // reads the reader has begun
  std::thread t([&] {
    for (uint32_t k = 0; !stop; ++k) {
      writer.Begin();
      uint32_t* p = writer.pixels();
      // Neighbouring pictures differ in colour and each has one colour throughout, so two
      // different pixels in a read mean that it mixed two pictures.
      uint32_t v = (k & 1) ? 0x00ff00ff : 0x0000ff00;
      for (int i = 0; i < 64 * 48; ++i) {
        p[i] = v;
        // Gives way six times in the 3072 pixels, so that reads also fall into the middle of a
        // write.
        if (i % 512 == 0) std::this_thread::yield();
      }
      writer.End(true);
      // One picture a read: each read meets at most one write, and then a
      // whole picture to take, however the threads are scheduled.
      int seen = begun.load();
      while (!stop && begun.load() == seen) std::this_thread::yield();
    }
  });
  int mixed = 0, read = 0;
  for (int i = 0; i < 300; ++i) {
    // Counted before the read, which lets the waiting writer start its next picture while this
    // read is running.
    ++begun;
    BoardLayer layer;
    // A read that gets no whole picture is allowed; the check on read below makes sure that some
    // succeeded.
    if (BoardReadLayer("", 3, &layer) != 1) continue;
    ++read;
    for (uint32_t v : layer.pixels)
      if (v != layer.pixels[0]) {
        ++mixed;
        break;
      }
  }
  // Also frees the writer from its wait for a next read, without which join() would hang.
  stop = true;
  t.join();
  EXPECT_GT(read, 0);
  EXPECT_EQ(mixed, 0);
}

TEST_F(DisplayTest, ALayerFileOfAnotherShapeIsLaidOutAnew) {
  ASSERT_EQ(BoardMkdirs("/sim/display"), 1);
  // A thousand bytes of filler are no layer, so the read gives 0 until a writer opens the file.
  WriteBytes(Host(BoardLayerPath(0)), std::vector<uint8_t>(1000, 0xab));
  BoardLayer layer;
  EXPECT_EQ(BoardReadLayer("", 0, &layer), 0);
  BoardLayerWriter writer;
  ASSERT_EQ(writer.Open(0, 480, 320), 1);
  ASSERT_EQ(BoardReadLayer("", 0, &layer), 1);
  EXPECT_EQ(layer.header.width, 480u);
  // A newly laid out layer is disabled and black until something is drawn.
  EXPECT_EQ(layer.header.enable, 0u);
  EXPECT_EQ(layer.pixels, std::vector<uint32_t>(480 * 320, 0));
  writer.Close();
  BoardLayerWriter other;
  EXPECT_EQ(other.Open(0, 64, 64), 1);  // another size
  ASSERT_EQ(BoardReadLayer("", 0, &layer), 1);
  EXPECT_EQ(layer.header.width, 64u);
  // Layer number 16 is out of range, and Open says so with -1.
  EXPECT_EQ(other.Open(16, 64, 64), -1);
}

}  // namespace
}  // namespace pvxtest
