// The encoder and the synthetic camera, through a real decoder.
#include <gtest/gtest.h>

#include <numeric>

#include "bbmedia/avi_writer.h"
#include "bbmedia/h264_encoder.h"
#include "bbmedia/result.h"
#include "bbmedia/synth_camera.h"
#include "bbmedia/tone_source.h"
#include "test_support.h"

using namespace bbmedia;

namespace {

// Runs the H.264 encoder on synthetic camera frames or noise and checks what comes out, either as
// raw packets or after a real decoder has read them back from an AVI. EncodeToFile is the shared
// path for the camera tests: render, encode, write, close, with frame i giving packet i. The rate
// and refusal tests drive the encoder directly, and the last test checks the tone generator's
// sample blocks alone.
constexpr int kW = 320, kH = 240;

EncoderConfig Config(int bitrate = 600000) {
  EncoderConfig c;
  c.width = kW;
  c.height = kH;
  c.fps = 30;
  c.bitrate = bitrate;
  return c;
}

// True for a four-byte start code followed by 0x67, the header byte of an H.264 sequence parameter
// set. The size test comes first, so short packets are never indexed; a three-byte start code
// gives false.
bool StartsWithSps(const std::vector<uint8_t>& p) {
  return p.size() > 5 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1 && p[4] == 0x67;
}

// Encodes frames 0..n-1 of a camera into an AVI of one stream (keys where
// asked) and returns the packets.
std::vector<std::vector<uint8_t>> EncodeToFile(const std::string& host, int n, const std::vector<int>& keys,
                                               Scene scene, std::vector<bool>* key_flags = nullptr) {
  H264Encoder enc;
  EXPECT_EQ(enc.Open(Config()), kOk);
  SynthCamera cam(0, kW, kH);
  AviWriter w;
  AviStreamSet set;
  set.video = {{kW, kH, 30}};
  EXPECT_EQ(w.Open("/mnt/mmc/t.tmp", host, set, 1 << 26), kOk);
  std::vector<std::vector<uint8_t>> out;
  Nv21Frame f;
  for (int i = 0; i < n; ++i) {
    cam.Render(uint64_t(i), scene, &f);
    bool force = std::find(keys.begin(), keys.end(), i) != keys.end();
    std::vector<uint8_t> p;
    bool key = false;
    EXPECT_EQ(enc.Encode(f, i, force, &p, &key), kOk);
    // An empty packet would mean the encoder buffers pictures, and packet i would no longer belong
    // to frame i, which the key frame test relies on.
    EXPECT_FALSE(p.empty()) << "frame " << i << " held back";
    if (key_flags) key_flags->push_back(key);
    EXPECT_EQ(w.WriteVideo(0, p.data(), p.size(), key), kOk);
    out.push_back(p);
  }
  EXPECT_EQ(w.Close(), kOk);
  return out;
}

TEST(EncoderTest, KeyFramesOnlyWhereForcedAndEachStartsWithSps) {
  bbtest::TempDir dir;
  std::vector<bool> keys;
  // Frame 7 lies off any regular interval, so a key there can come only from the request; the gaps
  // show that the encoder adds none itself.
  auto packets = EncodeToFile(dir.path() + "/k.avi", 40, {0, 7, 30}, Scene::kMoving, &keys);
  for (size_t i = 0; i < packets.size(); ++i) {
    bool want = i == 0 || i == 7 || i == 30;
    EXPECT_EQ(keys[i], want) << i;
    if (want) EXPECT_TRUE(StartsWithSps(packets[i])) << i;
    else EXPECT_FALSE(StartsWithSps(packets[i])) << i;
  }
}

// Every frame decodes to its own number, and the colour order is NV21's: a
// red bar decodes with Cr above Cb.
TEST(EncoderTest, DecodedFramesCarryTheirNumberAndColours) {
  bbtest::TempDir dir;
  std::string file = dir.path() + "/c.avi";
  EncodeToFile(file, 45, {0, 30}, Scene::kStatic);
  std::vector<int64_t> codes;
  ASSERT_EQ(bbtest::DecodeBlockCodes(file, 0, &codes), 1);
  ASSERT_EQ(codes.size(), 45u);
  for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], int64_t(i));

  int w = 0, h = 0;
  std::vector<uint8_t> y, u, v;
  ASSERT_EQ(bbtest::DecodeFirstFrame(file, 0, &w, &h, &y, &u, &v), 1);
  // Bars of 1/8 width: red is the sixth, blue the seventh.
  int cy = h / 4 / 2;
  // Chroma planes are half size, so luma positions are halved. At 320x240, cy is 30, red is (200 +
  // 20) / 2 = 110 and blue is (240 + 20) / 2 = 130, each the middle of its bar.
  int red = (5 * w / 8 + w / 16) / 2, blue = (6 * w / 8 + w / 16) / 2;
  EXPECT_GT(v[size_t(cy * w / 2 + red)], u[size_t(cy * w / 2 + red)] + 50);
  EXPECT_GT(u[size_t(cy * w / 2 + blue)], v[size_t(cy * w / 2 + blue)] + 50);
}

TEST(EncoderTest, BitRateChangeTakesEffect) {
  H264Encoder enc;
  ASSERT_EQ(enc.Open(Config(4000000)), kOk);
  // Noise, so that the rate and not the picture bounds the size.
  Nv21Frame f;
  f.Resize(kW, kH);
  uint32_t seed = 1;
  // Encodes n noise frames from number from, the first as a key, and returns their total bytes.
  // The seed carries on between calls, so frame numbers and noise both continue.
  auto run = [&](int from, int n) {
    size_t bytes = 0;
    for (int i = from; i < from + n; ++i) {
      for (uint8_t& b : f.data) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
      }
      std::vector<uint8_t> p;
      bool key;
      EXPECT_EQ(enc.Encode(f, i, i == from, &p, &key), kOk);
      bytes += p.size();
    }
    return bytes;
  };
  size_t high = run(0, 30);
  ASSERT_EQ(enc.SetBitRate(100000), kOk);
  run(30, 10);  // the rate control settles
  // Both measured runs have 30 frames and one forced key, so their totals compare directly.
  // Nominally they are 500000 and 12500 bytes; the factor of 4 leaves room for overshoot.
  size_t low = run(40, 30);
  EXPECT_LT(low * 4, high);
  EXPECT_EQ(enc.SetBitRate(0), kErrInvalid);
}

TEST(EncoderTest, InvalidConfigurationIsRefused) {
  // Each case breaks one rule: zero width, odd width, odd height, zero frame rate, zero bit rate,
  // and a size that is even but too small.
  struct Case {
    int w, h, fps, bitrate;
  } cases[] = {{0, 240, 30, 1000}, {321, 240, 30, 1000}, {320, 239, 30, 1000}, {320, 240, 0, 1000},
               {320, 240, 30, 0},  {8, 8, 30, 1000}};
  for (const Case& c : cases) {
    H264Encoder enc;
    EncoderConfig ec;
    ec.width = c.w;
    ec.height = c.h;
    ec.fps = c.fps;
    ec.bitrate = c.bitrate;
    EXPECT_EQ(enc.Open(ec), kErrInvalid) << c.w << "x" << c.h << " " << c.fps << " " << c.bitrate;
  }
  // The frame is well formed, so the refusal comes from the encoder never having been opened.
  H264Encoder closed;
  Nv21Frame f;
  f.Resize(kW, kH);
  std::vector<uint8_t> p;
  bool key;
  EXPECT_EQ(closed.Encode(f, 0, true, &p, &key), kErrGeneral);
}

TEST(ToneTest, BlocksOfATone_SilentWhenMuted) {
  ToneSource tone(100, false);
  std::vector<uint8_t> b;
  tone.Next(&b);
  ASSERT_EQ(b.size(), size_t(kAudioBlockBytes));
  int peak = 0;
  // Joins low and high byte, then the cast restores the sign: 0x18, 0xFC gives 0xFC18, which is
  // -1000.
  for (size_t i = 0; i < b.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(b[i] | b[i + 1] << 8))));
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 4000);
  // 1 kHz at 16 kHz: 16 samples a period, so sample 16 repeats sample 0.
  EXPECT_EQ(b[0], b[32]);
  tone.Set(100, true);
  // b still holds the audible block, so Next has to replace its samples for the check to pass.
  tone.Next(&b);
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; }));
}

}  // namespace
