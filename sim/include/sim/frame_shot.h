// Pictures of the screen for a person and for tests: the simulated frame
// buffer of a board root, or the screen dump (XWD) of an X server, as 8-bit
// RGB, written to and read from PNG files (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows of width x 3 bytes, red first

  // The colour of a pixel as 0xRRGGBB.
  uint32_t At(int x, int y) const;
};

// The frame in the root's frame-buffer file (host path root + "/dev/fb0"),
// after the mode of its board file ("/sim/fb0"); the alpha byte is left out.
// 1, or -1 with *error set.
int ReadFrameBuffer(const std::string& root, const std::string& device, RgbImage* out, std::string* error);
// An XWD file (a screen dump, as an X server's -fbdir keeps it): TrueColor,
// Z format, 24 or 32 bits per pixel. 1, or -1 with *error set.
int ReadXwd(const std::string& file, RgbImage* out, std::string* error);

// 8-bit RGB PNG without extra chunks (the same pixels give the same file).
// 1, or -1 with *error set.
int WritePng(const std::string& file, const RgbImage& image, std::string* error);
// Any PNG, as 8-bit RGB (alpha dropped). 1, or -1 with *error set.
int ReadPng(const std::string& file, RgbImage* out, std::string* error);

// boardsim fbshot --root DIR OUT.png | --xwd FILE OUT.png: its exit status.
int FbshotMain(const std::vector<std::string>& args);

}  // namespace sim
