// Thumbnails stored with the store's own writer on a laid-out board root.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libqjthumb/libqjthumb.h"

namespace guitest {

// A 320 x 180 JPEG of one colour.
inline std::vector<unsigned char> SolidJpeg(uint8_t r, uint8_t g, uint8_t b) {
  const int w = 320, h = 180;
  std::vector<unsigned char> bgr(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = b;
    bgr[i + 1] = g;
    bgr[i + 2] = r;
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> jpeg;
  if (tjCompress2(tj, bgr.data(), w, w * 3, h, TJPF_BGR, &out, &size, TJSAMP_444, 95, 0) == 0)
    jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// Stores the front thumbnail of the recording at path on card 0: 0, or the
// store's error.
inline int StoreThumb(const std::string& path, const std::vector<unsigned char>& jpeg) {
  THUMB_DB* db = thumb_db_open(0);
  if (!db) return -100;
  THUMB_DB_RECORD r{path.c_str(), 0, 0, jpeg.data(), static_cast<int32_t>(jpeg.size())};
  return thumb_db_insert(db, &r);
}

// The fetches of the store that a cache's log shows: its OK and error lines.
inline int CountFetches(const std::string& log) {
  int n = 0;
  for (const char* mark : {"[THUMB] GetThumbList OK. ", "[THUMB] GetThumbList Error. index:"}) {
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      size_t end = log.find('\n', at);
      std::string line = log.substr(at, end - at);
      if (line.find("path:(") == std::string::npos) ++n;  // not the refused call
    }
  }
  return n;
}

}  // namespace guitest
