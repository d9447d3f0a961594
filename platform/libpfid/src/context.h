// The kit's process-wide context: the parsed dictionaries and the largest
// face of the last detection.
#pragma once

#include <memory>

#include <opencv2/objdetect.hpp>

#include "libpfid/pfid.h"

namespace pfid {

// The gaze dictionary's values (see libpfid/pfid.h).
struct GazeParams {
  double dark_threshold = 0;
  double white_threshold = 0;
  double closed_ratio = 0;
  double yaw_scale = 0;
  double pitch_scale = 0;
  double eye_x = 0, eye_y = 0;
  double eye_width = 0, eye_height = 0;
  double alt_face_scale = 0;  // the second face cascade's boxes, widened about their centre
  double alt_face_shift = 0;  // and moved down by this many of their widths
};

struct Context {
  cv::CascadeClassifier face;
  cv::CascadeClassifier eye;
  cv::CascadeClassifier face_alt;
  GazeParams gaze;
  bool have_face = false;  // the last detection found one
  pfid_box last_face{};
};

// Parses the dictionary table. Null with the reason logged when an entry of
// kind 1, 2, 3 or 5 is missing, repeated, empty or does not parse.
std::unique_ptr<Context> ParseDictionaries(const pfid_dict* dicts, uint32_t count);

// Parses the gaze dictionary's bytes into *out. False with the reason logged.
bool ParseGaze(const void* data, uint32_t size, GazeParams* out);

}  // namespace pfid
