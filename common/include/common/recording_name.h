// The camera part of a recording's name, shared by the recorder that writes
// the names and the GUI that reads them back:
//   "YYYYMMDD-HHhMMmSSs_<camera>_<letter>.<ext>"
// with "FO" for channel 1 (front) and "FR" for any other.
#pragma once

#include <strings.h>

namespace bb {

constexpr char kRecordingCameraFront[] = "FO";
constexpr char kRecordingCameraRear[] = "FR";

inline const char* RecordingCamera(int channel) { return channel == 1 ? kRecordingCameraFront : kRecordingCameraRear; }

// The channel a camera part names (case-insensitive): 1, 2, or 0 for none.
inline int RecordingCameraChannel(const char* camera) {
  if (!camera) return 0;
  if (strcasecmp(camera, kRecordingCameraFront) == 0) return 1;
  if (strcasecmp(camera, kRecordingCameraRear) == 0) return 2;
  return 0;
}

}  // namespace bb
