// What the screenshot of a 32- or 24-bit frame-buffer file must hold, built
// here from the file's bytes, and a reader of the headers of a written one.
#pragma once

#include <cstdint>
#include <string>

namespace guitest {

inline void Put(std::string* s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline uint32_t Get(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// The whole file: headers, then the rows bottom-up, 4-byte padded.
inline std::string ReferenceBmp(const std::string& frame, int width, int height, int bytes_per_pixel) {
  int padding = (3 * width) % 4 ? 4 - (3 * width) % 4 : 0;
  uint32_t image = static_cast<uint32_t>(height * (3 * width + padding));
  std::string bmp = "BM";
  Put(&bmp, 54 + image, 4);
  Put(&bmp, 0, 4);
  Put(&bmp, 54, 4);
  Put(&bmp, 40, 4);
  Put(&bmp, static_cast<uint32_t>(width), 4);
  Put(&bmp, static_cast<uint32_t>(height), 4);
  Put(&bmp, 1, 2);
  Put(&bmp, 24, 2);
  for (uint32_t v : {0u, image, 0u, 0u, 0u, 0u}) Put(&bmp, v, 4);
  for (int r = height - 1; r >= 0; --r) {
    for (int x = 0; x < width; ++x) {
      size_t at = (static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                  static_cast<size_t>(bytes_per_pixel);
      if (bytes_per_pixel == 4 && frame[at + 3] == 0)
        bmp += std::string("\xFF\x00\xFF", 3);
      else
        bmp += frame.substr(at, 3);
    }
    bmp.append(static_cast<size_t>(padding), '\0');
  }
  return bmp;
}

}  // namespace guitest
