/*
 * Fills a dictionary folder. WriteDictionaries makes the folder and then walks kDictFiles, taking
 * each file's bytes from the OpenCV data folder or, where no source is named, from the built-in
 * gaze text. The first failure ends the run with the error set; files already renamed into place
 * stay, so old and new ones can then lie side by side.
 */
#include "pfid_dicts/dicts.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pfid_dicts {
namespace {

bool MakeDirs(const std::string& dir, std::string* error) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    // Acts at each '/' and at the end: "/mnt/mmc/dms" makes "/mnt", "/mnt/mmc" and "/mnt/mmc/dms".
    // Starting at 1 skips the leading slash.
    if (i != dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = part + ": " + strerror(errno);
      return false;
    }
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read (is opencv-data installed?)";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// The temporary file lies beside its target, so the rename stays within one folder and replaces an
// old file in a single step.
bool WriteAtomic(const std::string& path, const std::string& bytes, std::string* error) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The flush also fails when the open or the write did, so one check covers all three.
    if (!out.flush()) {
      *error = tmp + ": cannot be written";
      unlink(tmp.c_str());
      return false;
    }
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    *error = path + ": " + strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

const std::string& GazeText() {
  static const std::string text =
      "%YAML:1.0\n"
      "---\n"
      "# Gaze and eye-measure parameters of the face-analysis kit.\n"
      "# Dark (iris and pupil): below min + dark_threshold * (median - min) of an eye region.\n"
      "dark_threshold: 0.4\n"
      "# White of the eye: above median + white_threshold * (max - median).\n"
      "white_threshold: 0.4\n"
      "# An eye whose dark blob is lower than this share of the region's width is closed.\n"
      "closed_ratio: 0.15\n"
      "# Degrees per unit of iris offset from the opening's centroid (in half opening widths).\n"
      "yaw_scale: 54.\n"
      "pitch_scale: 95.\n"
      "# The left eye region in the face box: centre and size, as fractions of the box.\n"
      "eye_x: 0.30\n"
      "eye_y: 0.40\n"
      "eye_width: 0.28\n"
      "eye_height: 0.16\n"
      "# The second face cascade's tighter boxes: widened by alt_face_scale about their\n"
      "# centre, moved by alt_face_shift of their width.\n"
      "alt_face_scale: 1.57\n"
      "alt_face_shift: -0.08\n";
  return text;
}

bool WriteDictionaries(const std::string& dir, std::string* error, const std::string& opencv_data) {
  if (!MakeDirs(dir, error)) return false;
  for (const DictFile& f : kDictFiles) {
    std::string bytes = GazeText();
    // ReadWhole replaces the gaze text for entries with a source; the others keep it.
    if (f.source && !ReadWhole(opencv_data + "/" + f.source, &bytes, error)) return false;
    if (!WriteAtomic(dir + "/" + f.name, bytes, error)) return false;
  }
  return true;
}

}  // namespace pfid_dicts
