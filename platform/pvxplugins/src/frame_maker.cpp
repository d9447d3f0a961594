/*
 * Turns one NV21 picture into a captured frame in two steps: Open checks the settings and fixes
 * the turned size, the buffer layout and, for H.264 and H.265, the encoder; Make then fills one
 * buffer per call. Open must succeed first, since Make relies on its sizes and encoder. Raw
 * formats are written straight into the caller's memories, while coded ones go through coded_ and
 * a shared size check and copy at the end. The rotation buffer, coded_ and the key frame schedule
 * persist from frame to frame.
 */
#include "frame_maker.h"

#include <algorithm>
#include <cstring>

#include "bbmedia/analysis.h"
#include "bbmedia/result.h"
#include "frame_convert.h"

namespace pvxcap {

bool FrameMaker::Open(const CaptureSettings& s, std::string* error) {
  settings_ = s;
  first_ = true;
  if (!bbmedia::ValidFrameSize(s.width, s.height)) {
    *error = "size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " refused (even, 16 to 4096)";
    return false;
  }
  if (!LookupFormat(s.fourcc, &format_)) {
    *error = "pixel format \"" + FourccText(s.fourcc) + "\" unknown";
    return false;
  }
  if (s.rotate != 0 && s.rotate != 90 && s.rotate != 180 && s.rotate != 270) {
    *error = "rotation " + std::to_string(s.rotate) + " refused (0, 90, 180 or 270)";
    return false;
  }
  bool swap = s.rotate == 90 || s.rotate == 270;
  out_w_ = swap ? s.height : s.width;
  out_h_ = swap ? s.width : s.height;
  // Sizes are those after rotation, so 640x480 turned by 90 is 480x640. Luma is 307200 bytes
  // either way: 4:2:0 takes 460800 in one memory or 307200 and 153600 in two, 4:2:2 and Bayer take
  // 614400.
  uint32_t luma = uint32_t(out_w_) * uint32_t(out_h_);
  sizes_.clear();
  switch (format_.kind) {
    case PixelKind::kNv12:
    case PixelKind::kNv21:
    case PixelKind::kI420:
      if (s.two_planes)
        sizes_ = {luma, luma / 2};
      else
        sizes_ = {luma * 3 / 2};
      break;
    case PixelKind::kYuyv:
    case PixelKind::kBayerBggr:
    case PixelKind::kBayerRggb:
      sizes_ = {luma * 2};
      break;
    case PixelKind::kJpeg:
    case PixelKind::kH264:
    case PixelKind::kH265:
      // Room for the largest coded picture; a larger one is refused.
      sizes_ = {luma * 2 + 65536};
      break;
  }
  // An encoder left from an earlier Open is closed even when the new format is raw.
  encoder_.Close();
  if (format_.kind == PixelKind::kH264 || format_.kind == PixelKind::kH265) {
    bbmedia::EncoderConfig c;
    c.codec = format_.kind == PixelKind::kH265 ? bbmedia::VideoCodec::kH265 : bbmedia::VideoCodec::kH264;
    c.width = out_w_;
    c.height = out_h_;
    // The key interval doubles as the frame rate, which fits a caller asking for one key frame a
    // second.
    c.fps = std::max(1, std::min(240, s.key_interval));
    // Without a given bitrate the encoder gets 4 bits per pixel: 1228800 bit/s for 640x480, while
    // 320x240 would get 307200 and is raised to 500000.
    c.bitrate = s.bitrate > 0 ? s.bitrate : std::max(500000, int(luma) * 4);
    if (encoder_.Open(c) != bbmedia::kOk) {
      *error = "the " + FourccText(s.fourcc) + " encoder did not open";
      return false;
    }
  }
  return true;
}

bool FrameMaker::Make(uint64_t n, const bbmedia::Nv21Frame& picture, FrameMemory* m, int count, bool* key,
                      std::string* error) {
  *key = false;
  // The picture is compared with the size before rotation, the memory count with the layout from
  // Open; the writes below depend on both.
  if (count != int(sizes_.size()) || picture.width != settings_.width || picture.height != settings_.height) {
    *error = "a frame of another layout";
    return false;
  }
  for (int i = 0; i < count; ++i) m[i].used = 0;
  const bbmedia::Nv21Frame* f = &picture;
  if (settings_.rotate != 0) {
    RotateNv21(picture, settings_.rotate, &turned_);
    f = &turned_;
  }
  uint32_t luma = uint32_t(out_w_) * uint32_t(out_h_);
  switch (format_.kind) {
    case PixelKind::kNv12:
    case PixelKind::kNv21:
    case PixelKind::kI420: {
      CopyLuma(*f, m[0].addr);
      uint8_t* chroma = count == 2 ? m[1].addr : m[0].addr + luma;
      if (format_.kind == PixelKind::kNv21)
        ChromaToNv21(*f, chroma);
      else if (format_.kind == PixelKind::kNv12)
        ChromaToNv12(*f, chroma);
      else
        ChromaToI420(*f, chroma);
      if (count == 2) {
        m[0].used = luma;
        m[1].used = luma / 2;
      } else {
        m[0].used = luma * 3 / 2;
      }
      *key = true;
      return true;
    }
    case PixelKind::kYuyv:
      ToYuyv(*f, m[0].addr);
      m[0].used = luma * 2;
      *key = true;
      return true;
    case PixelKind::kBayerBggr:
    case PixelKind::kBayerRggb:
      ToBayer(*f, format_.kind == PixelKind::kBayerRggb, m[0].addr);
      m[0].used = luma * 2;
      *key = true;
      return true;
    case PixelKind::kJpeg:
      if (bbmedia::EncodeJpeg(*f, 0, 0, settings_.jpeg_quality, &coded_) != bbmedia::kOk) {
        *error = "JPEG encoding failed";
        return false;
      }
      *key = true;
      break;
    case PixelKind::kH264:
    case PixelKind::kH265: {
      bool force = first_ || n >= next_key_;
      // The next key frame is counted from this one, not from multiples of the interval. With an
      // interval of 30 and frame 30 dropped by the caller, frame 31 is forced and the next is due
      // at 61.
      if (force) next_key_ = n + uint64_t(std::max(1, settings_.key_interval));
      first_ = false;
      if (encoder_.Encode(*f, int64_t(n), force, &coded_, key) != bbmedia::kOk || coded_.empty()) {
        *error = FourccText(settings_.fourcc) + " encoding failed";
        return false;
      }
      break;
    }
  }
  // Reached by the coded formats alone; the raw ones have returned with sizes known from Open.
  if (coded_.size() > m[0].capacity) {
    *error = "a coded frame of " + std::to_string(coded_.size()) + " bytes does not fit its buffer";
    return false;
  }
  std::memcpy(m[0].addr, coded_.data(), coded_.size());
  m[0].used = uint32_t(coded_.size());
  return true;
}

}  // namespace pvxcap
