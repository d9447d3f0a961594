// Poses and clip scripts as text.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "facegen/face_render.h"

namespace facegen {
namespace {

// Takes the whole of s as one finite number from lo to hi, bounds included; *out is untouched on
// failure.
bool ParseNumber(const std::string& s, double lo, double hi, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // Trailing characters, as in "3s", leave *end nonzero. NaN would pass both range comparisons, so
  // isfinite has to refuse it.
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Pose from words[0 .. n).
bool PoseFromWords(const std::vector<std::string>& w, size_t n, Pose* pose, std::string* error) {
  *pose = Pose{};
  // Reset first, so fields the words do not set hold their defaults: "yaw 10" leaves face true and
  // pitch 0.
  if (n == 0) {
    *error = "empty pose";
    return false;
  }
  const std::string& kind = w[0];
  if ((kind == "open" || kind == "closed" || kind == "none") && n == 1) {
    pose->closed = kind == "closed";
    pose->face = kind != "none";
    return true;
  }
  if ((kind == "yaw" || kind == "pitch") && n == 2) {
    double deg;
    if (!ParseNumber(w[1], -45, 45, &deg)) {
      *error = kind + ": degrees from -45 to 45, not \"" + w[1] + "\"";
      return false;
    }
    (kind == "yaw" ? pose->yaw : pose->pitch) = deg;
    return true;
  }
  *error = "pose \"" + kind + "\": open, closed, none, yaw DEG or pitch DEG";
  return false;
}

}  // namespace

bool ParsePose(const std::string& text, Pose* pose, std::string* error) {
  std::vector<std::string> w = Words(text);
  return PoseFromWords(w, w.size(), pose, error);
}

bool ParseScript(const std::string& text, std::vector<Segment>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ';');) {
    std::vector<std::string> w = Words(part);
    // Blank parts are skipped, so a trailing or doubled semicolon is accepted.
    if (w.empty()) continue;
    Segment seg;
    // The last word is the seconds and those before it are the pose: "yaw -25 3" gives 3 seconds
    // and passes n = 2 to PoseFromWords.
    if (w.size() < 2 || !ParseNumber(w.back(), 0.001, 3600, &seg.seconds)) {
      *error = "segment \"" + part + "\": a pose and its seconds (up to 3600)";
      return false;
    }
    // On failure *out still holds the segments parsed before this one.
    if (!PoseFromWords(w, w.size() - 1, &seg.pose, error)) return false;
    // Joins the pose words with single spaces, whatever the spacing in the script.
    for (size_t i = 0; i + 1 < w.size(); ++i) seg.text += (i ? " " : "") + w[i];
    out->push_back(seg);
  }
  if (out->empty()) {
    *error = "the script has no segment";
    return false;
  }
  return true;
}

}  // namespace facegen
