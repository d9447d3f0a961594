// Pictures to and from JPEG files (libturbojpeg): the capture of a decoded
// frame, and the still pictures the player shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;

namespace pvxplayer {

// Largest side of a still picture.
constexpr int kMaxStillSide = 8192;
// Largest still file read.
constexpr int64_t kMaxStillBytes = 64 << 20;

// A JPEG of picture (4:2:0 limited range, or XRGB) at its own size. 0, or -1
// (logged).
int EncodeJpeg(const AVFrame* picture, int quality, std::vector<uint8_t>* jpeg);

// Writes data to board path through a temporary file in the same folder,
// synced, then renamed over it: 0, or -1 with nothing left behind (logged).
int WriteFileWhole(const std::string& path, const std::vector<uint8_t>& data);

// Reads and decodes the still picture at board path into an XRGB frame
// (AV_PIX_FMT_BGR0). The header is checked first: a picture with a side
// above kMaxStillSide, or a file that is no JPEG or too large, is refused.
// 0 with *picture set (the caller frees it), or -1 (logged).
int DecodeStill(const std::string& path, AVFrame** picture);

}  // namespace pvxplayer
