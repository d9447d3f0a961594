/*
 * Draws one camera's picture at the capture size, from a clip file when a usable one exists and
 * from the synthetic scene otherwise. Refresh makes that choice by setting or clearing clip_, and
 * Render only follows it, so a new clip or scene shows up after the next Refresh. While clip_ is
 * set, sws_ is the scaler made for its size.
 */
#include "camera_picture.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include "board/board_file.h"

namespace pvxcap {

std::string ClipFilePath(int camera) { return "/sim/camera" + std::to_string(camera) + ".y4m"; }

CameraPicture::CameraPicture(int camera, int width, int height)
    : camera_(camera), width_(width), height_(height), synth_(camera, width, height) {}

CameraPicture::~CameraPicture() {
  if (sws_) sws_freeContext(sws_);
}

bool CameraPicture::Refresh(std::string* error) {
  scene_ = bbmedia::ReadScene(camera_);
  struct stat st;
  std::string path = ClipFilePath(camera_);
  // A missing clip is no error. Clearing clip_seen_ makes the same file open again should it come
  // back.
  if (BoardStat(path, &st) < 0) {
    clip_.reset();
    clip_seen_ = false;
    return true;
  }
  int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (clip_seen_ && st.st_dev == clip_dev_ && st.st_ino == clip_ino_ && st.st_size == clip_size_ &&
      mtime == clip_mtime_ns_)
    return true;
  // Noted before Open, so a refused clip gives its error once; later calls return true without a
  // clip until the file's identity changes.
  clip_seen_ = true;
  clip_dev_ = st.st_dev;
  clip_ino_ = st.st_ino;
  clip_size_ = st.st_size;
  clip_mtime_ns_ = mtime;
  auto clip = std::make_unique<Y4mClip>();
  if (!clip->Open(path, error)) {
    clip_.reset();
    return false;
  }
  if (sws_) sws_freeContext(sws_);
  sws_ = sws_getContext(clip->width(), clip->height(), AV_PIX_FMT_YUV420P, width_, height_, AV_PIX_FMT_NV21,
                        SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) {
    clip_.reset();
    *error = path + ": no scaler for it";
    return false;
  }
  clip_ = std::move(clip);
  return true;
}

bool CameraPicture::Render(uint64_t n, bbmedia::Nv21Frame* out, std::string* error) {
  if (!clip_) {
    synth_.Render(n, scene_, out);
    return true;
  }
  // The clip loops: with 90 frames, n = 200 reads frame 200 % 90 = 20.
  if (!clip_->ReadFrame(size_t(n % clip_->frames()), &clip_frame_)) {
    *error = ClipFilePath(camera_) + ": a frame could not be read";
    return false;
  }
  if (out->width != width_ || out->height != height_) out->Resize(width_, height_);
  // Chroma sides round up: a 641-pixel row has 321 chroma samples.
  int cw = (clip_->width() + 1) / 2, ch = (clip_->height() + 1) / 2;
  const uint8_t* y = clip_frame_.data();
  const uint8_t* u = y + size_t(clip_->width()) * clip_->height();
  const uint8_t* v = u + size_t(cw) * ch;
  const uint8_t* src[4] = {y, u, v, nullptr};
  int src_stride[4] = {clip_->width(), cw, cw, 0};
  uint8_t* dst[4] = {out->y(), out->vu(), nullptr, nullptr};
  int dst_stride[4] = {width_, width_, 0, 0};
  sws_scale(sws_, src, src_stride, 0, clip_->height(), dst, dst_stride);
  return true;
}

}  // namespace pvxcap
