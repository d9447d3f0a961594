// Dictionaries from their bytes: the cascades and the gaze parameters are
// read through cv::FileStorage in memory, never from a path.
#include "context.h"

#include <cmath>
#include <string>

#include <opencv2/core/persistence.hpp>

#include "kit_log.h"

namespace pfid {
namespace {

// Opens a dictionary's bytes as XML or YAML (told by their first bytes).
bool OpenStorage(const void* data, uint32_t size, cv::FileStorage* fs) {
  try {
    // The MEMORY flag makes OpenCV take the string as the content itself instead of a file name.
    // The explicit size matters because the bytes need not end in a NUL.
    fs->open(std::string(static_cast<const char*>(data), size), cv::FileStorage::READ | cv::FileStorage::MEMORY);
  } catch (const cv::Exception& e) {
    kLog.Print(-1, "dictionary does not parse: %s\n", e.err.c_str());
    return false;
  }
  return fs->isOpened();
}

// Fills *out from one dictionary. Parse errors, exceptions and an empty classifier all end as
// false, so the caller has a single failure to handle.
bool ReadCascade(const pfid_dict& d, cv::CascadeClassifier* out) {
  cv::FileStorage fs;
  if (!OpenStorage(d.data, d.size, &fs)) {
    kLog.Print(-1, "ParseDictionaries: dictionary of kind %u (%u bytes) is no storage file\n", d.kind, d.size);
    return false;
  }
  bool ok = false;
  try {
    // CascadeClassifier::read takes a file node, not a path, and reports false for a cascade in
    // the old layout.
    ok = out->read(fs.getFirstTopLevelNode()) && !out->empty();
  } catch (const cv::Exception& e) {
    kLog.Print(-1, "ParseDictionaries: %s\n", e.err.c_str());
  }
  if (!ok) kLog.Print(-1, "ParseDictionaries: dictionary of kind %u is no cascade of the new format\n", d.kind);
  return ok;
}

// Ties a key in the dictionary to the GazeParams member it fills and to its accepted range, both
// ends included.
struct GazeKey {
  const char* name;
  double GazeParams::*field;
  double lo, hi;
};

// ParseGaze requires each key listed here, so a new row makes older dictionaries fail. The lower
// bound of alt_face_scale also keeps DetectFaces from dividing by zero.
const GazeKey kGazeKeys[] = {
    {"dark_threshold", &GazeParams::dark_threshold, 0.01, 0.99},
    {"white_threshold", &GazeParams::white_threshold, 0.01, 0.99},
    {"closed_ratio", &GazeParams::closed_ratio, 0.0, 1.0},
    {"yaw_scale", &GazeParams::yaw_scale, 1.0, 1000.0},
    {"pitch_scale", &GazeParams::pitch_scale, 1.0, 1000.0},
    {"eye_x", &GazeParams::eye_x, 0.0, 0.5},
    {"eye_y", &GazeParams::eye_y, 0.0, 1.0},
    {"eye_width", &GazeParams::eye_width, 0.02, 0.5},
    {"eye_height", &GazeParams::eye_height, 0.02, 0.5},
    {"alt_face_scale", &GazeParams::alt_face_scale, 0.5, 3.0},
    {"alt_face_shift", &GazeParams::alt_face_shift, -1.0, 1.0},
};

}  // namespace

bool ParseGaze(const void* data, uint32_t size, GazeParams* out) {
  cv::FileStorage fs;
  if (!OpenStorage(data, size, &fs)) {
    kLog.Print(-1, "ParseGaze: the gaze dictionary (%u bytes) is no storage file\n", size);
    return false;
  }
  // Values collect in a local copy, and *out is written only after the last key passes; a failure
  // leaves it as it was.
  GazeParams g;
  for (const GazeKey& k : kGazeKeys) {
    cv::FileNode n = fs[k.name];
    // A key that is absent yields an empty node, which is neither real nor integer, so one test
    // covers missing and mistyped values.
    if (!n.isReal() && !n.isInt()) {
      kLog.Print(-1, "ParseGaze: \"%s\" is missing or not a number\n", k.name);
      return false;
    }
    double v = double(n);
    // NaN compares false with both bounds and would slip through the range test, hence the
    // isfinite check.
    if (!std::isfinite(v) || v < k.lo || v > k.hi) {
      kLog.Print(-1, "ParseGaze: \"%s\" = %g lies outside %g to %g\n", k.name, v, k.lo, k.hi);
      return false;
    }
    g.*k.field = v;
  }
  *out = g;
  return true;
}

// Fills a fresh context entry by entry and hands it over only when complete; on an early return
// the unique_ptr frees the partly filled one.
std::unique_ptr<Context> ParseDictionaries(const pfid_dict* dicts, uint32_t count) {
  if (!dicts || count == 0) {
    kLog.Print(-1, "ParseDictionaries: no dictionary table\n");
    return nullptr;
  }
  auto ctx = std::make_unique<Context>();
  unsigned seen = 0;  // bit per kind
  for (uint32_t i = 0; i < count; ++i) {
    const pfid_dict& d = dicts[i];
    // Unknown kinds must be skipped before the shifts below, since shifting by 32 or more is
    // undefined.
    if (d.kind != PFID_DICT_FACE && d.kind != PFID_DICT_EYE && d.kind != PFID_DICT_FACE_ALT &&
        d.kind != PFID_DICT_GAZE) {
      kLog.Print(-1, "ParseDictionaries: entry %u has the unknown kind %u (ignored)\n", i, d.kind);
      continue;
    }
    if (seen & (1u << d.kind)) {
      kLog.Print(-1, "ParseDictionaries: kind %u is given twice\n", d.kind);
      return nullptr;
    }
    // Marked before parsing; kinds 1, 2, 3 and 5 together give 2 + 4 + 8 + 32 = 46.
    seen |= 1u << d.kind;
    if (!d.data || d.size == 0) {
      kLog.Print(-1, "ParseDictionaries: the dictionary of kind %u is missing\n", d.kind);
      return nullptr;
    }
    bool ok = d.kind == PFID_DICT_FACE     ? ReadCascade(d, &ctx->face)
              : d.kind == PFID_DICT_EYE    ? ReadCascade(d, &ctx->eye)
              : d.kind == PFID_DICT_FACE_ALT ? ReadCascade(d, &ctx->face_alt)
                                           : ParseGaze(d.data, d.size, &ctx->gaze);
    if (!ok) return nullptr;
  }
  // Catches kinds that had no entry at all, which the loop above cannot notice.
  for (uint32_t kind : {PFID_DICT_FACE, PFID_DICT_EYE, PFID_DICT_FACE_ALT, PFID_DICT_GAZE}) {
    if (!(seen & (1u << kind))) {
      kLog.Print(-1, "ParseDictionaries: no dictionary of kind %u\n", kind);
      return nullptr;
    }
  }
  return ctx;
}

}  // namespace pfid
