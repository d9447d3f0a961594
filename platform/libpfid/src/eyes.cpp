// The eye measures: in each region the largest dark component is the iris
// and pupil (a closed eye leaves only the lash line, so its height b is
// small); the white connected to it completes the eye opening, and the
// iris's offset from the opening's centre gives the gaze.
#include "eyes.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "components.h"
#include "kit_log.h"
#include "search.h"

namespace pfid {
namespace {

cv::Rect ToRect(const pfid_box& b) { return {b.x, b.y, b.width, b.height}; }
pfid_box ToBox(const cv::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The eye cascade's find nearest to (cx, cy) within `reach`, searched in
// `area`; false when there is none.
bool NearestEye(Context& ctx, const cv::Mat& grey, cv::Rect area, double step, int min_size, int max_size,
                double cx, double cy, double reach, cv::Point2d* centre) {
  // Clipping comes first because taking grey(area) beyond the image would throw; what is left may
  // be too small for the minimum eye size.
  area &= cv::Rect(0, 0, grey.cols, grey.rows);
  if (area.width < min_size || area.height < min_size) return false;
  std::vector<cv::Rect> found;
  ctx.eye.detectMultiScale(grey(area), found, step, kMinNeighbours, 0, cv::Size(min_size, min_size),
                           cv::Size(max_size, max_size));
  // Starting from the squared reach makes the limit and the nearest-so-far test one comparison,
  // with no square root needed.
  double best = reach * reach;
  bool any = false;
  for (const cv::Rect& r : found) {
    // The cascade reports boxes relative to the searched area, so its origin is added back before
    // measuring the distance.
    double x = area.x + r.x + r.width / 2.0, y = area.y + r.y + r.height / 2.0;
    double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    if (d <= best) {
      best = d;
      *centre = {x, y};
      any = true;
    }
  }
  return any;
}

// One eye's outcome. The iris box is in image coordinates; offx and offy are in half widths of the
// opening and stay 0 unless usable is set.
struct EyeResult {
  pfid_eye_measure m{};
  pfid_eye_gaze g{};
  pfid_box iris{};
  bool usable = false;
  double offx = 0, offy = 0;
};

// Returns the lowest grey value at which the running count reaches the share q of total. The count
// wanted is at least 1: for 20 pixels and q = 0.02 it would round to 0, and the answer would be 0
// whatever the picture.
int Percentile(const int* hist, int total, double q) {
  int want = std::max(1, int(std::lround(total * q))), sum = 0;
  for (int v = 0; v < 256; ++v)
    if ((sum += hist[v]) >= want) return v;
  return 255;
}

// Fixed point in sixteenths of a pixel, rounded: 12.3 becomes 197.
int X16(double v) { return int(std::lround(v * 16)); }

// Blurs the region into the work buffer, derives both thresholds from its own histogram, then has
// DarkBlob and Opening measure it. Early returns leave the remaining fields zero and the eye
// unusable.
EyeResult MeasureOne(const GazeParams& gp, const cv::Mat& grey, uint8_t* work, const WorkLayout& layout,
                     const pfid_box& region) {
  EyeResult r;
  const cv::Rect rc = ToRect(region);
  if (rc.width <= 0 || rc.height <= 0 || rc.x < 0 || rc.y < 0 || rc.x + rc.width > grey.cols ||
      rc.y + rc.height > grey.rows)
    return r;  // outside the image: a = b = 0
  // The crop, the mask and the queue each have room for region_cap pixels, so a larger region
  // would overrun them.
  if (size_t(rc.width) * rc.height > layout.region_cap) {
    kLog.Print(-1, "MeasureEyes: eye region %dx%d is larger than the work buffer allows\n", rc.width, rc.height);
    return r;
  }
  cv::Mat crop(rc.height, rc.width, CV_8U, work + layout.crop);
  // The blur removes single-pixel noise that would split or join components. Size and type already
  // match, so OpenCV writes into the work buffer and does not allocate.
  cv::blur(grey(rc), crop, cv::Size(3, 3));
  int hist[256] = {};
  for (int y = 0; y < crop.rows; ++y) {
    const uint8_t* row = crop.ptr<uint8_t>(y);
    for (int x = 0; x < crop.cols; ++x) ++hist[row[x]];
  }
  const int total = rc.width * rc.height;
  // The 2nd and 98th percentiles stand in for darkest and brightest, so a few stray pixels such as
  // a glint do not move the thresholds.
  int lo = Percentile(hist, total, 0.02), mid = Percentile(hist, total, 0.5), hi = Percentile(hist, total, 0.98);
  // With lo = 30, mid = 130, hi = 200 and both thresholds at 0.5, dark is 80 and white is 165.
  int dark = int(lo + gp.dark_threshold * (mid - lo));
  int white = int(std::ceil(mid + gp.white_threshold * (hi - mid)));
  EyeCrop e{crop.ptr<uint8_t>(), work + layout.mask, reinterpret_cast<int32_t*>(work + layout.queue), rc.width,
            rc.height};
  Component blob = DarkBlob(e, dark);
  r.m.a = rc.width;
  r.m.b = blob.area ? blob.Height() : 0;
  r.g.dark_level = dark;
  r.g.white_level = white;
  if (!blob.area) return r;
  r.iris = {rc.x + blob.x0, rc.y + blob.y0, blob.Width(), blob.Height()};
  r.g.iris_area = blob.area;
  r.g.iris_x_x16 = X16(rc.x + blob.cx);
  r.g.iris_y_x16 = X16(rc.y + blob.cy);
  int area_white = 0;
  // When hi equals mid, white equals mid too and at least half of the crop would pass as white.
  // The blob then serves as the opening, area_white stays 0 and the eye is not used.
  Component open = white > mid ? Opening(e, blob, white, &area_white) : blob;
  double ox = open.cx, oy = open.cy;
  r.g.open_x_x16 = X16(rc.x + ox);
  r.g.open_y_x16 = X16(rc.y + oy);
  r.g.open_width = open.Width();
  r.g.open_height = open.Height();
  // With a = 60 and a closed_ratio of 0.25, the blob must be at least 15 pixels high.
  bool is_open = r.m.b >= gp.closed_ratio * r.m.a;
  // Gaze also needs white worth at least an eighth of the blob's area (50 pixels for a blob of
  // 400) and an opening wider than the blob; otherwise the offset says nothing.
  r.usable = is_open && area_white * 8 >= blob.area && open.Width() > blob.Width();
  if (r.usable) {
    // Both axes are divided by half the width, since lids change the height. A blob centre 3
    // pixels right of the centre of a 40-pixel opening gives 0.15.
    double half = open.Width() / 2.0;
    r.offx = (blob.cx - ox) / half;
    r.offy = (blob.cy - oy) / half;
  }
  r.g.used = r.usable;
  return r;
}

}  // namespace

void FindEyeRegions(Context& ctx, const cv::Mat& grey, const pfid_config& cfg, const pfid_box& face, bool refine,
                    pfid_parts_result* out) {
  const GazeParams& gp = ctx.gaze;
  out->face = face;
  const int rw = std::max(1, int(std::lround(gp.eye_width * face.width)));
  const int rh = std::max(1, int(std::lround(gp.eye_height * face.height)));
  for (int side = 0; side < 2; ++side) {
    // Side 1 mirrors side 0: an eye_x of 0.3 puts the centres at 0.3 and 0.7 of the face's width.
    double fx = side == 0 ? gp.eye_x : 1 - gp.eye_x;
    double cx = face.x + fx * face.width, cy = face.y + gp.eye_y * face.height;
    if (refine) {
      // An eye's box is about a quarter of the face's width.
      int min_size = std::max(8, face.width / 6), max_size = std::max(min_size + 1, face.width / 3);
      cv::Point2d c;
      cv::Rect near(int(cx - max_size * 0.6), int(cy - max_size * 0.6), int(max_size * 1.2), int(max_size * 1.2));
      cv::Rect half(face.x + side * face.width / 2, face.y, face.width / 2, face.height / 2);
      // The first search covers a small square around the expected centre. Only if it finds
      // nothing does the second try this side's upper quarter of the face, by default in coarser
      // steps. Both accept an eye at most half a region's width away.
      bool found = NearestEye(ctx, grey, near, ScaleStep(cfg.eye_search.scale_x10, 1.1), min_size, max_size, cx, cy,
                              rw / 2.0, &c) ||
                   NearestEye(ctx, grey, half, ScaleStep(cfg.eye_search.alt_scale_x10, 1.3), min_size, max_size, cx, cy,
                              rw / 2.0, &c);
      if (found) {
        cx = c.x;
        cy = c.y;
        out->eyes_found |= 1u << side;
      }
    }
    // The box keeps its full size and is not clipped; one that leaves the image is measured as a =
    // b = 0 later.
    out->eye[side] = ToBox(cv::Rect(int(std::lround(cx - rw / 2.0)), int(std::lround(cy - rh / 2.0)), rw, rh));
  }
}

// Averages the offsets of the usable eyes, so one good eye is enough, and scales them to yaw and
// pitch.
void MeasureEyes(const Context& ctx, const cv::Mat& grey, uint8_t* work, const WorkLayout& layout,
                 pfid_parts_result* out) {
  double sx = 0, sy = 0;
  int used = 0;
  for (int side = 0; side < 2; ++side) {
    EyeResult r = MeasureOne(ctx.gaze, grey, work, layout, out->eye[side]);
    out->measure[side] = r.m;
    out->gaze.eye[side] = r.g;
    out->iris[side] = r.iris;
    if (r.usable) {
      sx += r.offx;
      sy += r.offy;
      ++used;
    }
  }
  // The sign flips for yaw only: an iris right of centre in the image gives a negative yaw.
  // Offsets of 0.15 and 0.25 with a yaw_scale of 50 give -10, stored as -100 in yaw_x10.
  double yaw = used ? -ctx.gaze.yaw_scale * sx / used : 0;
  double pitch = used ? ctx.gaze.pitch_scale * sy / used : 0;
  out->gaze.yaw_x10 = int(std::lround(yaw * 10));
  out->gaze.pitch_x10 = int(std::lround(pitch * 10));
  out->yaw = int(std::lround(yaw));
  out->pitch = int(std::lround(pitch));
  // The larger magnitude decides and a tie goes to yaw. With no usable eye both are 0, which reads
  // as PFID_DIR_RIGHT with angle 0; the eyes' used flags tell the difference.
  bool by_yaw = std::fabs(yaw) >= std::fabs(pitch);
  out->angle = by_yaw ? out->yaw : out->pitch;
  out->direction = by_yaw ? (yaw < 0 ? PFID_DIR_LEFT : PFID_DIR_RIGHT) : (pitch < 0 ? PFID_DIR_UP : PFID_DIR_DOWN);
}

}  // namespace pfid
