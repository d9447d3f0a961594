// What the pipeline makes of the pictures beside recording them: the motion
// level of a channel, JPEG pictures, and the lane and stop-and-go results,
// which the development machine takes from a script of the simulator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbmedia/frame.h"

namespace bbmedia {

// Motion level of one camera: the mean absolute luma difference (0-255) of
// the picture at 1/8 scale against the picture measured before. The rows of
// the block code are left out: they change in every picture.
class MotionMeter {
 public:
  // The level against the last measured picture; -1 for the first one or
  // after a size change.
  int Measure(const Nv21Frame& frame);
  void Reset() { prev_.clear(); }

 private:
  std::vector<uint16_t> prev_;
  int w_ = 0, h_ = 0;
};

// JPEG of a picture, scaled to out_width x out_height (0: its own size), at
// quality 1-100. 0, kErrInvalid or kErrGeneral (logged).
int EncodeJpeg(const Nv21Frame& frame, int out_width, int out_height, int quality, std::vector<uint8_t>* out);
// The same, with the quality lowered in steps of 10 (down to 5) until the
// JPEG has at most max_bytes; kErrGeneral when even the lowest is larger.
int EncodeJpegWithin(const Nv21Frame& frame, int out_width, int out_height, int quality, size_t max_bytes,
                     std::vector<uint8_t>* out, int* used_quality = nullptr);

// A script of analysis results: lines "MS RESULT" (media milliseconds after
// the start, in any order), '#' comments, and "repeat MS" to play the whole
// script again every MS. Board files: "/sim/adas.lane" (results 1 left,
// 2 right, others) and "/sim/adas.stopngo" (0 stop, 1 go, 2 wait).
struct AnalysisScript {
  struct Step {
    int64_t ms = 0;
    int result = 0;
  };
  std::vector<Step> steps;  // by time
  int64_t repeat_ms = 0;
  // Results due in (from_ms, to_ms], in order.
  std::vector<int> Due(int64_t from_ms, int64_t to_ms) const;
};
extern const char* const kLaneScriptFile;
extern const char* const kStopNGoScriptFile;
// Reads a script; a missing file is an empty script, a bad line is logged and
// skipped.
AnalysisScript ReadAnalysisScript(const std::string& board_path);

}  // namespace bbmedia
