// What the synthetic camera sees, made once per camera and picture size: the
// asphalt of the road (a texture with its smaller levels), the roadside
// scenery strip and a block of sensor noise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bbmedia {

// A square luma texture and its halved levels; level l is (size >> l) wide.
struct TexturePyramid {
  int size = 0;  // of level 0, a power of two
  std::vector<std::vector<uint8_t>> levels;
};

// Asphalt: fine grain, patches and a few cracks around a mid grey (in
// daylight); size a power of two.
constexpr int kAsphaltLuma = 105;
TexturePyramid MakeAsphalt(int size, uint32_t seed);

// The scenery seen beside the road: trees, buildings and gaps of sky above a
// verge, width x height luma and chroma (NV21 order, V then U, per 2 x 2
// pixels: width bytes a chroma row, height / 2 rows). The strip wraps
// around horizontally.
struct SceneryStrip {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> vu;
};
SceneryStrip MakeScenery(int width, int height, int scale_px, uint32_t seed);

// Signed sensor noise around 0 (standard deviation about sigma), n values.
std::vector<int8_t> MakeNoise(size_t n, double sigma, uint32_t seed);

// A small deterministic generator (xorshift).
struct Rng {
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9e3779b9u) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Uniform in [0, n).
  int Below(int n) { return int(Next() % uint32_t(n)); }
  uint32_t s;
};

}  // namespace bbmedia
