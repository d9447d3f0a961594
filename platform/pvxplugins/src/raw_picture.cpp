/*
 * Handles raw YUV frames in three stages: a buffer's memories become one run of bytes, libswscale
 * crops, scales and converts them, and plain loops turn the I420 result and write it in the asked
 * layout. Both public conversions of the scaler end in Run, which detours through aligned copies
 * when planes or strides are not aligned. The plane helpers share one convention: four entries,
 * with unused planes null or of zero bytes, and the first such entry ends the list.
 */
#include "raw_picture.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "plugin_props.h"

namespace pvxmedia {
namespace {

constexpr uint32_t kNv12 = PVX_FOURCC('N', 'V', '1', '2');
constexpr uint32_t kNv21 = PVX_FOURCC('N', 'V', '2', '1');
constexpr uint32_t kI420 = PVX_FOURCC('I', '4', '2', '0');
constexpr uint32_t kYuyv = PVX_FOURCC('Y', 'U', 'Y', 'V');

// IsRawPicture relies on the default, so a format added here is accepted there too and needs its
// case in the size and plane functions.
AVPixelFormat AvFormat(uint32_t fourcc) {
  switch (fourcc) {
    case kNv12: return AV_PIX_FMT_NV12;
    case kNv21: return AV_PIX_FMT_NV21;
    case kI420: return AV_PIX_FMT_YUV420P;
    case kYuyv: return AV_PIX_FMT_YUYV422;
    default: return AV_PIX_FMT_NONE;
  }
}

// Plane pointers and strides of the crop's origin in a raw frame.
void CropPlanes(uint32_t fourcc, const uint8_t* data, int w, int h, const Rect& c, const uint8_t* p[4],
                int stride[4]) {
  for (int i = 0; i < 4; ++i) {
    p[i] = nullptr;
    stride[i] = 0;
  }
  size_t luma = size_t(w) * h;
  if (fourcc == kYuyv) {
    // Two bytes per pixel; an even x starts on a whole Y0 U Y1 V group.
    p[0] = data + size_t(c.y) * w * 2 + size_t(c.x) * 2;
    stride[0] = w * 2;
    return;
  }
  p[0] = data + size_t(c.y) * w + c.x;
  stride[0] = w;
  if (fourcc == kI420) {
    size_t quarter = size_t(w / 2) * (h / 2);
    // For a 640x480 frame and a crop at 100,50 the chroma offset is 25 * 320 + 50 = 8050, in U and
    // again in V, which starts 76800 bytes after U.
    size_t at = size_t(c.y / 2) * (w / 2) + c.x / 2;
    p[1] = data + luma + at;
    p[2] = data + luma + quarter + at;
    stride[1] = stride[2] = w / 2;
  } else {
    // The x offset is not halved: a chroma pair takes two bytes and covers two pixels. An odd x
    // would start in the middle of a pair and exchange U and V.
    p[1] = data + luma + size_t(c.y / 2) * w + c.x;
    stride[1] = w;
  }
}

// One plane turned and mirrored: source sw x sh, rows of sw bytes.
void RotatePlane(const uint8_t* src, int sw, int sh, int degrees, bool flip, uint8_t* dst) {
  int dw = (degrees == 90 || degrees == 270) ? sh : sw;
  int dh = (degrees == 90 || degrees == 270) ? sw : sh;
  for (int r = 0; r < dh; ++r) {
    uint8_t* row = dst + size_t(r) * dw;
    for (int c = 0; c < dw; ++c) {
      // Mirroring acts on the output column, so it comes after the turn whatever the angle.
      int oc = flip ? dw - 1 - c : c;
      int sx, sy;
      switch (degrees) {
        // At 90 degrees the output's top left pixel (r 0, oc 0) comes from sx 0, sy sh - 1, the
        // source's bottom left.
        case 90: sx = r; sy = sh - 1 - oc; break;
        case 180: sx = sw - 1 - oc; sy = sh - 1 - r; break;
        case 270: sx = sw - 1 - r; sy = oc; break;
        default: sx = oc; sy = r; break;
      }
      row[c] = src[size_t(sy) * sw + sx];
    }
  }
}

}  // namespace

bool IsRawPicture(uint32_t fourcc) { return AvFormat(fourcc) != AV_PIX_FMT_NONE; }

// 640x480 gives 460800 bytes in the 4:2:0 layouts and 614400 in YUYV.
size_t RawFrameSize(uint32_t fourcc, int width, int height) {
  if (!IsRawPicture(fourcc) || width <= 0 || height <= 0) return 0;
  size_t luma = size_t(width) * size_t(height);
  if (fourcc == kYuyv) return 2 * luma;
  return luma + 2 * size_t(width / 2) * size_t(height / 2);
}

bool ReadFourcc(const pvx_structure* s, const char* key, uint32_t* fourcc) {
  const char* text = pvx_structure_get_string(s, key);
  if (text) {
    *fourcc = strlen(text) == 4 ? PVX_FOURCC(text[0], text[1], text[2], text[3]) : 0;
    return true;
  }
  int64_t number = 0;
  if (!pvxplug::ReadNumber(s, key, &number)) return false;
  *fourcc = uint32_t(number);
  return true;
}

bool FrameBytes(pvx_buffer* buffer, size_t expected, std::vector<uint8_t>* scratch, const uint8_t** data,
                size_t* got) {
  int n = pvx_buffer_get_memcnt(buffer);
  size_t total = 0;
  for (int i = 0; i < n; ++i) total += pvx_buffer_get_memory(buffer, i)->size;
  *got = total;
  // The total is already stored, so the caller can report it on failure. The test on n also covers
  // a buffer without memories when 0 bytes are expected.
  if (total != expected || n < 1) return false;
  // No copy here: the result points into the buffer and holds only as long as the buffer does.
  if (n == 1) {
    *data = static_cast<const uint8_t*>(pvx_buffer_get_memory(buffer, 0)->addr);
    return true;
  }
  scratch->resize(total);
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(buffer, i);
    // An empty memory is skipped because memcpy must not get a null pointer, even for 0 bytes.
    if (m->size) memcpy(scratch->data() + at, m->addr, m->size);
    at += m->size;
  }
  *data = scratch->data();
  return true;
}

Rect ClampCrop(Rect c, int width, int height) {
  // The origin is settled first because the size limits depend on it. In a 640 wide picture x 101
  // becomes 100, and a width of 601 is then cut to 540.
  c.x = std::clamp(c.x, 0, std::max(0, width - 2)) & ~1;
  c.y = std::clamp(c.y, 0, std::max(0, height - 2)) & ~1;
  if (c.w <= 0 || c.w > width - c.x) c.w = width - c.x;
  if (c.h <= 0 || c.h > height - c.y) c.h = height - c.y;
  c.w &= ~1;
  c.h &= ~1;
  return c;
}

// The plane accessors compute their offsets from width and height, so these must change together
// with the data.
void I420Picture::Resize(int w, int h) {
  width = w;
  height = h;
  data.resize(size_t(w) * h + 2 * size_t(w / 2) * (h / 2));
}

// The three planes are turned one by one, chroma at half size. in and out must be different
// pictures, since out is resized and written while in is read.
void RotatePicture(const I420Picture& in, int degrees, bool flip, I420Picture* out) {
  bool swap = degrees == 90 || degrees == 270;
  out->Resize(swap ? in.height : in.width, swap ? in.width : in.height);
  RotatePlane(in.y(), in.width, in.height, degrees, flip, out->y());
  RotatePlane(in.u(), in.width / 2, in.height / 2, degrees, flip, out->u());
  RotatePlane(in.v(), in.width / 2, in.height / 2, degrees, flip, out->v());
}

void WriteRaw(const I420Picture& in, uint32_t fourcc, uint8_t* out) {
  int w = in.width, h = in.height, cw = w / 2, ch = h / 2;
  size_t luma = size_t(w) * h, quarter = size_t(cw) * ch;
  if (fourcc == kI420) {
    // The work picture already has the I420 layout without padding.
    memcpy(out, in.data.data(), luma + 2 * quarter);
    return;
  }
  if (fourcc == kYuyv) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* y = in.y() + size_t(r) * w;
      // Rows r and r + 1 of an even r share a chroma row, which doubles the vertical chroma of
      // 4:2:0 for 4:2:2.
      const uint8_t* u = in.u() + size_t(r / 2) * cw;
      const uint8_t* v = in.v() + size_t(r / 2) * cw;
      uint8_t* o = out + size_t(r) * w * 2;
      for (int c = 0; c < cw; ++c) {
        o[4 * c] = y[2 * c];
        o[4 * c + 1] = u[c];
        o[4 * c + 2] = y[2 * c + 1];
        o[4 * c + 3] = v[c];
      }
    }
    return;
  }
  memcpy(out, in.y(), luma);
  // Only the order within the pairs differs: U first for NV12, V first for NV21.
  const uint8_t* first = fourcc == kNv12 ? in.u() : in.v();
  const uint8_t* second = fourcc == kNv12 ? in.v() : in.u();
  uint8_t* pairs = out + luma;
  for (size_t i = 0; i < quarter; ++i) {
    pairs[2 * i] = first[i];
    pairs[2 * i + 1] = second[i];
  }
}

// sws_freeContext accepts null, so a scaler that never ran needs no check.
Scaler::~Scaler() { sws_freeContext(ctx_); }

namespace {

constexpr int kAlign = 32;

bool Aligned(const uint8_t* const p[4], const int stride[4]) {
  for (int i = 0; i < 4 && p[i]; ++i)
    if (reinterpret_cast<uintptr_t>(p[i]) % kAlign || stride[i] % kAlign) return false;
  return true;
}

// Planes of rows[i] rows of bytes[i] bytes, laid out in buf with aligned
// strides.
void AlignedPlanes(const int bytes[4], const int rows[4], std::vector<uint8_t>* buf, uint8_t* p[4], int stride[4]) {
  // The extra kAlign bytes leave room to move the start forward by up to 31 bytes.
  size_t total = kAlign;
  for (int i = 0; i < 4; ++i) {
    // Rounded up to a multiple of 32: a row of 100 bytes gets a stride of 128.
    stride[i] = bytes[i] ? (bytes[i] + kAlign - 1) / kAlign * kAlign : 0;
    total += size_t(stride[i]) * rows[i];
  }
  buf->resize(total);
  uint8_t* at = buf->data() + (kAlign - reinterpret_cast<uintptr_t>(buf->data()) % kAlign) % kAlign;
  for (int i = 0; i < 4; ++i) {
    p[i] = bytes[i] ? at : nullptr;
    at += size_t(stride[i]) * rows[i];
  }
}

void CopyPlanes(const uint8_t* const from[4], const int from_stride[4], uint8_t* const to[4], const int to_stride[4],
                const int bytes[4], const int rows[4]) {
  // Row by row since the strides differ; just the picture's bytes are copied, not the padding.
  for (int i = 0; i < 4 && bytes[i]; ++i)
    for (int r = 0; r < rows[i]; ++r)
      memcpy(to[i] + size_t(r) * to_stride[i], from[i] + size_t(r) * from_stride[i], size_t(bytes[i]));
}

// Row bytes and rows of each plane of a raw layout or of the outputs.
void RawShape(uint32_t fourcc, int w, int h, int bytes[4], int rows[4]) {
  for (int i = 0; i < 4; ++i) bytes[i] = rows[i] = 0;
  if (fourcc == kYuyv) {
    bytes[0] = 2 * w;
    rows[0] = h;
    return;
  }
  bytes[0] = w;
  rows[0] = h;
  if (fourcc == kI420) {
    bytes[1] = bytes[2] = w / 2;
    rows[1] = rows[2] = h / 2;
  } else {
    bytes[1] = w;
    rows[1] = h / 2;
  }
}

void OutShape(int dst_format, int w, int h, int bytes[4], int rows[4]) {
  if (dst_format == AV_PIX_FMT_YUV420P) {
    RawShape(kI420, w, h, bytes, rows);
    return;
  }
  // Formats other than YUV420P are taken as one packed plane of 4 bytes per pixel.
  for (int i = 0; i < 4; ++i) bytes[i] = rows[i] = 0;
  bytes[0] = 4 * w;
  rows[0] = h;
}

}  // namespace

bool Scaler::Run(uint32_t fourcc, const uint8_t* data, int width, int height, const Rect& crop, int dst_format,
                 int out_w, int out_h, uint8_t* const dst[4], const int dst_stride[4]) {
  AVPixelFormat src_format = AvFormat(fourcc);
  if (src_format == AV_PIX_FMT_NONE || crop.w <= 0 || crop.h <= 0 || out_w <= 0 || out_h <= 0) return false;
  // The context is reused while sizes and formats stay the same and replaced when they change, so
  // steady frames pay for the setup once.
  ctx_ = sws_getCachedContext(ctx_, crop.w, crop.h, src_format, out_w, out_h, AVPixelFormat(dst_format),
                              SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!ctx_) return false;
  // libswscale's vector loops want planes and rows on aligned addresses: a
  // crop or a picture whose rows are not is copied in or out.
  const uint8_t* src[4];
  int src_stride[4];
  CropPlanes(fourcc, data, width, height, crop, src, src_stride);
  if (!Aligned(src, src_stride)) {
    int bytes[4], rows[4];
    uint8_t* p[4];
    int stride[4];
    RawShape(fourcc, crop.w, crop.h, bytes, rows);
    AlignedPlanes(bytes, rows, &in_, p, stride);
    CopyPlanes(src, src_stride, p, stride, bytes, rows);
    for (int i = 0; i < 4; ++i) {
      src[i] = p[i];
      src_stride[i] = stride[i];
    }
  }
  // sws_scale returns the number of rows written; fewer than out_h counts as failure.
  if (Aligned(dst, dst_stride)) return sws_scale(ctx_, src, src_stride, 0, crop.h, dst, dst_stride) == out_h;
  int bytes[4], rows[4];
  uint8_t* p[4];
  int stride[4];
  OutShape(dst_format, out_w, out_h, bytes, rows);
  AlignedPlanes(bytes, rows, &out_, p, stride);
  if (sws_scale(ctx_, src, src_stride, 0, crop.h, p, stride) != out_h) return false;
  const uint8_t* from[4] = {p[0], p[1], p[2], p[3]};
  CopyPlanes(from, stride, dst, dst_stride, bytes, rows);
  return true;
}

bool Scaler::ToI420(uint32_t fourcc, const uint8_t* data, int width, int height, const Rect& crop,
                    I420Picture* out) {
  // The target size is the size of out, so the caller must have called Resize.
  uint8_t* dst[4] = {out->y(), out->u(), out->v(), nullptr};
  int stride[4] = {out->width, out->width / 2, out->width / 2, 0};
  return Run(fourcc, data, width, height, crop, AV_PIX_FMT_YUV420P, out->width, out->height, dst, stride);
}

bool Scaler::ToXrgb(uint32_t fourcc, const uint8_t* data, int width, int height, int out_w, int out_h,
                    uint32_t* out) {
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
  int stride[4] = {out_w * 4, 0, 0, 0};
  Rect all{0, 0, width, height};
  // BGR0 in memory order reads as 0xXXRRGGBB in a little-endian word.
  return Run(fourcc, data, width, height, all, AV_PIX_FMT_BGR0, out_w, out_h, dst, stride);
}

}  // namespace pvxmedia
