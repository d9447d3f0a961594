// The video encoder of the encoder plug-in, apart from the framework: a raw
// frame (NV12, NV21, I420 or YUYV) scaled to the coded size when it differs,
// then H.264 (libx264) or H.265 (libx265) through libavcodec, or a JPEG
// picture per frame (libturbojpeg) for MJPG and JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raw_picture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace pvxmedia {

struct EncodeSettings {
  uint32_t codec = 0;      // H264, H265, MJPG or JPEG
  uint32_t in_fourcc = 0;  // raw layout of the input
  int in_w = 0, in_h = 0;
  int out_w = 0, out_h = 0;  // 0: as the input
  int fps_d = 30, fps_n = 1;  // fps_d / fps_n frames a second
  int64_t bitrate = 0;        // bit/s
  int gop = 30;               // a key frame every gop frames
  int min_qp = -1, max_qp = -1;  // -1: the codec's own
  int profile = 0;            // H.264 1 baseline, 2 main, 3 high; H.265 1 main; 0 the codec's own
  int level = 0;              // 41 is 4.1; 0 the codec's own
  int jpeg_quality = 90;
  // Speed against size: the libx264/libx265 preset and thread count (0 by
  // the frame size).
  std::string preset = "ultrafast";
  int threads = 0;
};

// The quantiser range of a codec, and what the settings are clamped to.
constexpr int kMaxVideoQp = 51;

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // false with *error set for settings it refuses or a codec that does not
  // open. qp values are clamped to 0-51, the JPEG quality to 1-100.
  bool Open(const EncodeSettings& settings, std::string* error);
  void Close();

  const EncodeSettings& settings() const { return s_; }
  // Bytes of one input frame.
  size_t in_size() const { return in_size_; }
  // Room for the largest coded frame.
  size_t max_out_size() const { return max_out_; }
  // The opened libavcodec context (null for JPEG).
  const AVCodecContext* context() const { return ctx_; }

  // One frame of in_size() bytes: its access unit (Annex B with parameter
  // sets before each key frame) or JPEG picture into *out; *key for a
  // picture that decodes alone. false with *error set.
  bool Encode(const uint8_t* frame, std::vector<uint8_t>* out, bool* key, std::string* error);

 private:
  bool OpenVideo(std::string* error);
  bool EncodeJpeg(std::vector<uint8_t>* out, std::string* error);
  bool EncodeVideo(std::vector<uint8_t>* out, bool* key, std::string* error);

  EncodeSettings s_;
  size_t in_size_ = 0, max_out_ = 0;
  Scaler scaler_;
  I420Picture picture_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  int64_t pts_ = 0;
  void* tj_ = nullptr;
};

}  // namespace pvxmedia
