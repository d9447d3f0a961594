// Software conversions of the capture source, all from one NV21 picture: a
// rotation by quarter turns, and the raw output layouts. Planes are written
// without padding; y and chroma may lie in two memories.
#pragma once

#include <cstdint>

#include "bbmedia/frame.h"

namespace pvxcap {

// in turned clockwise by degrees (0, 90, 180, 270) into out; 90 and 270
// exchange width and height.
void RotateNv21(const bbmedia::Nv21Frame& in, int degrees, bbmedia::Nv21Frame* out);

// The luma plane (width x height) and the chroma of a 4:2:0 layout
// (width x height / 2): VU pairs (NV21), UV pairs (NV12) or the U plane then
// the V plane (I420).
void CopyLuma(const bbmedia::Nv21Frame& in, uint8_t* y);
void ChromaToNv21(const bbmedia::Nv21Frame& in, uint8_t* chroma);
void ChromaToNv12(const bbmedia::Nv21Frame& in, uint8_t* chroma);
void ChromaToI420(const bbmedia::Nv21Frame& in, uint8_t* chroma);

// Packed 4:2:2, Y0 U Y1 V (width x height x 2 bytes); each chroma row serves
// two lines.
void ToYuyv(const bbmedia::Nv21Frame& in, uint8_t* out);

// A Bayer mosaic of the picture's RGB (BT.601, limited range), 16-bit
// little-endian samples with 12 bits used. BGGR: blue at even rows and
// columns, red at odd rows and columns; RGGB the other way round.
void ToBayer(const bbmedia::Nv21Frame& in, bool red_first, uint8_t* out);

}  // namespace pvxcap
