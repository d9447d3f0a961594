/*
 * Rotates an NV21 frame and rewrites it in other layouts: separate luma and chroma planes, packed
 * YUYV or Bayer samples. Rows are taken as packed without padding, and sides must be even, since
 * one chroma pair serves two by two pixels. Output buffers must already be large enough; only
 * RotateNv21 sizes its target.
 */
#include "frame_convert.h"

#include <algorithm>
#include <cstring>

namespace pvxcap {
namespace {

uint8_t Clamp8(int v) { return uint8_t(std::min(255, std::max(0, v))); }

// Turns a plane of w x h cells of cell bytes clockwise by degrees.
void RotatePlane(const uint8_t* src, int w, int h, int cell, int degrees, uint8_t* dst) {
  const size_t c = size_t(cell);
  if (degrees == 180) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* s = src + size_t(r) * w * c;
      uint8_t* d = dst + size_t(h - 1 - r) * w * c;
      for (int x = 0; x < w; ++x) std::memcpy(d + size_t(w - 1 - x) * c, s + size_t(x) * c, c);
    }
    return;
  }
  // 90: the source's column x becomes row x, its last row the first column.
  // 270: the source's column x becomes row w - 1 - x, its first row the first column.
  const int dw = h;
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = src + size_t(r) * w * c;
    // For 90 on a 4 x 2 source, row 1, x 0 goes to row 0, column 2 - 1 - 1 = 0: the first cell of
    // a target 2 wide.
    int dcol = degrees == 90 ? h - 1 - r : r;
    for (int x = 0; x < w; ++x) {
      int drow = degrees == 90 ? x : w - 1 - x;
      std::memcpy(dst + (size_t(drow) * dw + dcol) * c, s + size_t(x) * c, c);
    }
  }
}

// Widens 8 bits to 12 by repeating the top four bits below, so 0 stays 0 and 255 becomes 4095,
// then stores the low byte first.
void PutSample(uint8_t* out, size_t i, int v) {
  uint16_t s = uint16_t((v << 4) | (v >> 4));
  out[2 * i] = uint8_t(s & 0xff);
  out[2 * i + 1] = uint8_t(s >> 8);
}

}  // namespace

// degrees must be 0, 90, 180 or 270. For a real turn, in and out must be different frames, as
// cells are written while the source is still being read.
void RotateNv21(const bbmedia::Nv21Frame& in, int degrees, bbmedia::Nv21Frame* out) {
  if (degrees == 0) {
    *out = in;
    return;
  }
  bool swap = degrees == 90 || degrees == 270;
  int ow = swap ? in.height : in.width, oh = swap ? in.width : in.height;
  if (out->width != ow || out->height != oh) out->Resize(ow, oh);
  RotatePlane(in.y(), in.width, in.height, 1, degrees, out->y());
  // A V and U pair moves as one 2-byte cell, which keeps V first.
  RotatePlane(in.vu(), in.width / 2, in.height / 2, 2, degrees, out->vu());
}

void CopyLuma(const bbmedia::Nv21Frame& in, uint8_t* y) { std::memcpy(y, in.y(), size_t(in.width) * in.height); }

void ChromaToNv21(const bbmedia::Nv21Frame& in, uint8_t* chroma) {
  std::memcpy(chroma, in.vu(), size_t(in.width) * in.height / 2);
}

void ChromaToNv12(const bbmedia::Nv21Frame& in, uint8_t* chroma) {
  const uint8_t* vu = in.vu();
  size_t n = size_t(in.width) * in.height / 2;
  for (size_t i = 0; i < n; i += 2) {
    chroma[i] = vu[i + 1];
    chroma[i + 1] = vu[i];
  }
}

// The U plane comes first, then V: 640 x 480 gives 76,800 bytes of each.
void ChromaToI420(const bbmedia::Nv21Frame& in, uint8_t* chroma) {
  const uint8_t* vu = in.vu();
  size_t quarter = size_t(in.width / 2) * (in.height / 2);
  uint8_t* u = chroma;
  uint8_t* v = chroma + quarter;
  for (size_t i = 0; i < quarter; ++i) {
    v[i] = vu[2 * i];
    u[i] = vu[2 * i + 1];
  }
}

// YUYV carries chroma on every row, so each chroma row is used twice: row 0 of it for picture rows
// 0 and 1.
void ToYuyv(const bbmedia::Nv21Frame& in, uint8_t* out) {
  const int w = in.width;
  for (int r = 0; r < in.height; ++r) {
    const uint8_t* y = in.y() + size_t(r) * w;
    const uint8_t* vu = in.vu() + size_t(r / 2) * w;
    uint8_t* o = out + size_t(r) * w * 2;
    for (int x = 0; x < w; x += 2) {
      o[2 * x] = y[x];
      o[2 * x + 1] = vu[x + 1];
      o[2 * x + 2] = y[x + 1];
      o[2 * x + 3] = vu[x];
    }
  }
}

void ToBayer(const bbmedia::Nv21Frame& in, bool red_first, uint8_t* out) {
  const int w = in.width;
  for (int r = 0; r < in.height; ++r) {
    const uint8_t* y = in.y() + size_t(r) * w;
    const uint8_t* vu = in.vu() + size_t(r / 2) * w;
    bool even_row = (r & 1) == 0;
    for (int x = 0; x < w; ++x) {
      // The weights are scaled by 256, and adding 128 rounds before the shift. Luma 235 without
      // colour gives (298 * 219 + 128) >> 8 = 255.
      int c = 298 * (y[x] - 16), d = vu[(x & ~1) + 1] - 128, e = vu[x & ~1] - 128;
      bool even_col = (x & 1) == 0;
      // The site's colour: green where row and column parity differ.
      int v;
      // With red_first, red sits at even row and column and blue at odd ones; without it they
      // change places.
      if (even_row != even_col) {
        v = Clamp8((c - 100 * d - 208 * e + 128) >> 8);
      } else if (even_row == red_first) {
        v = Clamp8((c + 409 * e + 128) >> 8);
      } else {
        v = Clamp8((c + 516 * d + 128) >> 8);
      }
      PutSample(out, size_t(r) * w + x, v);
    }
  }
}

}  // namespace pvxcap
