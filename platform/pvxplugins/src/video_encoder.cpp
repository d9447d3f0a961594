/*
 * Turns raw frames into coded ones in two stages that share picture_: Encode has the scaler fill
 * it with I420 at the output size, then the video or the JPEG path compresses it. Open must
 * succeed first. It keeps its own corrected copy of the settings and creates either a libavcodec
 * context or a TurboJPEG handle, never both, and Encode picks its path by which one exists. Close
 * drops whichever is there, so it serves reopening, failure and destruction alike.
 */
#include "video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <turbojpeg.h>

#include <algorithm>

#include "capture_format.h"
#include "libpvxcore/libpvxcore.h"

namespace pvxmedia {
namespace {

constexpr uint32_t kH264 = PVX_FOURCC('H', '2', '6', '4');
constexpr uint32_t kH265 = PVX_FOURCC('H', '2', '6', '5');
constexpr uint32_t kMjpg = PVX_FOURCC('M', 'J', 'P', 'G');
constexpr uint32_t kJpeg = PVX_FOURCC('J', 'P', 'E', 'G');
constexpr int kMaxSide = 4096;
constexpr int64_t kMaxBitrate = 200000000;

// Gives the x264 profile name, or null for a number outside 1 to 3, which OpenVideo turns into a
// refusal. H264ProfileId must know the same numbers, because OpenVideo calls it only after this
// check.
const char* H264Profile(int p) {
  switch (p) {
    case 1: return "baseline";
    case 2: return "main";
    case 3: return "high";
    default: return nullptr;
  }
}

int H264ProfileId(int p) {
  switch (p) {
    case 1: return FF_PROFILE_H264_BASELINE;
    case 2: return FF_PROFILE_H264_MAIN;
    case 3: return FF_PROFILE_H264_HIGH;
    default: return FF_PROFILE_UNKNOWN;
  }
}

}  // namespace

VideoEncoder::~VideoEncoder() { Close(); }

// May be called at any time, also twice: the libavcodec free calls null the pointers they are
// given, while tjDestroy takes its handle by value, so tj_ is cleared by hand. The settings and
// sizes stay as they were.
void VideoEncoder::Close() {
  if (ctx_) avcodec_free_context(&ctx_);
  if (frame_) av_frame_free(&frame_);
  if (pkt_) av_packet_free(&pkt_);
  if (tj_) tjDestroy(tj_);
  tj_ = nullptr;
}

// Checks run from the cheap and common to the codec itself. The old encoder is closed before
// anything is checked, so a refused call leaves the object closed, not running with its former
// settings.
bool VideoEncoder::Open(const EncodeSettings& settings, std::string* error) {
  Close();
  s_ = settings;
  if (s_.out_w == 0) s_.out_w = s_.in_w;
  if (s_.out_h == 0) s_.out_h = s_.in_h;
  // 4:2:0 chroma has half the width and height, so both must be even for the planes and the width
  // / 2 strides to come out exact. It is applied after the zero output sizes have taken the
  // input's.
  auto even = [](int v) { return v >= 16 && v <= kMaxSide && v % 2 == 0; };
  if (s_.codec != kH264 && s_.codec != kH265 && s_.codec != kMjpg && s_.codec != kJpeg) {
    *error = "codec " + pvxcap::FourccText(s_.codec) + " unknown (H264, H265, MJPG, JPEG)";
    return false;
  }
  if (!IsRawPicture(s_.in_fourcc)) {
    *error = "input " + pvxcap::FourccText(s_.in_fourcc) + " refused: NV12, NV21, I420 or YUYV only";
    return false;
  }
  if (!even(s_.in_w) || !even(s_.in_h) || !even(s_.out_w) || !even(s_.out_h)) {
    *error = "size " + std::to_string(s_.in_w) + "x" + std::to_string(s_.in_h) + " to " + std::to_string(s_.out_w) +
             "x" + std::to_string(s_.out_h) + " refused (even, 16 to 4096)";
    return false;
  }
  // Accepts up to 240 frames a second without dividing: 240/1 passes, 241/1 does not, and
  // 30000/1001 passes as 30000 <= 240240. Both terms must be positive because each becomes a
  // denominator in OpenVideo.
  if (s_.fps_d < 1 || s_.fps_n < 1 || s_.fps_d > 240 * s_.fps_n) {
    *error = "rate " + std::to_string(s_.fps_d) + "/" + std::to_string(s_.fps_n) + " refused";
    return false;
  }
  s_.jpeg_quality = std::clamp(s_.jpeg_quality, 1, 100);
  if (s_.min_qp >= 0) s_.min_qp = std::min(s_.min_qp, kMaxVideoQp);
  if (s_.max_qp >= 0) s_.max_qp = std::min(s_.max_qp, kMaxVideoQp);
  // Crossed limits are settled in favour of the minimum: min 40 with max 30 becomes 40 to 40. A
  // limit of -1 is left out, so the codec's default stays.
  if (s_.min_qp >= 0 && s_.max_qp >= 0 && s_.max_qp < s_.min_qp) s_.max_qp = s_.min_qp;
  in_size_ = RawFrameSize(s_.in_fourcc, s_.in_w, s_.in_h);
  picture_.Resize(s_.out_w, s_.out_h);
  pts_ = 0;
  // JPEG returns before the bit rate and gop checks, since neither is used for single pictures and
  // either may be 0 here.
  if (s_.codec == kMjpg || s_.codec == kJpeg) {
    tj_ = tjInitCompress();
    if (!tj_) {
      *error = "no JPEG compressor";
      return false;
    }
    max_out_ = tjBufSize(s_.out_w, s_.out_h, TJSAMP_420);
    return true;
  }
  if (s_.bitrate <= 0 || s_.bitrate > kMaxBitrate) {
    *error = "bit rate " + std::to_string(s_.bitrate) + " refused";
    return false;
  }
  if (s_.gop <= 0) {
    *error = "gop " + std::to_string(s_.gop) + " refused";
    return false;
  }
  if (!OpenVideo(error)) {
    Close();
    return false;
  }
  // A coded picture never needs much more than its raw size.
  max_out_ = size_t(s_.out_w) * s_.out_h * 3 / 2 + 1024 * 1024;
  return true;
}

// May fail with ctx_, frame_ or pkt_ already allocated. It leaves them for Open to free through
// Close, so a new early return here needs no cleanup of its own.
bool VideoEncoder::OpenVideo(std::string* error) {
  // The codec libraries' statistics are not ours to print.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  bool hevc = s_.codec == kH265;
  const char* name = hevc ? "libx265" : "libx264";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    *error = std::string(name) + " is not available";
    return false;
  }
  ctx_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  pkt_ = av_packet_alloc();
  if (!ctx_ || !frame_ || !pkt_) {
    *error = "no memory for the encoder";
    return false;
  }
  ctx_->width = s_.out_w;
  ctx_->height = s_.out_h;
  // The time base is the inverse of the frame rate, so one pts step is one frame: fps_d 30000 and
  // fps_n 1001 give a tick of 1001/30000 s. EncodeVideo relies on this when it counts pts_ up by
  // one.
  ctx_->time_base = AVRational{s_.fps_n, s_.fps_d};
  ctx_->framerate = AVRational{s_.fps_d, s_.fps_n};
  ctx_->pix_fmt = AV_PIX_FMT_YUV420P;
  // Without B frames the packets leave in input order, which lets the caller put the input's time
  // stamp on the output.
  ctx_->max_b_frames = 0;
  ctx_->gop_size = s_.gop;
  ctx_->keyint_min = s_.gop;
  ctx_->bit_rate = s_.bitrate;
  ctx_->rc_max_rate = s_.bitrate;
  // The buffer holds one second at the maximum rate, which bounds how far a large key frame can
  // run above the average.
  ctx_->rc_buffer_size = int(std::min<int64_t>(s_.bitrate, INT32_MAX));
  if (s_.min_qp >= 0) ctx_->qmin = s_.min_qp;
  if (s_.max_qp >= 0) ctx_->qmax = s_.max_qp;
  // One thread for each 640x360 of picture, from 1 to 4: 320x240 gives 0 and is raised to 1,
  // 1280x720 gives 4, 1920x1080 gives 9 and is cut to 4.
  ctx_->thread_count = s_.threads > 0 ? s_.threads : std::min(4, std::max(1, s_.out_w * s_.out_h / (640 * 360)));
  // Never a global header: the parameter sets go in front of every key frame.
  ctx_->flags &= ~AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(ctx_->priv_data, "preset", s_.preset.c_str(), 0);
  // Turns off lookahead and frame reordering delay, so a frame's packet can be fetched right after
  // it is sent.
  av_opt_set(ctx_->priv_data, "tune", "zerolatency", 0);
  av_opt_set(ctx_->priv_data, "forced-idr", "1", 0);
  std::string params;
  if (hevc) {
    if (s_.profile != 0) {
      if (s_.profile != 1) {
        *error = "H.265 profile " + std::to_string(s_.profile) + " refused (1 main)";
        return false;
      }
      av_opt_set(ctx_->priv_data, "profile", "main", 0);
      ctx_->profile = FF_PROFILE_HEVC_MAIN;
    }
    // Equal keyint and min-keyint with scene cuts off fix the key frame distance at gop.
    // repeat-headers puts the parameter sets in the stream again, so a reader can start at a later
    // key frame.
    params = "repeat-headers=1:scenecut=0:bframes=0:log-level=none:keyint=" + std::to_string(s_.gop) +
             ":min-keyint=" + std::to_string(s_.gop);
    if (s_.min_qp >= 0) params += ":qpmin=" + std::to_string(s_.min_qp);
    if (s_.max_qp >= 0) params += ":qpmax=" + std::to_string(s_.max_qp);
    // x265 takes the level as a decimal text, so 41 becomes "4.1" and 50 becomes "5.0".
    if (s_.level > 0) params += ":level-idc=" + std::to_string(s_.level / 10) + "." + std::to_string(s_.level % 10);
    av_opt_set(ctx_->priv_data, "x265-params", params.c_str(), 0);
  } else {
    if (s_.profile != 0) {
      const char* p = H264Profile(s_.profile);
      if (!p) {
        *error = "H.264 profile " + std::to_string(s_.profile) + " refused (1 baseline, 2 main, 3 high)";
        return false;
      }
      av_opt_set(ctx_->priv_data, "profile", p, 0);
      ctx_->profile = H264ProfileId(s_.profile);
    }
    params = "repeat-headers=1:scenecut=0";
    // The fast presets leave out what main and high add, and the stream
    // would then say baseline.
    if (s_.profile >= 2) params += ":cabac=1";
    if (s_.profile == 3) params += ":8x8dct=1";
    av_opt_set(ctx_->priv_data, "x264-params", params.c_str(), 0);
  }
  if (s_.level > 0) ctx_->level = s_.level;
  int r = avcodec_open2(ctx_, codec, nullptr);
  if (r < 0) {
    char text[128];
    av_strerror(r, text, sizeof text);
    *error = std::string(name) + " did not open: " + text;
    return false;
  }
  frame_->format = AV_PIX_FMT_YUV420P;
  frame_->width = s_.out_w;
  frame_->height = s_.out_h;
  return true;
}

bool VideoEncoder::Encode(const uint8_t* frame, std::vector<uint8_t>* out, bool* key, std::string* error) {
  out->clear();
  *key = false;
  if (!ctx_ && !tj_) {
    *error = "not open";
    return false;
  }
  Rect all{0, 0, s_.in_w, s_.in_h};
  if (!scaler_.ToI420(s_.in_fourcc, frame, s_.in_w, s_.in_h, all, &picture_)) {
    *error = "the scaler failed";
    return false;
  }
  // Each JPEG decodes alone, so each counts as a key picture.
  if (tj_) {
    *key = true;
    return EncodeJpeg(out, error);
  }
  return EncodeVideo(out, key, error);
}

bool VideoEncoder::EncodeJpeg(std::vector<uint8_t>* out, std::string* error) {
  const unsigned char* planes[3] = {picture_.y(), picture_.u(), picture_.v()};
  int strides[3] = {picture_.width, picture_.width / 2, picture_.width / 2};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With a null jpeg pointer TurboJPEG allocates the output itself, so it has to go back through
  // tjFree on both paths, after the copy into *out.
  if (tjCompressFromYUVPlanes(tj_, planes, picture_.width, strides, picture_.height, TJSAMP_420, &jpeg, &size,
                              s_.jpeg_quality, TJFLAG_FASTDCT) != 0) {
    *error = std::string("JPEG: ") + tjGetErrorStr2(tj_);
    if (jpeg) tjFree(jpeg);
    return false;
  }
  out->assign(jpeg, jpeg + size);
  tjFree(jpeg);
  return true;
}

bool VideoEncoder::EncodeVideo(std::vector<uint8_t>* out, bool* key, std::string* error) {
  // The frame only borrows picture_'s planes and has no reference-counted buffer, so libavcodec
  // copies what it keeps and the next Encode may overwrite picture_. The pointers are set anew for
  // each frame.
  frame_->data[0] = picture_.y();
  frame_->data[1] = picture_.u();
  frame_->data[2] = picture_.v();
  frame_->linesize[0] = picture_.width;
  frame_->linesize[1] = frame_->linesize[2] = picture_.width / 2;
  frame_->pts = pts_++;
  int r = avcodec_send_frame(ctx_, frame_);
  if (r < 0) {
    *error = "send_frame failed (" + std::to_string(r) + ")";
    return false;
  }
  for (;;) {
    r = avcodec_receive_packet(ctx_, pkt_);
    // EAGAIN means the codec wants another frame first. That is no failure: Encode then returns
    // true, possibly with *out empty, and callers must allow for it.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      *error = "receive_packet failed (" + std::to_string(r) + ")";
      return false;
    }
    out->insert(out->end(), pkt_->data, pkt_->data + pkt_->size);
    if (pkt_->flags & AV_PKT_FLAG_KEY) *key = true;
    av_packet_unref(pkt_);
  }
  return true;
}

}  // namespace pvxmedia
