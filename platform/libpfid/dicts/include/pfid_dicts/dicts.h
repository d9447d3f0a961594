// The face-analysis kit's four dictionary files: their names and kinds, and
// how a development machine makes them: the three cascades from the host's
// OpenCV data (Debian's opencv-data), the gaze parameters of our own.
#pragma once

#include <cstdint>
#include <string>

namespace pfid_dicts {

struct DictFile {
  const char* name;  // file name in the dictionary folder
  uint32_t kind;     // the kit's dictionary kind
  const char* source;  // the cascade below the OpenCV data folder, or null for ours
};

// In the order the kit's caller reads them.
inline constexpr DictFile kDictFiles[] = {
    {"PFID_dict_detect_dms.bin", 1, "haarcascades/haarcascade_frontalface_default.xml"},
    {"PFID_dict_parts_dms.bin", 2, "haarcascades/haarcascade_eye.xml"},
    {"PFID_dict_gaze_dms.bin", 5, nullptr},
    {"PFID_dict_feature_dms.bin", 3, "lbpcascades/lbpcascade_frontalface_improved.xml"},
};
inline constexpr int kDictCount = 4;

// The board folder that holds them.
inline constexpr const char kBoardDictDir[] = "/mnt/mmc/dms";
// Where Debian's opencv-data puts the cascades.
inline constexpr const char kOpenCvDataDir[] = "/usr/share/opencv4";

// The gaze dictionary's text (YAML).
const std::string& GazeText();

// Writes the four files into the host folder dir (made when missing), each
// through a temporary file and a rename. False with *error set.
bool WriteDictionaries(const std::string& dir, std::string* error,
                       const std::string& opencv_data = kOpenCvDataDir);

}  // namespace pfid_dicts
