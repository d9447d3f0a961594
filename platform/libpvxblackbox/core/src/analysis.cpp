/*
 * Measures how much a picture changed since the last one, encodes pictures as JPEG and replays
 * scripted analysis results. MotionMeter keeps the block means of the last frame, so its answer
 * depends on the order in which frames reach the same object. EncodeJpeg scales an NV21 frame to
 * planar 4:2:0 and compresses it; EncodeJpegWithin calls it at falling quality until the result
 * fits a byte limit. ReadAnalysisScript turns a board file into sorted steps, and Due picks those
 * that fall into a span of time.
 */
#include "bbmedia/analysis.h"

#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bbmedia/result.h"
#include "bbmedia/synth_camera.h"
#include "board/board_file.h"

namespace bbmedia {

const char* const kLaneScriptFile = "/sim/adas.lane";
const char* const kStopNGoScriptFile = "/sim/adas.stopngo";

// Mean absolute difference between the 8 x 8 block means of this frame and the last. The bottom 32
// rows stay out, because the block code there changes with the frame number and would count as
// motion. A 640 x 360 frame gives 80 x 41 blocks. The result is -1 when not one block fits, and
// also for the first frame or one of a new size, which then becomes the base for the next call.
int MotionMeter::Measure(const Nv21Frame& f) {
  int w = f.width / 8, h = (f.height - kCodeRows * kCodeCell) / 8;
  if (w <= 0 || h <= 0) return -1;
  std::vector<uint16_t> cur(size_t(w) * size_t(h));
  const uint8_t* y = f.y();
  for (int by = 0; by < h; ++by)
    for (int bx = 0; bx < w; ++bx) {
      unsigned sum = 0;
      for (int r = 0; r < 8; ++r) {
        const uint8_t* p = y + size_t(by * 8 + r) * size_t(f.width) + size_t(bx) * 8;
        for (int c = 0; c < 8; ++c) sum += p[c];
      }
      cur[size_t(by) * size_t(w) + size_t(bx)] = uint16_t(sum / 64);
    }
  int level = -1;
  if (w == w_ && h == h_ && prev_.size() == cur.size()) {
    uint64_t diff = 0;
    for (size_t i = 0; i < cur.size(); ++i) diff += uint64_t(std::abs(int(cur[i]) - int(prev_[i])));
    level = int(diff / cur.size());
  }
  prev_.swap(cur);
  w_ = w;
  h_ = h;
  return level;
}

namespace {

constexpr int kRowAlign = 32;

int AlignUp(int bytes) { return (bytes + kRowAlign - 1) / kRowAlign * kRowAlign; }

// Moves p up by 0 to 31 bytes; the outer remainder turns a shift of 32 into 0 when p is aligned
// already. The buffers are allocated kRowAlign bytes larger to leave room for this.
uint8_t* AlignPointer(uint8_t* p) {
  return p + (kRowAlign - reinterpret_cast<uintptr_t>(p) % kRowAlign) % kRowAlign;
}

}  // namespace

// The frame's own size is taken when both output sizes are 0. out is written on success and left
// alone on failure.
int EncodeJpeg(const Nv21Frame& frame, int out_width, int out_height, int quality, std::vector<uint8_t>* out) {
  if (out_width == 0 && out_height == 0) {
    out_width = frame.width;
    out_height = frame.height;
  }
  if (!out || !ValidFrameSize(frame.width, frame.height) || frame.data.size() < size_t(frame.width) * frame.height * 3 / 2 ||
      !ValidFrameSize(out_width, out_height) || quality < 1 || quality > 100) {
    kMediaLog.Print(-1, "EncodeJpeg: %dx%d to %dx%d at quality %d refused\n", frame.width, frame.height, out_width,
                    out_height, quality);
    return kErrInvalid;
  }
  SwsContext* sws = sws_getContext(frame.width, frame.height, AV_PIX_FMT_NV21, out_width, out_height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) {
    kMediaLog.Print(-1, "EncodeJpeg: no scaler\n");
    return kErrGeneral;
  }
  // libswscale's vector loops read and write whole aligned blocks: rows and
  // planes go through buffers aligned to 32 bytes (a 240-pixel row is not).
  const int src_row = AlignUp(frame.width);
  std::vector<uint8_t> src_buf(size_t(src_row) * (frame.height + frame.height / 2) + kRowAlign);
  uint8_t* src_y = AlignPointer(src_buf.data());
  // Chroma follows luma at the same row length: a row holds width / 2 pairs, so width bytes again,
  // and there are half as many rows.
  uint8_t* src_vu = src_y + size_t(src_row) * frame.height;
  for (int r = 0; r < frame.height; ++r)
    memcpy(src_y + size_t(r) * src_row, frame.y() + size_t(r) * frame.width, size_t(frame.width));
  for (int r = 0; r < frame.height / 2; ++r)
    memcpy(src_vu + size_t(r) * src_row, frame.vu() + size_t(r) * frame.width, size_t(frame.width));
  const int y_row = AlignUp(out_width), c_row = AlignUp(out_width / 2);
  size_t ysize = size_t(y_row) * out_height, csize = size_t(c_row) * (out_height / 2);
  std::vector<uint8_t> planes(ysize + 2 * csize + kRowAlign);
  uint8_t* base = AlignPointer(planes.data());
  uint8_t* dst[4] = {base, base + ysize, base + ysize + csize, nullptr};
  int dst_stride[4] = {y_row, c_row, c_row, 0};
  const uint8_t* src[4] = {src_y, src_vu, nullptr, nullptr};
  int src_stride[4] = {src_row, src_row, 0, 0};
  sws_scale(sws, src, src_stride, 0, frame.height, dst, dst_stride);
  sws_freeContext(sws);

  tjhandle tj = tjInitCompress();
  if (!tj) {
    kMediaLog.Print(-1, "EncodeJpeg: %s\n", tjGetErrorStr());
    return kErrGeneral;
  }
  const unsigned char* in[3] = {dst[0], dst[1], dst[2]};
  // Given a null pointer, turbojpeg allocates the output itself, so tjFree has to release it on
  // the error path too.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int r = tjCompressFromYUVPlanes(tj, in, out_width, dst_stride, out_height, TJSAMP_420, &jpeg, &size, quality,
                                  TJFLAG_FASTDCT);
  if (r != 0) {
    kMediaLog.Print(-1, "EncodeJpeg: %s\n", tjGetErrorStr2(tj));
    tjFree(jpeg);
    tjDestroy(tj);
    return kErrGeneral;
  }
  out->assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  return kOk;
}

int EncodeJpegWithin(const Nv21Frame& frame, int out_width, int out_height, int quality, size_t max_bytes,
                     std::vector<uint8_t>* out, int* used_quality) {
  // The start is brought into 5 to 100, then falls by 10 and ends at exactly 5: from 50 the tries
  // are 50, 40, 30, 20, 10, 5.
  for (int q = std::min(100, std::max(5, quality));; q = std::max(5, q - 10)) {
    int r = EncodeJpeg(frame, out_width, out_height, q, out);
    if (r != kOk) return r;
    if (out->size() <= max_bytes) {
      if (used_quality) *used_quality = q;
      return kOk;
    }
    if (q == 5) break;
  }
  kMediaLog.Print(-1, "EncodeJpeg: %zu bytes at the lowest quality, above %zu\n", out->size(), max_bytes);
  out->clear();
  return kErrGeneral;
}

// Results of the steps after from_ms and up to to_ms. Because the start is excluded and the end
// included, a caller that passes the last to_ms as the next from_ms gets no step twice and misses
// none.
std::vector<int> AnalysisScript::Due(int64_t from_ms, int64_t to_ms) const {
  std::vector<int> r;
  if (steps.empty() || to_ms <= from_ms) return r;
  if (repeat_ms <= 0) {
    for (const Step& s : steps)
      if (s.ms > from_ms && s.ms <= to_ms) r.push_back(s.result);
    return r;
  }
  // Starts a round early, which costs little as the test below drops what is too old. With a
  // repeat of 1000, a step at 200 and the span 900 to 1300, round 0 gives 200 (too old), round 1
  // gives 1200 (due) and round 2 begins past the end.
  int64_t first = std::max<int64_t>(0, from_ms / repeat_ms - 1);
  for (int64_t k = first; k * repeat_ms <= to_ms; ++k)
    for (const Step& s : steps) {
      if (s.ms >= repeat_ms) continue;
      int64_t at = k * repeat_ms + s.ms;
      if (at > from_ms && at <= to_ms) r.push_back(s.result);
    }
  return r;
}

AnalysisScript ReadAnalysisScript(const std::string& board_path) {
  AnalysisScript s;
  FILE* f = BoardFopen(board_path, "r");
  if (!f) return s;
  char line[256];
  int n = 0;
  while (fgets(line, sizeof line, f)) {
    ++n;
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#' || *p == '\n' || *p == '\r' || *p == 0) continue;
    long long a = 0;
    int b = 0;
    char extra = 0;
    // The trailing %c catches text after the numbers: "500 2 x" converts three fields instead of
    // two and is refused. If several repeat lines are valid, the last one counts.
    if (sscanf(p, "repeat %lld %c", &a, &extra) == 1 && a > 0) {
      s.repeat_ms = a;
    } else if (sscanf(p, "%lld %d %c", &a, &b, &extra) == 2 && a >= 0) {
      s.steps.push_back({a, b});
    } else {
      kMediaLog.Print(-1, "ReadAnalysisScript: %s line %d is no step: %s", board_path.c_str(), n, p);
    }
  }
  fclose(f);
  // Steps with the same time keep their order in the file, and Due relies on the sorting to return
  // results in time order.
  std::stable_sort(s.steps.begin(), s.steps.end(),
                   [](const AnalysisScript::Step& a, const AnalysisScript::Step& b) { return a.ms < b.ms; });
  return s;
}

}  // namespace bbmedia
