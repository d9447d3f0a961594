// Faces: the first face cascade, and the second (LBP) one when the first finds
// nothing. The second draws tighter boxes; they are widened to the first's
// framing so that the eye geometry holds for both.
#include "faces.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "search.h"

namespace pfid {
namespace {

struct Found {
  cv::Rect box;
  int hits;
};

// Runs one cascade and pairs each box with its count of merged hits. Boxes are in the coordinates
// of img, which may be the half-size copy.
std::vector<Found> Search(cv::CascadeClassifier& cascade, const cv::Mat& img, double step, int min_size) {
  std::vector<cv::Rect> boxes;
  std::vector<int> hits;
  min_size = std::max(1, min_size);
  cascade.detectMultiScale(img, boxes, hits, step, kMinNeighbours, 0, cv::Size(min_size, min_size));
  std::vector<Found> out;
  for (size_t i = 0; i < boxes.size(); ++i) out.push_back({boxes[i], i < hits.size() ? hits[i] : 0});
  return out;
}

}  // namespace

// Searches, falls back to the second cascade, scales boxes to full size, then filters, sorts and
// stores them. The largest goes to ctx for FindEyeRegions.
void DetectFaces(Context& ctx, const cv::Mat& grey, const pfid_config& cfg, uint8_t* work, const WorkLayout& layout,
                 pfid_face_result* out) {
  *out = pfid_face_result{};
  ctx.have_face = false;
  const bool half = cfg.detect_mode == PFID_DETECT_HALF;
  const double f = half ? 2 : 1;
  cv::Mat img = grey;
  if (half) {
    // The matrix wraps the work buffer, and resize keeps it because the size already matches. Odd
    // sides round down, 641 to 320.
    img = cv::Mat(grey.rows / 2, grey.cols / 2, CV_8U, work + layout.half);
    cv::resize(grey, img, img.size(), 0, 0, cv::INTER_AREA);
  }
  const int min_width = int(cfg.min_face_width);
  std::vector<Found> faces = Search(ctx.face, img, ScaleStep(cfg.face_search.scale_x10, 1.1), int(min_width / f));
  if (faces.empty()) {
    const GazeParams& g = ctx.gaze;
    // The boxes are widened afterwards, so the search must start smaller: a minimum of 80 at half
    // size with a scale of 1.25 searches from 32, which grows back to 40 and then 80.
    faces = Search(ctx.face_alt, img, ScaleStep(cfg.face_search.alt_scale_x10, 1.3),
                   int(min_width / f / g.alt_face_scale));
    for (Found& fd : faces) {
      cv::Rect& r = fd.box;
      // The shift uses the width before widening. A box of 80x80 at (100, 100) with scale 1.25 and
      // shift 0.1 has its centre at (140, 148) and becomes 100x100 at (90, 98).
      double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0 + g.alt_face_shift * r.width;
      double w = r.width * g.alt_face_scale, h = r.height * g.alt_face_scale;
      r = cv::Rect(int(std::lround(cx - w / 2)), int(std::lround(cy - h / 2)), int(std::lround(w)),
                   int(std::lround(h)));
    }
  }
  for (Found& fd : faces) {
    cv::Rect& r = fd.box;
    r = cv::Rect(int(r.x * f), int(r.y * f), int(r.width * f), int(r.height * f));
  }
  // Rounding can let smaller faces through: a minimum of 81 searches the half-size copy from 40,
  // and 40 doubles to only 80.
  faces.erase(std::remove_if(faces.begin(), faces.end(), [&](const Found& fd) { return fd.box.width < min_width; }),
              faces.end());
  // The stable sort keeps the detector's order for equal areas, so the choice of faces[0] is
  // repeatable.
  std::stable_sort(faces.begin(), faces.end(), [](const Found& a, const Found& b) { return a.box.area() > b.box.area(); });
  // A max_faces of 0 means no limit of the caller's own; the result array's capacity still
  // applies.
  uint32_t limit = cfg.max_faces ? std::min<uint32_t>(cfg.max_faces, PFID_MAX_FACES) : PFID_MAX_FACES;
  out->count = std::min<uint32_t>(limit, uint32_t(faces.size()));
  for (uint32_t i = 0; i < out->count; ++i) {
    const cv::Rect& r = faces[i].box;
    out->faces[i] = {{r.x, r.y, r.width, r.height}, faces[i].hits};
  }
  if (out->count) {
    ctx.have_face = true;
    ctx.last_face = out->faces[0].box;
  }
}

}  // namespace pfid
