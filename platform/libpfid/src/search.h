// Search settings shared by the face and the eye search.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pfid {

// A scale step from its tenths (0: the fallback), within 1.1 to 3.
inline double ScaleStep(uint32_t x10, double fallback) {
  return x10 ? std::clamp(x10 / 10.0, 1.1, 3.0) : fallback;
}

// Overlapping hits a face or an eye needs.
inline constexpr int kMinNeighbours = 3;

}  // namespace pfid
