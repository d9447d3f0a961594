#include "bbmedia/h264_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>

#include "bbmedia/result.h"

namespace bbmedia {
namespace {

// The VBV buffer bounds every frame; 4 MiB keeps the largest one well below
// the 5 MiB a chunk may hold.
constexpr int64_t kMaxVbvBits = 4LL * 1024 * 1024 * 8;
// The finest quantiser the rate control may use: a picture with little
// detail or motion (parked, at night) is coded at this quality and takes
// fewer bits than the rate allows, as a camera's encoder gives it, instead
// of spending them on sensor noise.
constexpr int kMinQp = 26;

}  // namespace

H264Encoder::~H264Encoder() { Close(); }

void H264Encoder::Close() {
  if (ctx_) avcodec_free_context(&ctx_);
  if (frame_) av_frame_free(&frame_);
  if (pkt_) av_packet_free(&pkt_);
}

void H264Encoder::ApplyRate(int bitrate) {
  ctx_->bit_rate = bitrate;
  ctx_->rc_max_rate = bitrate;
  ctx_->rc_buffer_size = int(std::min<int64_t>(bitrate, kMaxVbvBits));
}

int H264Encoder::Open(const EncoderConfig& c) {
  Close();
  if (!ValidFrameSize(c.width, c.height) || c.fps <= 0 || c.fps > 240 || c.bitrate <= 0) {
    kMediaLog.Print(-1, "H264Encoder::Open: invalid %dx%d at %d fps, %d bit/s\n", c.width, c.height, c.fps,
                    c.bitrate);
    return kErrInvalid;
  }
  // The encoder's statistics are not ours to print.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  bool hevc = c.codec == VideoCodec::kH265;
  const char* name = hevc ? "libx265" : "libx264";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    kMediaLog.Print(-1, "H264Encoder::Open: %s is not available\n", name);
    return kErrGeneral;
  }
  ctx_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  pkt_ = av_packet_alloc();
  if (!ctx_ || !frame_ || !pkt_) {
    Close();
    return kErrGeneral;
  }
  ctx_->width = c.width;
  ctx_->height = c.height;
  ctx_->time_base = AVRational{1, c.fps};
  ctx_->framerate = AVRational{c.fps, 1};
  // libx265 takes planar pictures only.
  AVPixelFormat format = hevc ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV21;
  ctx_->pix_fmt = format;
  ctx_->max_b_frames = 0;
  // Key frames come only when the caller forces them.
  ctx_->gop_size = 100000;
  ctx_->keyint_min = 1;
  // Sliced threads: libx264's own choice (one per core) costs more than it
  // gives on these pictures; four serve 1080p, one small frames.
  ctx_->thread_count = c.threads > 0 ? c.threads : std::min(4, std::max(1, c.width * c.height / (640 * 360)));
  // Never a global header: SPS and PPS go in front of every IDR.
  ctx_->flags &= ~AV_CODEC_FLAG_GLOBAL_HEADER;
  ctx_->qmin = kMinQp;
  ApplyRate(c.bitrate);
  pending_rate_ = c.bitrate;
  av_opt_set(ctx_->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
  av_opt_set(ctx_->priv_data, "forced-idr", "1", 0);
  if (hevc)
    av_opt_set(ctx_->priv_data, "x265-params", "repeat-headers=1:scenecut=0:keyint=-1:bframes=0:log-level=error", 0);
  else
    av_opt_set(ctx_->priv_data, "x264-params", "repeat-headers=1:scenecut=0:keyint=infinite", 0);
  int r = avcodec_open2(ctx_, codec, nullptr);
  if (r < 0) {
    kMediaLog.Print(-1, "H264Encoder::Open: avcodec_open2 failed (%d)\n", r);
    Close();
    return kErrGeneral;
  }
  frame_->format = format;
  frame_->width = c.width;
  frame_->height = c.height;
  return kOk;
}

int H264Encoder::SetBitRate(int bitrate) {
  if (bitrate <= 0) return kErrInvalid;
  pending_rate_ = bitrate;
  return kOk;
}

int H264Encoder::Encode(const Nv21Frame& f, int64_t pts, bool force_key, std::vector<uint8_t>* out, bool* key) {
  out->clear();
  *key = false;
  if (!ctx_ || f.width != ctx_->width || f.height != ctx_->height) return kErrGeneral;
  if (pending_rate_ != ctx_->bit_rate) ApplyRate(pending_rate_);
  // The encoder only reads the planes.
  frame_->data[0] = const_cast<uint8_t*>(f.y());
  frame_->linesize[0] = f.width;
  if (ctx_->pix_fmt == AV_PIX_FMT_YUV420P) {
    size_t quarter = size_t(f.width / 2) * (f.height / 2);
    planar_.resize(2 * quarter);
    const uint8_t* vu = f.vu();
    for (size_t i = 0; i < quarter; ++i) {
      planar_[i] = vu[2 * i + 1];
      planar_[quarter + i] = vu[2 * i];
    }
    frame_->data[1] = planar_.data();
    frame_->data[2] = planar_.data() + quarter;
    frame_->linesize[1] = frame_->linesize[2] = f.width / 2;
  } else {
    frame_->data[1] = const_cast<uint8_t*>(f.vu());
    frame_->linesize[1] = f.width;
  }
  frame_->pts = pts;
  frame_->pict_type = force_key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame_->key_frame = force_key ? 1 : 0;
  int r = avcodec_send_frame(ctx_, frame_);
  if (r < 0) {
    kMediaLog.Print(-1, "H264Encoder::Encode: send_frame failed (%d)\n", r);
    return kErrGeneral;
  }
  for (;;) {
    r = avcodec_receive_packet(ctx_, pkt_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      kMediaLog.Print(-1, "H264Encoder::Encode: receive_packet failed (%d)\n", r);
      return kErrGeneral;
    }
    out->insert(out->end(), pkt_->data, pkt_->data + pkt_->size);
    if (pkt_->flags & AV_PKT_FLAG_KEY) *key = true;
    av_packet_unref(pkt_);
  }
  return kOk;
}

}  // namespace bbmedia
