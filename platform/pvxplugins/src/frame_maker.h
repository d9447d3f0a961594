// Turns the camera's NV21 picture into one captured frame of the asked
// format: rotated in software first, then converted or encoded into the
// memories of one buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbmedia/frame.h"
#include "bbmedia/h264_encoder.h"
#include "capture_format.h"

namespace pvxcap {

struct CaptureSettings {
  int width = 0;   // of the picture, before rotation
  int height = 0;
  uint32_t fourcc = 0;
  int rotate = 0;         // 0, 90, 180, 270
  bool two_planes = false;  // luma and chroma in two memories (4:2:0 layouts)
  int key_interval = 30;  // coded streams: an IDR every that many frames
  int bitrate = 0;        // coded streams: bit/s, 0 by the size
  int jpeg_quality = 85;
};

// The memories of one frame.
struct FrameMemory {
  uint8_t* addr = nullptr;
  uint32_t capacity = 0;
  uint32_t used = 0;
};

class FrameMaker {
 public:
  // false with *error set for settings it refuses (size, code, rotation) or
  // an encoder that does not open.
  bool Open(const CaptureSettings& settings, std::string* error);

  int out_width() const { return out_w_; }
  int out_height() const { return out_h_; }
  const PixelFormat& format() const { return format_; }
  // The layout of a buffer: 1 or 2 memories and their capacities.
  const std::vector<uint32_t>& memory_sizes() const { return sizes_; }

  // Frame n of the capture from its picture (at the settings' size). false
  // with *error set when the encoder fails or a coded frame does not fit.
  bool Make(uint64_t n, const bbmedia::Nv21Frame& picture, FrameMemory* memories, int count, bool* key,
            std::string* error);

 private:
  CaptureSettings settings_;
  PixelFormat format_{};
  int out_w_ = 0;
  int out_h_ = 0;
  std::vector<uint32_t> sizes_;
  bbmedia::Nv21Frame turned_;
  bbmedia::H264Encoder encoder_;
  std::vector<uint8_t> coded_;
  uint64_t next_key_ = 0;
  bool first_ = true;
};

}  // namespace pvxcap
