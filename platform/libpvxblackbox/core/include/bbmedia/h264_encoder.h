// H.264 of one channel through libavcodec's libx264 (or H.265 through its
// libx265): NV21 in, Annex B out. No B-frames; key frames only where the
// caller forces them (each an IDR that starts with the parameter sets);
// bit-rate changes apply at the next frame.
#pragma once

#include <cstdint>
#include <vector>

#include "bbmedia/frame.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace bbmedia {

enum class VideoCodec { kH264, kH265 };

struct EncoderConfig {
  VideoCodec codec = VideoCodec::kH264;
  int width = 0;
  int height = 0;
  int fps = 30;         // time base of the frame counter
  int bitrate = 0;      // bit/s
  int threads = 0;      // 0: by the frame size (1 to 4)
};

class H264Encoder {
 public:
  H264Encoder() = default;
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // 0, or kErrInvalid / kErrGeneral (logged).
  int Open(const EncoderConfig& config);
  void Close();
  bool is_open() const { return ctx_ != nullptr; }

  // Takes effect with the next frame. 0 or kErrInvalid.
  int SetBitRate(int bitrate);

  // Encodes one frame (pts counts frames); out receives its packet, key is
  // set for an IDR. 0, or kErrGeneral. An empty out means the encoder held
  // the frame back (never with the options used here).
  int Encode(const Nv21Frame& frame, int64_t pts, bool force_key, std::vector<uint8_t>* out, bool* key);

 private:
  void ApplyRate(int bitrate);

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* pkt_ = nullptr;
  int pending_rate_ = 0;
  std::vector<uint8_t> planar_;  // H.265: the picture as I420
};

}  // namespace bbmedia
