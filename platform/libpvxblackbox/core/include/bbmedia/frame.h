// One NV21 picture: the Y plane (width x height), then interleaved V and U at
// half size in both directions (V first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bbmedia {

struct Nv21Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;

  void Resize(int w, int h) {
    width = w;
    height = h;
    data.assign(static_cast<size_t>(w) * h * 3 / 2, 0);
  }
  uint8_t* y() { return data.data(); }
  const uint8_t* y() const { return data.data(); }
  // V at even, U at odd positions of each row of width bytes.
  uint8_t* vu() { return data.data() + static_cast<size_t>(width) * height; }
  const uint8_t* vu() const { return data.data() + static_cast<size_t>(width) * height; }
};

// Sizes the core accepts: even, 16 to 4096.
inline bool ValidFrameSize(int w, int h) {
  return w >= 16 && h >= 16 && w <= 4096 && h <= 4096 && w % 2 == 0 && h % 2 == 0;
}

}  // namespace bbmedia
