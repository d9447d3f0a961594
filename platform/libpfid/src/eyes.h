// Eye regions, eye measures and gaze.
#pragma once

#include <opencv2/core.hpp>

#include "context.h"
#include "libpfid/pfid.h"
#include "work.h"

namespace pfid {

// Fills out->face and out->eye from the face box: each region lies in the
// upper half of the box, one on each side, placed by the gaze dictionary's
// geometry and, when refine is set, centred on an eye the eye cascade finds
// near it (its bit in out->eyes_found).
void FindEyeRegions(Context& ctx, const cv::Mat& grey, const pfid_config& cfg, const pfid_box& face, bool refine,
                    pfid_parts_result* out);

// Measures both regions of out->eye: a, b, the iris boxes, the gaze part,
// yaw, pitch, angle and direction.
void MeasureEyes(const Context& ctx, const cv::Mat& grey, uint8_t* work, const WorkLayout& layout,
                 pfid_parts_result* out);

}  // namespace pfid
