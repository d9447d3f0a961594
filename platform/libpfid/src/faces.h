// Face detection.
#pragma once

#include <opencv2/core.hpp>

#include "context.h"
#include "libpfid/pfid.h"
#include "work.h"

namespace pfid {

// Finds the faces of grey (full size; detect mode 1 searches a half-size copy
// made in the work buffer) and fills *out, largest first. Keeps the largest
// in ctx.
void DetectFaces(Context& ctx, const cv::Mat& grey, const pfid_config& cfg, uint8_t* work, const WorkLayout& layout,
                 pfid_face_result* out);

}  // namespace pfid
