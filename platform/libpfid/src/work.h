// The work buffer's layout: the half-size copy of the image, then the eye
// crop, its mask and the queue of the component search. An eye region holds
// at most a quarter of the image's pixels (regions are at most half a face
// wide and high, a face at most the image's smaller side).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pfid {

struct WorkLayout {
  size_t half = 0;       // offset of the half-size copy ((w/2) x (h/2) bytes)
  size_t crop = 0;       // the eye crop (region_cap bytes)
  size_t mask = 0;       // its mask (region_cap bytes)
  size_t queue = 0;      // component search queue (region_cap int32)
  size_t region_cap = 0; // largest eye region, pixels
  size_t total = 0;
};

// Layout for images up to width x height; total 0 when they are too large.
WorkLayout LayoutFor(uint32_t width, uint32_t height);

// The largest image side the kit takes.
inline constexpr uint32_t kMaxSide = 8192;

}  // namespace pfid
