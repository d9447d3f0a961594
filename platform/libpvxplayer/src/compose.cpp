/*
 * Builds the screen in two stages: Update scales a track's picture into that track's own buffer,
 * and Draw copies the buffers onto a black screen in stacking order. DrawZoom bypasses the buffers
 * and scales one window straight over the same screen, so whichever of the two ran last decides
 * what pixels() shows.
 */
#include "compose.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>

#include "libpvxplayer/libpvxplayer.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

constexpr int kMaxRectSide = PVXPLAYER_MAX_SIDE;

// Both formats have the same plane layout and differ only in the range they declare.
bool IsYuv420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

Scaler::~Scaler() { sws_freeContext(ctx_); }

// Dropping the context is what makes the next Scale rebuild with the new flags, since key_ does
// not hold them.
void Scaler::SetFlags(int flags) {
  sws_freeContext(ctx_);
  ctx_ = nullptr;
  flags_ = flags;
}

bool Scaler::Scale(const AVFrame* pic, int cx, int cy, int cw, int ch, uint32_t* dst, int stride, int w, int h) {
  bool yuv = IsYuv420(pic->format);
  if (!yuv && pic->format != AV_PIX_FMT_BGR0) {
    kPlayerLog.Print(-1, "display: picture format %d is not shown\n", pic->format);
    return false;
  }
  if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return false;
  // The decoder's full-range tag is not believed: the recordings are limited.
  AVPixelFormat src_fmt = yuv ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0;
  // The window's position is not part of the key: panning a zoom reuses the context, while
  // resizing it builds a new one.
  int key[5] = {cw, ch, int(src_fmt), w, h};
  if (!ctx_ || memcmp(key, key_, sizeof key) != 0) {
    sws_freeContext(ctx_);
    ctx_ = sws_getContext(cw, ch, src_fmt, w, h, AV_PIX_FMT_BGR0, flags_, nullptr, nullptr, nullptr);
    if (!ctx_) {
      kPlayerLog.Print(-1, "display: no scale from %dx%d to %dx%d\n", cw, ch, w, h);
      memset(key_, 0, sizeof key_);
      return false;
    }
    if (yuv) {
      const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
      // Limited range in (0), full range out (1), so luma 16 to 235 spreads over 0 to 255;
      // brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
      sws_setColorspaceDetails(ctx_, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    }
    memcpy(key_, key, sizeof key);
  }
  const uint8_t* src[4] = {};
  int src_stride[4] = {};
  if (yuv) {
    // Chroma planes have half the width and height, so offsets are halved and rounded down: cx 101
    // starts at chroma column 50.
    src[0] = pic->data[0] + size_t(cy) * size_t(pic->linesize[0]) + size_t(cx);
    src[1] = pic->data[1] + size_t(cy / 2) * size_t(pic->linesize[1]) + size_t(cx / 2);
    src[2] = pic->data[2] + size_t(cy / 2) * size_t(pic->linesize[2]) + size_t(cx / 2);
    for (int p = 0; p < 3; ++p) src_stride[p] = pic->linesize[p];
  } else {
    src[0] = pic->data[0] + size_t(cy) * size_t(pic->linesize[0]) + size_t(cx) * 4;
    src_stride[0] = pic->linesize[0];
  }
  uint8_t* out[4] = {reinterpret_cast<uint8_t*>(dst)};
  int out_stride[4] = {stride};
  return sws_scale(ctx_, src, src_stride, 0, ch, out, out_stride) == h;
}

void ClampWindow(int pic_w, int pic_h, int* x, int* y, int* w, int* h) {
  *w = std::min(*w, pic_w);
  *h = std::min(*h, pic_h);
  *x = std::clamp(*x, 0, pic_w - *w);
  *y = std::clamp(*y, 0, pic_h - *h);
}

Composer::Composer(int width, int height, int scale_flags)
    : width_(width), height_(height), screen_(size_t(width) * size_t(height), 0) {
  for (Scaler& s : scalers_) s.SetFlags(scale_flags);
  zoom_.SetFlags(scale_flags);
}

bool Composer::Update(const Placement& where, const AVFrame* pic) {
  if (where.track < 0 || where.track >= 4) return false;
  Scaled& s = scaled_[where.track];
  // Cleared first, so a failed update leaves the track undrawn instead of showing its old picture.
  s.valid = false;
  if (where.w <= 0 || where.h <= 0 || where.w > kMaxRectSide || where.h > kMaxRectSide) return false;
  s.where = where;
  s.pixels.resize(size_t(where.w) * size_t(where.h));
  s.valid = scalers_[where.track].Scale(pic, 0, 0, pic->width, pic->height, s.pixels.data(), where.w * 4, where.w,
                                        where.h);
  return s.valid;
}

void Composer::Drop(int track) {
  if (track >= 0 && track < 4) scaled_[track].valid = false;
}

void Composer::Draw(const std::vector<Placement>& shown) {
  std::fill(screen_.begin(), screen_.end(), 0);
  std::vector<Placement> order = shown;
  std::stable_sort(order.begin(), order.end(), [](const Placement& a, const Placement& b) {
    return a.top != b.top ? a.top < b.top : a.track < b.track;
  });
  for (const Placement& p : order) {
    if (p.track < 0 || p.track >= 4) continue;
    const Scaled& s = scaled_[p.track];
    // Only the size must match; position and order come from the list, so moving a track needs no
    // new Update.
    if (!s.valid || s.where.w != p.w || s.where.h != p.h) continue;
    int x0 = std::max(p.x, 0), y0 = std::max(p.y, 0);
    // Added in 64 bits, as x + w could overflow an int.
    int x1 = int(std::min<int64_t>(int64_t(p.x) + p.w, width_));
    int y1 = int(std::min<int64_t>(int64_t(p.y) + p.h, height_));
    if (x0 >= x1 || y0 >= y1) continue;
    // With x -20 and w 240, columns 0 to 219 are filled from buffer column 20 onward.
    for (int y = y0; y < y1; ++y)
      memcpy(&screen_[size_t(y) * size_t(width_) + size_t(x0)],
             &s.pixels[size_t(y - p.y) * size_t(p.w) + size_t(x0 - p.x)], size_t(x1 - x0) * 4);
  }
}

bool Composer::DrawZoom(const AVFrame* pic, int x, int y, int w, int h) {
  ClampWindow(pic->width, pic->height, &x, &y, &w, &h);
  // An empty window is refused by Scale and also ends in a black screen.
  if (!zoom_.Scale(pic, x, y, w, h, screen_.data(), width_ * 4, width_, height_)) {
    std::fill(screen_.begin(), screen_.end(), 0);
    return false;
  }
  return true;
}

}  // namespace pvxplayer
