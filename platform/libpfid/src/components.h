// Connected parts of an eye crop: the iris-and-pupil blob (the largest dark
// component) and the eye opening (that blob with the white next to it).
// Works in the caller's buffers: the crop, a mask of the same size and a
// queue of as many int32.
#pragma once

#include <cstdint>

namespace pfid {

struct EyeCrop {
  const uint8_t* pixels;  // width x height, rows packed
  uint8_t* mask;
  int32_t* queue;
  int width, height;
};

struct Component {
  int area = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // bounding box, inclusive
  double cx = 0, cy = 0;                 // centroid
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};

// The largest 8-connected component of pixels at or below dark_level,
// preferring those that do not touch the crop's top row (a brow reaching
// into the region). Leaves the mask marking it. area 0 when none.
Component DarkBlob(EyeCrop& crop, int dark_level);

// The blob found by DarkBlob with the pixels at or above white_level that are
// connected to white within 3 pixels of it. area_white: those white pixels.
Component Opening(EyeCrop& crop, const Component& blob, int white_level, int* area_white);

}  // namespace pfid
