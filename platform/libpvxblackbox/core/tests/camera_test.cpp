// The synthetic camera's scenes: what they show, and what they cost the
// encoder at the recorder's bit rates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "bbmedia/analysis.h"
#include "bbmedia/avi_writer.h"
#include "bbmedia/h264_encoder.h"
#include "bbmedia/result.h"
#include "bbmedia/synth_camera.h"
#include "test_support.h"

using namespace bbmedia;

namespace {

const Scene kScenes[] = {Scene::kMoving, Scene::kStatic, Scene::kMotion, Scene::kDark};

// Luma above the block code: what the meter and the eye see.
int64_t MeanAbsDiff(const Nv21Frame& a, const Nv21Frame& b, int from_row, int to_row) {
  int64_t sum = 0;
  for (size_t i = size_t(from_row) * a.width; i < size_t(to_row) * a.width; ++i)
    sum += std::abs(int(a.data[i]) - int(b.data[i]));
  return sum / (int64_t(to_row - from_row) * a.width);
}

TEST(CameraTest, BlockCodeRoundTripsInEveryScene) {
  SynthCamera cam(2, 640, 360);
  Nv21Frame f;
  for (Scene s : kScenes)
    for (uint64_t n : {0ull, 1ull, 4095ull, 123456ull, (1ull << 24) - 1}) {
      cam.Render(n, s, &f);
      EXPECT_EQ(ReadBlockCode(f.y(), f.width, f.width, f.height), int64_t(n)) << int(s);
    }
  // A picture without the code reads as none.
  std::vector<uint8_t> grey(640 * 360, 128);
  EXPECT_EQ(ReadBlockCode(grey.data(), 640, 640, 360), -1);
}

// Parked, two pictures differ by the sensor noise only: a few levels per
// pixel, nothing the motion meter counts. Driving, the road and the
// scenery move; at night the picture is dim.
TEST(CameraTest, ParkedScenesChangeOnlyByNoise) {
  SynthCamera cam(1, 640, 360);
  int top = 360 - kCodeRows * kCodeCell;
  Nv21Frame a, b;
  for (Scene s : {Scene::kStatic, Scene::kDark}) {
    MotionMeter meter;
    cam.Render(10, s, &a);
    meter.Measure(a);
    cam.Render(11, s, &b);
    EXPECT_EQ(meter.Measure(b), 0) << int(s);
    int worst = 0;
    for (size_t i = 0; i < size_t(top) * 640; ++i) worst = std::max(worst, std::abs(int(a.data[i]) - int(b.data[i])));
    EXPECT_GT(worst, 0) << "noise changes from picture to picture";
    EXPECT_LE(worst, 20);
  }

  cam.Render(10, Scene::kMoving, &a);
  cam.Render(11, Scene::kMoving, &b);
  EXPECT_GE(MeanAbsDiff(a, b, cam.road_top(), top), 4) << "the road comes closer";
  EXPECT_GE(MeanAbsDiff(a, b, cam.bars_end(), cam.road_top()), 4) << "the scenery passes";
  MotionMeter meter;
  meter.Measure(a);
  EXPECT_GE(meter.Measure(b), 1);

  cam.Render(10, Scene::kStatic, &a);
  cam.Render(10, Scene::kDark, &b);
  uint64_t sa = std::accumulate(a.y(), a.y() + size_t(top) * 640, uint64_t(0));
  uint64_t sb = std::accumulate(b.y(), b.y() + size_t(top) * 640, uint64_t(0));
  EXPECT_LT(sb * 2, sa);
}

struct Encoded {
  double bytes_per_frame = 0;
  std::vector<int64_t> codes;  // decoded block codes
};

// Encodes frames 0..n-1 of a scene (a key frame every second, as the
// recorder asks) into a one-stream AVI and decodes it again.
Encoded EncodeScene(const std::string& file, Scene scene, int w, int h, int bitrate, int n) {
  H264Encoder enc;
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.fps = 30;
  c.bitrate = bitrate;
  EXPECT_EQ(enc.Open(c), kOk);
  SynthCamera cam(0, w, h);
  AviWriter wr;
  AviStreamSet set;
  set.video = {{w, h, 30}};
  EXPECT_EQ(wr.Open("/mnt/mmc/t.tmp", file, set, int64_t(1) << 30), kOk);
  Nv21Frame f;
  std::vector<uint8_t> p;
  size_t total = 0;
  for (int i = 0; i < n; ++i) {
    cam.Render(uint64_t(i), scene, &f);
    bool key = false;
    EXPECT_EQ(enc.Encode(f, i, i % 30 == 0, &p, &key), kOk);
    EXPECT_EQ(wr.WriteVideo(0, p.data(), p.size(), key), kOk);
    total += p.size();
  }
  EXPECT_EQ(wr.Close(), kOk);
  Encoded e;
  e.bytes_per_frame = double(total) / n;
  EXPECT_EQ(bbtest::DecodeBlockCodes(file, 0, &e.codes), 1);
  return e;
}

void ExpectFrameNumbers(const std::vector<int64_t>& codes, int n) {
  ASSERT_EQ(codes.size(), size_t(n));
  for (int i = 0; i < n; ++i) EXPECT_EQ(codes[size_t(i)], i) << "frame " << i;
}

// Driving at 720p and the recorder's 5 Mbit/s, the frames fill the rate
// (the band is wide: the encoder's rate control wanders by a few percent);
// parked or at night the encoder needs far less. Every frame keeps its
// number.
TEST(CameraTest, ScenesCostWhatARoadCosts) {
  bbtest::TempDir dir;
  const int rate = 5000000;
  const double target = rate / 8.0 / 30;
  Encoded moving = EncodeScene(dir.path() + "/moving.avi", Scene::kMoving, 1280, 720, rate, 90);
  EXPECT_GE(moving.bytes_per_frame, 0.7 * target);
  EXPECT_LE(moving.bytes_per_frame, 1.35 * target);
  ExpectFrameNumbers(moving.codes, 90);

  Encoded motion = EncodeScene(dir.path() + "/motion.avi", Scene::kMotion, 1280, 720, rate, 45);
  ExpectFrameNumbers(motion.codes, 45);
  for (Scene s : {Scene::kStatic, Scene::kDark}) {
    Encoded e = EncodeScene(dir.path() + "/parked" + std::to_string(int(s)) + ".avi", s, 1280, 720, rate, 45);
    EXPECT_LT(e.bytes_per_frame, 0.7 * motion.bytes_per_frame) << int(s);
    ExpectFrameNumbers(e.codes, 45);
  }
}

// The block code survives the coarsest coding the recorder's rates give:
// small pictures at the test rates, 720p at a third of its default.
TEST(CameraTest, BlockCodeReadsAtLowRates) {
  bbtest::TempDir dir;
  struct Case {
    int w, h, rate;
  } cases[] = {{320, 240, 200000}, {320, 240, 500000}, {480, 270, 1000000}, {1280, 720, 1700000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.rate));
    Encoded e = EncodeScene(dir.path() + "/" + std::to_string(c.w) + "-" + std::to_string(c.rate) + ".avi",
                            Scene::kMoving, c.w, c.h, c.rate, 45);
    ExpectFrameNumbers(e.codes, 45);
  }
}

}  // namespace
