/*
 * Makes picture material from seeded pseudo-random numbers: a tiling asphalt texture with halved
 * levels, an NV21 roadside strip and a block of clipped Gaussian noise. Each maker starts its own
 * generator and draws from it in a fixed order, so adding or moving one draw changes what comes
 * after it. Smooth gives asphalt and scenery their soft detail, and Clamp8 holds their luma within
 * 16 to 235.
 */
#include "synth_textures.h"

#include <algorithm>
#include <cmath>

namespace bbmedia {
namespace {

uint8_t Clamp8(int v) { return uint8_t(std::min(235, std::max(16, v))); }

// Value noise that tiles: random values on a lattice of cell pixels,
// bilinearly between them; w and h multiples of cell. Range about +-amp.
std::vector<int16_t> Smooth(int w, int h, int cell, int amp, Rng* rng) {
  // w must be at least cell, since only gh is kept from becoming 0.
  int gw = w / cell, gh = std::max(1, h / cell);
  std::vector<int> grid(size_t(gw) * size_t(gh));
  for (int& g : grid) g = rng->Below(2 * amp + 1) - amp;
  std::vector<int16_t> out(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    int gy = y / cell, fy = y % cell;
    // The lattice wraps, so the last cell blends into the first and opposite edges join.
    int gy1 = (gy + 1) % gh;
    for (int x = 0; x < w; ++x) {
      int gx = x / cell, fx = x % cell;
      int gx1 = (gx + 1) % gw;
      int a = grid[size_t(gy % gh) * gw + gx], b = grid[size_t(gy % gh) * gw + gx1];
      int c = grid[size_t(gy1) * gw + gx], d = grid[size_t(gy1) * gw + gx1];
      int top = a * (cell - fx) + b * fx, bottom = c * (cell - fx) + d * fx;
      // The weights add up to cell in each direction, hence the division: with cell 2, a 10, b 20,
      // fx 1 and fy 0, top is 30 and the result 30 * 2 / 4 = 15.
      out[size_t(y) * w + x] = int16_t((top * (cell - fy) + bottom * fy) / (cell * cell));
    }
  }
  return out;
}

}  // namespace

TexturePyramid MakeAsphalt(int size, uint32_t seed) {
  Rng rng(seed);
  TexturePyramid t;
  t.size = size;
  std::vector<int16_t> stones = Smooth(size, size, 2, 12, &rng);
  std::vector<int16_t> patches = Smooth(size, size, std::max(2, size / 8), 14, &rng);
  std::vector<uint8_t> l0(size_t(size) * size);
  // The three parts add at most 12 + 14 + 14 = 40 either way, so luma starts between 65 and 145
  // and only crossing cracks can reach the lower clamp.
  for (size_t i = 0; i < l0.size(); ++i) l0[i] = Clamp8(kAsphaltLuma + stones[i] + patches[i] + rng.Below(29) - 14);
  // Cracks: dark random walks.
  for (int k = 0; k < 6; ++k) {
    int x = rng.Below(size), y = rng.Below(size);
    for (int s = 0; s < size; ++s) {
      l0[size_t(y) * size + x] = Clamp8(l0[size_t(y) * size + x] - 35);
      x = (x + rng.Below(3) - 1 + size) % size;
      y = (y + 1) % size;
    }
  }
  t.levels.push_back(std::move(l0));
  for (int s = size / 2; s >= 4; s /= 2) {
    // The push_back below may move the levels, so up must not be used after it.
    const std::vector<uint8_t>& up = t.levels.back();
    std::vector<uint8_t> down(size_t(s) * s);
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const uint8_t* p = up.data() + size_t(2 * y) * (2 * s) + 2 * x;
        down[size_t(y) * s + x] = uint8_t((p[0] + p[1] + p[2 * s] + p[2 * s + 1] + 2) / 4);
      }
    t.levels.push_back(std::move(down));
  }
  return t;
}

SceneryStrip MakeScenery(int width, int height, int scale_px, uint32_t seed) {
  Rng rng(seed);
  SceneryStrip s;
  s.width = width;
  s.height = height;
  s.y.assign(size_t(width) * height, 175);
  s.vu.assign(size_t(width) * size_t(height / 2), 128);
  const int unit = std::max(1, scale_px);
  // Leaves and walls get their detail from two noise fields of the strip.
  int w8 = (width + 7) / 8 * 8, h8 = (height + 7) / 8 * 8;
  // Rows of both fields are w8 long, a multiple of both cell sizes, so they are indexed with w8
  // and not width.
  std::vector<int16_t> leaves = Smooth(w8, h8, 2, 28, &rng);
  std::vector<int16_t> blotch = Smooth(w8, h8, 8, 18, &rng);
  int verge = height * 4 / 5;
  // The top left pixel of each 2 x 2 block sets its chroma. Callers must keep x and y inside the
  // strip, and width must be even for the byte at x + 1.
  auto put = [&](int x, int y, int luma, int v, int u) {
    s.y[size_t(y) * width + x] = Clamp8(luma);
    if ((x & 1) == 0 && (y & 1) == 0 && y / 2 < height / 2) {
      s.vu[size_t(y / 2) * width + x] = uint8_t(v);
      s.vu[size_t(y / 2) * width + x + 1] = uint8_t(u);
    }
  };
  // Sky above everything: light blue with a gentle gradient.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(x, y, 185 - 20 * y / std::max(1, height), 118, 142);
  int x0 = 0;
  while (x0 < width) {
    int seg = std::min(width - x0, (40 + rng.Below(220)) * unit);
    int kind = rng.Below(20);  // 0-8 tree, 9-15 building, others a gap with a pole
    if (kind < 9) {
      int top = height * (5 + rng.Below(40)) / 100;
      int base = 60 + rng.Below(40);
      int cx = x0 + seg / 2, half = std::max(1, seg / 2);
      for (int x = x0; x < x0 + seg; ++x) {
        int d = std::abs(x - cx) * 100 / half;  // 0 centre, 100 edge
        // The crown is a parabola: with top 20 and verge 80 its edge (d 100) starts at 20 + 60 *
        // 10000 / 20000 = 50. The leaves shift this by up to 4 rows, so t can fall below 0.
        int t = top + (verge - top) * d * d / 20000 + leaves[size_t(top) * w8 + x] / 6;
        for (int y = std::max(0, t); y < verge; ++y) {
          size_t i = size_t(y) * w8 + x;
          put(x, y, base + leaves[i] + blotch[i] / 2, 108 + blotch[i] / 4, 112 - blotch[i] / 6);
        }
      }
    } else if (kind < 16) {
      int top = height * (10 + rng.Below(45)) / 100;
      int wall = 105 + rng.Below(80), wv = 128 + rng.Below(14), wu = 128 - rng.Below(14);
      int cw = (10 + rng.Below(8)) * unit, ch = (12 + rng.Below(8)) * unit;
      for (int x = x0; x < x0 + seg; ++x)
        for (int y = top; y < verge; ++y) {
          // With cw 12, columns 0 to 4 of each cell are wall and 5 to 11 window.
          bool window = (x - x0) % cw > cw / 3 && (y - top) % ch > ch / 3 && x - x0 > unit && x0 + seg - x > unit;
          int l = window ? wall - 55 + blotch[size_t(y) * w8 + x] : wall + blotch[size_t(y) * w8 + x] / 3;
          put(x, y, l + rng.Below(9) - 4, window ? 126 : wv, window ? 134 : wu);
        }
    } else {
      // A pole may reach past its segment; the next one is drawn later and can cover it.
      int px = x0 + rng.Below(std::max(1, seg)), pw = std::max(1, 3 * unit);
      int top = height * (5 + rng.Below(30)) / 100;
      for (int x = px; x < std::min(width, px + pw); ++x)
        for (int y = top; y < verge; ++y) put(x, y, 50, 128, 128);
    }
    x0 += seg;
  }
  // The verge: grass with some detail.
  for (int y = verge; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      size_t i = size_t(y) * w8 + x;
      put(x, y, 95 + leaves[i] / 2 + blotch[i], 110, 106);
    }
  return s;
}

std::vector<int8_t> MakeNoise(size_t n, double sigma, uint32_t seed) {
  Rng rng(seed);
  std::vector<int8_t> out(n);
  // The limit has to fit int8_t: sigma 31 gives 124.
  int limit = int(std::lround(4 * sigma));
  for (size_t i = 0; i < n; i += 2) {
    // Box-Muller: two normal values from two uniform ones.
    double u1 = (rng.Next() + 1.0) / 4294967297.0, u2 = rng.Next() / 4294967296.0;
    // The + 1.0 keeps u1 above 0, where the logarithm would be infinite.
    double r = std::sqrt(-2 * std::log(u1)) * sigma;
    int a = int(std::lround(r * std::cos(6.283185307179586 * u2)));
    int b = int(std::lround(r * std::sin(6.283185307179586 * u2)));
    out[i] = int8_t(std::min(limit, std::max(-limit, a)));
    if (i + 1 < n) out[i + 1] = int8_t(std::min(limit, std::max(-limit, b)));
  }
  return out;
}

}  // namespace bbmedia
