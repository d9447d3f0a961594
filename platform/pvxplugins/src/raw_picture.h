// Raw pictures between the media plug-ins: the 4:2:0 layouts NV12, NV21 and
// I420 and packed 4:2:2 YUYV, their sizes, a frame's bytes out of a buffer,
// and the work picture (I420 without padding) that the image processor turns
// and mirrors with its own loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libpvxcore/libpvxcore.h"

struct SwsContext;

namespace pvxmedia {

// NV12, NV21, I420 or YUYV.
bool IsRawPicture(uint32_t fourcc);
// Bytes of one raw frame of width x height (0 for another code).
size_t RawFrameSize(uint32_t fourcc, int width, int height);
// The four-character code under key (text "NV21" or a number) into *fourcc;
// false when absent. A text of another length gives 0.
bool ReadFourcc(const pvx_structure* s, const char* key, uint32_t* fourcc);

// The buffer's bytes as one run: its only memory, or its memories copied
// into *scratch. false when they add up to another size than expected.
bool FrameBytes(pvx_buffer* buffer, size_t expected, std::vector<uint8_t>* scratch, const uint8_t** data,
                size_t* got);

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
// The crop inside a width x height picture: a zero width or height takes the
// rest of the picture, a crop past it is cut back; origin and size even.
Rect ClampCrop(Rect crop, int width, int height);

// The work picture: Y (w x h), then U and V (w/2 x h/2 each).
struct I420Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;
  void Resize(int w, int h);
  uint8_t* y() { return data.data(); }
  uint8_t* u() { return data.data() + size_t(width) * height; }
  uint8_t* v() { return u() + size_t(width / 2) * (height / 2); }
  const uint8_t* y() const { return data.data(); }
  const uint8_t* u() const { return data.data() + size_t(width) * height; }
  const uint8_t* v() const { return u() + size_t(width / 2) * (height / 2); }
};

// in turned clockwise by degrees (0, 90, 180, 270), then mirrored left to
// right when flip is set, into out (90 and 270 exchange the sides).
void RotatePicture(const I420Picture& in, int degrees, bool flip, I420Picture* out);
// The picture in the raw layout fourcc into out (RawFrameSize bytes).
void WriteRaw(const I420Picture& in, uint32_t fourcc, uint8_t* out);

// libswscale between a crop of a raw frame and a picture of another size or
// pixel layout.
class Scaler {
 public:
  Scaler() = default;
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // The crop of the raw frame (fourcc, width x height at data) into out at
  // its size (out->width x out->height set by the caller, data sized).
  bool ToI420(uint32_t fourcc, const uint8_t* data, int width, int height, const Rect& crop, I420Picture* out);
  // The whole raw frame as XRGB words (0xXXRRGGBB) of out_w x out_h.
  bool ToXrgb(uint32_t fourcc, const uint8_t* data, int width, int height, int out_w, int out_h, uint32_t* out);

 private:
  bool Run(uint32_t fourcc, const uint8_t* data, int width, int height, const Rect& crop, int dst_format, int out_w,
           int out_h, uint8_t* const dst[4], const int dst_stride[4]);
  SwsContext* ctx_ = nullptr;
  std::vector<uint8_t> in_, out_;  // aligned copies
};

}  // namespace pvxmedia
