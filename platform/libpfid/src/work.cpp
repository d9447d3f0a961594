/*
 * Divides the work buffer into areas that each start on a 64-byte boundary, so that sizing the
 * buffer and using it rest on the same arithmetic.
 */
#include "work.h"

namespace pfid {
namespace {
constexpr size_t kAlign = 64;
size_t Up(size_t v) { return (v + kAlign - 1) / kAlign * kAlign; }
}  // namespace

WorkLayout LayoutFor(uint32_t width, uint32_t height) {
  WorkLayout l;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return l;
  size_t pixels = size_t(width) * height;
  // For 640x480 this is 76,801, which puts crop, mask and queue at 76,800, 153,664 and 230,528.
  l.region_cap = pixels / 4 + 1;
  l.half = 0;
  l.crop = Up(l.half + size_t(width / 2) * (height / 2));
  l.mask = Up(l.crop + l.region_cap);
  l.queue = Up(l.mask + l.region_cap);
  l.total = Up(l.queue + l.region_cap * sizeof(int32_t)) + kAlign;  // room to align the start
  return l;
}

}  // namespace pfid
