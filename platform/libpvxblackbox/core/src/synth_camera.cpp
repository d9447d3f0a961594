/*
 * Draws an artificial camera picture into an NV21 frame, the same for the same channel, size,
 * scene and frame number. The constructor prepares textures, noise and a table of road rows;
 * Render then fills three bands from top to bottom (colour bars, scenery, road), adds a passing
 * object in one scene, lays noise over it all and stamps the frame number as black and white
 * cells. ReadBlockCode gets that number back from a luma plane. The scene and the downscale factor
 * are read from small text files on the board.
 */
#include "bbmedia/synth_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/board_file.h"
#include "synth_textures.h"

namespace bbmedia {
namespace {

struct Yuv {
  int y, u, v;
};
// 75% bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr uint8_t kCodeWhite = 235;
constexpr uint8_t kCodeBlack = 16;

// The road seen from a car: camera 1.3 m above it, a focal length of 0.8
// picture widths (about 64 degrees across), asphalt texels of 1 cm, a lane
// of 3.5 m between a dashed line (3 m of paint every 9 m) and a solid one.
constexpr double kCameraHeightCm = 130;
constexpr double kFocalWidths = 0.8;
constexpr double kTexelCm = 1;
constexpr int kAsphaltTexels = 512;
constexpr double kLaneHalfCm = 175;
constexpr double kLineHalfCm = 7.5;
constexpr double kDashCm = 300;
constexpr double kDashPeriodCm = 900;
// About 50 km/h at 30 frames a second.
constexpr double kTravelCmPerFrame = 46;
// The exposure, a fraction of the frame time: the road moves that far while
// the picture is taken.
constexpr double kExposureFrames = 0.04;
constexpr int kLineLuma = 200;
constexpr double kNoiseSigma = 2.2;  // luma; chroma and the dark scene get half
constexpr int kNoiseSpan = 65536;    // frame offsets into the noise block

uint8_t Clamp(int v) { return uint8_t(std::min(255, std::max(0, v))); }

// Mixes the frame number and a salt into well-spread bits without keeping state, so a frame can be
// drawn again, or out of order, with the same result.
uint32_t Hash(uint64_t n, uint32_t salt) {
  uint64_t x = n * 0x9e3779b97f4a7c15ull + salt * 0xbf58476d1ce4e5b9ull;
  x ^= x >> 31;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 29;
  return uint32_t(x);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

struct SynthCamera::World {
  struct RoadRow {
    double z = 0;    // distance on the road, cm
    int level = 0;   // of the asphalt pyramid
    int32_t u0 = 0;  // texel column at x = 0, 16.16 fixed point, of that level
    int32_t du = 0;  // per pixel
    double px_per_cm = 0;
  };
  TexturePyramid asphalt;
  SceneryStrip scenery;
  std::vector<int8_t> noise;
  std::vector<RoadRow> rows;  // from road_top, parked
  std::vector<RoadRow> moving_rows;  // the same, blurred by the speed
  int scenery_speed = 0;      // pixels a frame, even
};

std::string SceneFilePath(int channel) { return "/sim/camera" + std::to_string(channel) + ".scene"; }

// A file that can't be read, is empty or holds an unknown word gives the moving scene. Spaces and
// line ends around the word don't matter, but its case does.
Scene ReadScene(int channel) {
  std::string text;
  if (BoardReadLine(SceneFilePath(channel), &text, 64) <= 0) return Scene::kMoving;
  text = Trim(text);
  if (text == "static") return Scene::kStatic;
  if (text == "motion") return Scene::kMotion;
  if (text == "dark") return Scene::kDark;
  return Scene::kMoving;
}

int ReadCameraDownscale() {
  std::string text;
  if (BoardReadLine("/sim/camera.downscale", &text, 16) <= 0) return 1;
  // atoi gives 0 for text that isn't a number, and the clamp turns that into 1; a value of 20
  // becomes 8.
  int f = atoi(Trim(text).c_str());
  return std::min(8, std::max(1, f));
}

SynthCamera::SynthCamera(int channel, int width, int height)
    : channel_(channel),
      width_(width),
      height_(height),
      bars_end_((height * 3 / 8) & ~1),
      road_top_((height * 9 / 16) & ~1),
      world_(new World),
      row_y_(size_t(width)),
      row_vu_(size_t(width)) {
  // The seed depends on the channel alone, so each channel has its own textures and noise, and
  // they come out the same on every run.
  uint32_t seed = 0x5eed0000u + uint32_t(channel) * 7919u;
  World& w = *world_;
  w.asphalt = MakeAsphalt(kAsphaltTexels, seed + 1);
  int unit = std::max(1, width / 640);
  w.scenery = MakeScenery(std::max(2, width * 2), std::max(2, road_top_ - bars_end_), unit, seed + 2);
  // An even step keeps the interleaved V and U bytes in their places when the strip is shifted. A
  // width of 1280 gives 8 pixels a frame.
  w.scenery_speed = std::max(2, width / 160) & ~1;
  // The extra kNoiseSpan values let AddNoise start at any offset below that span and still read a
  // whole luma plane without wrapping.
  w.noise = MakeNoise(size_t(width) * size_t(height) + kNoiseSpan, kNoiseSigma, seed + 3);

  double focal = kFocalWidths * width;
  // The horizon lies at least two rows above the first road row, so the divisor in road_row stays
  // positive. At 1280x720 the road starts at row 404 and the horizon is at 382, which puts the
  // first row about 59 m away and the last about 3.9 m.
  double vanish = road_top_ - std::max(2, height / 32);
  int max_level = int(w.asphalt.levels.size()) - 1;
  auto road_row = [&](int r, double blur_texels) {
    World::RoadRow row;
    row.z = kCameraHeightCm * focal / (r + 0.5 - vanish);
    // The level is the first whose texels are at least as large as a pixel's footprint or the
    // motion blur, whichever is larger; this keeps far rows from flickering. At 1280x720 the first
    // row covers 5.8 texels a pixel and takes level 3, if the pyramid goes that far.
    double texels_per_px = std::max(row.z / focal / kTexelCm, blur_texels);
    int level = 0;
    while (level < max_level && texels_per_px > double(1 << level)) ++level;
    double scale = 65536.0 / kTexelCm / double(1 << level) * row.z / focal;
    row.level = level;
    row.du = int32_t(std::lround(scale));
    // Column 0 of the texture falls on the middle of the picture, so u0 is negative at the left
    // edge.
    row.u0 = int32_t(std::lround(-0.5 * width * scale));
    row.px_per_cm = focal / row.z;
    return row;
  };
  for (int r = road_top_; r < height; ++r) {
    w.rows.push_back(road_row(r, 0));
    // The blur is 46 * 0.04 = 1.84 texels, so even the nearest rows use level 1 or coarser while
    // moving.
    w.moving_rows.push_back(road_row(r, kTravelCmPerFrame * kExposureFrames / kTexelCm));
  }
}

SynthCamera::~SynthCamera() = default;

void SynthCamera::DrawBars(uint64_t n, Scene scene, Nv21Frame* f) {
  // The bars move 4 pixels a frame and wrap at the picture width. At width 1280, frame 400 has a
  // shift of 320, so the left edge shows bar 2, cyan.
  int shift = scene == Scene::kMoving ? int((n * 4) % uint64_t(width_)) : 0;
  int tint = channel_ * 6;
  for (int x = 0; x < width_; ++x) {
    int bar = ((x + shift) % width_) * 8 / width_;
    Yuv c = kBars[bar];
    row_y_[size_t(x)] = Clamp(c.y);
    if ((x & 1) == 0) {
      // NV21 stores V before U, one pair for two pixels, so x + 1 is written here as well and the
      // width has to be even. The tint tells channels apart: on channel 2 the white bar has V 116
      // and U 140.
      row_vu_[size_t(x)] = Clamp(c.v - tint);
      row_vu_[size_t(x) + 1] = Clamp(c.u + tint);
    }
  }
  for (int r = 0; r < bars_end_; ++r) std::memcpy(f->y() + size_t(r) * width_, row_y_.data(), size_t(width_));
  for (int r = 0; r < bars_end_ / 2; ++r) std::memcpy(f->vu() + size_t(r) * width_, row_vu_.data(), size_t(width_));
}

void SynthCamera::DrawScenery(uint64_t n, Scene scene, Nv21Frame* f) {
  const SceneryStrip& s = world_->scenery;
  int offset = scene == Scene::kMoving ? int((n * uint64_t(world_->scenery_speed)) % uint64_t(s.width)) : 0;
  auto copy_wrapped = [&](uint8_t* dst, const uint8_t* src) {
    // The strip is requested at twice the picture width, so a row wraps at most once. With a width
    // of 1280 and an offset of 2000 in 2560, 560 pixels come from column 2000 and 720 from column
    // 0.
    int first = std::min(width_, s.width - offset);
    std::memcpy(dst, src + offset, size_t(first));
    if (first < width_) std::memcpy(dst + first, src, size_t(width_ - first));
  };
  for (int r = bars_end_; r < road_top_; ++r)
    copy_wrapped(f->y() + size_t(r) * width_, s.y.data() + size_t(r - bars_end_) * s.width);
  for (int r = bars_end_ / 2; r < road_top_ / 2; ++r)
    copy_wrapped(f->vu() + size_t(r) * width_, s.vu.data() + size_t(r - bars_end_ / 2) * s.width);
}

void SynthCamera::DrawRoad(uint64_t n, Scene scene, Nv21Frame* f) {
  const World& w = *world_;
  double travel = scene == Scene::kMoving ? double(n) * kTravelCmPerFrame : 0;
  for (int r = road_top_; r < height_; ++r) {
    // Frame 0 of the moving scene has no travel yet and uses the parked rows.
    const World::RoadRow& row = (travel > 0 ? w.moving_rows : w.rows)[size_t(r - road_top_)];
    const std::vector<uint8_t>& tex = w.asphalt.levels[size_t(row.level)];
    int size = kAsphaltTexels >> row.level;
    unsigned mask = unsigned(size - 1);
    // Travel is added to the row's distance, so the texture comes towards the viewer. The shift
    // converts texels of level 0 to those of the row's level, and the mask repeats the texture,
    // which needs a power of two as its size.
    int64_t v = int64_t((row.z + travel) / kTexelCm) >> row.level;
    const uint8_t* line = tex.data() + size_t(uint64_t(v) & mask) * size_t(size);
    uint8_t* out = f->y() + size_t(r) * width_;
    // Unsigned arithmetic lets negative columns wrap: column -1 becomes 65535 after the shift, and
    // a mask of 511 makes it 511.
    uint32_t u = uint32_t(row.u0);
    for (int x = 0; x < width_; ++x, u += uint32_t(row.du)) out[x] = line[(u >> 16) & mask];

    // The lane lines: dashed on the left, solid on the right.
    double half = kLineHalfCm * row.px_per_cm;
    // Paints over asphalt already drawn in this row, keeping a quarter of its grain. In the last
    // row at 1280x720 a centimetre is about 2.6 pixels, so the solid line covers columns 1075 to
    // 1113.
    auto paint = [&](double centre_cm) {
      double c = 0.5 * width_ + centre_cm * row.px_per_cm;
      int a = std::max(0, int(std::lround(c - half))), b = std::min(width_, int(std::lround(c + half)));
      for (int x = a; x < b; ++x) out[x] = uint8_t(kLineLuma + (out[x] - kAsphaltLuma) / 4);
    };
    // A row 500 cm away is unpainted when parked; after 10 frames the sum is 960, which is 60 into
    // the next period, and it is painted.
    if (std::fmod(row.z + travel, kDashPeriodCm) < kDashCm) paint(-kLaneHalfCm);
    paint(kLaneHalfCm);
  }
  for (int r = road_top_ / 2; r < height_ / 2; ++r) std::memset(f->vu() + size_t(r) * width_, 128, size_t(width_));
}

void SynthCamera::DrawPasser(uint64_t n, Nv21Frame* f) {
  // Something bright passing by, a third of the picture in size, 16.5 pixels
  // further each frame: every other frame falls between two pixels.
  const World& w = *world_;
  int bw = std::max(16, width_ / 3) & ~1, bh = std::max(16, height_ / 3) & ~1;
  int span = std::max(1, width_ - bw);
  // The position counts half pixels. Frame 3 gives 99, so column 49, made even as 48 for the
  // chroma pairs; the odd half sets between, which averages neighbouring texels.
  uint64_t half_px = n * 33;
  int bx = int((half_px / 2) % uint64_t(span)) & ~1, by = (height_ / 4) & ~1;
  bool between = half_px & 1;
  const std::vector<uint8_t>& tex = w.asphalt.levels[0];
  unsigned mask = kAsphaltTexels - 1;
  uint8_t* y = f->y();
  uint8_t* vu = f->vu();
  for (int r = by; r < std::min(height_, by + bh); ++r) {
    const uint8_t* line = tex.data() + size_t(unsigned(r - by) & mask) * kAsphaltTexels;
    uint8_t* out = y + size_t(r) * width_;
    for (int x = bx; x < std::min(width_, bx + bw); ++x) {
      // The texture is indexed from the box's own corner, so its pattern travels with the box.
      unsigned t = unsigned(x - bx) & mask;
      int v = between ? (line[t] + line[(t + 1) & mask] + 1) / 2 : line[t];
      out[x] = Clamp(110 + v);
    }
  }
  for (int r = by / 2; r < std::min(height_ / 2, (by + bh) / 2); ++r)
    for (int x = bx; x < std::min(width_, bx + bw); ++x) vu[size_t(r) * width_ + x] = 128;
}

// a + n clamped to a byte, in 16 bits so that the loops vectorise.
inline uint8_t AddClamped(uint8_t a, int n) {
  // A byte plus a noise value lies between -128 and 382, so the 16-bit sum can't overflow.
  int16_t v = int16_t(int16_t(a) + int16_t(n));
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void SynthCamera::AddNoise(uint64_t n, Scene scene, Nv21Frame* f) {
  const int8_t* noise = world_->noise.data();
  // Luma and chroma use different salts, as does each channel, so their noise offsets are drawn
  // separately. A new offset for each frame makes the noise change even in a static scene.
  const int8_t* ny = noise + Hash(n, uint32_t(channel_) * 2) % kNoiseSpan;
  const int8_t* nc = noise + Hash(n, uint32_t(channel_) * 2 + 1) % kNoiseSpan;
  uint8_t* y = f->y();
  size_t ys = size_t(width_) * size_t(height_);
  uint8_t* vu = f->vu();
  size_t cs = ys / 2;
  if (scene == Scene::kDark) {
    // Night: a quarter of the light, and the picture processing smooths more.
    for (size_t i = 0; i < ys; ++i) y[i] = AddClamped(uint8_t(16 + ((y[i] - 16) >> 2)), ny[i] >> 1);
    for (size_t i = 0; i < cs; ++i) vu[i] = AddClamped(uint8_t(128 + ((vu[i] - 128) >> 2)), nc[i] >> 2);
  } else {
    for (size_t i = 0; i < ys; ++i) y[i] = AddClamped(y[i], ny[i]);
    for (size_t i = 0; i < cs; ++i) vu[i] = AddClamped(vu[i], nc[i] >> 1);
  }
}

// The order matters: the three bands overwrite the whole frame, so a reused one needs no clearing,
// and the code comes after the noise so that its cells stay flat. A picture too small for the code
// is still drawn, but without it.
void SynthCamera::Render(uint64_t n, Scene scene, Nv21Frame* f) {
  if (f->width != width_ || f->height != height_) f->Resize(width_, height_);
  DrawBars(n, scene, f);
  DrawScenery(n, scene, f);
  DrawRoad(n, scene, f);
  uint8_t* y = f->y();
  uint8_t* vu = f->vu();

  if (scene == Scene::kMotion) DrawPasser(n, f);
  AddNoise(n, scene, f);

  // The block code, flat, with neutral chroma.
  if (width_ < kCodeColumns * kCodeCell || height_ < kCodeRows * kCodeCell) return;
  int top = height_ - kCodeRows * kCodeCell;
  // Bit 0 is the top left cell, and bits run left to right, then down. Only the low kCodeBits bits
  // of n are stored, so the number read back wraps beyond them.
  for (int bit = 0; bit < kCodeBits; ++bit) {
    int cx = (bit % kCodeColumns) * kCodeCell, cy = top + (bit / kCodeColumns) * kCodeCell;
    uint8_t v = (n >> bit) & 1 ? kCodeWhite : kCodeBlack;
    for (int r = cy; r < cy + kCodeCell; ++r) std::memset(y + size_t(r) * width_ + cx, v, kCodeCell);
    for (int r = cy / 2; r < (cy + kCodeCell) / 2; ++r) std::memset(vu + size_t(r) * width_ + cx, 128, kCodeCell);
  }
}

// Returns the number that Render stamped, or -1 if the picture is too small or a cell is neither
// clearly light nor clearly dark. The cell layout has to match the one in Render. The stride is
// separate from the width, so padded rows work.
int64_t ReadBlockCode(const uint8_t* y, int stride, int width, int height) {
  if (width < kCodeColumns * kCodeCell || height < kCodeRows * kCodeCell) return -1;
  int top = height - kCodeRows * kCodeCell;
  int64_t n = 0;
  for (int bit = 0; bit < kCodeBits; ++bit) {
    // Sampling 8x8 pixels from 4 pixels inside the cell keeps its top and left borders, where
    // neighbours may bleed in, out of the mean.
    int cx = (bit % kCodeColumns) * kCodeCell + 4, cy = top + (bit / kCodeColumns) * kCodeCell + 4;
    int sum = 0;
    for (int r = cy; r < cy + 8; ++r)
      for (int x = cx; x < cx + 8; ++x) sum += y[size_t(r) * stride + x];
    int mean = sum / 64;
    // A mean of 235 sets the bit and 16 leaves it 0, while 81 to 160 is ambiguous and rejects the
    // whole code rather than return a wrong number.
    if (mean > 160)
      n |= int64_t(1) << bit;
    else if (mean > 80)
      return -1;
  }
  return n;
}

}  // namespace bbmedia
