// The pixel formats of the capture source: four-character codes, what each
// holds, and how large a frame of it is.
#pragma once

#include <cstdint>
#include <string>

namespace pvxcap {

enum class PixelKind { kNv12, kNv21, kI420, kYuyv, kJpeg, kH264, kH265, kBayerBggr, kBayerRggb };

struct PixelFormat {
  uint32_t fourcc;
  PixelKind kind;
  const char* extension;  // of a file of such frames
};

// The format of a code; false for an unknown one.
bool LookupFormat(uint32_t fourcc, PixelFormat* format);
// "NV21" as a code (exactly four characters), else 0.
uint32_t FourccFromText(const std::string& text);
// The code as text, "NV21"; unprintable bytes as '?'.
std::string FourccText(uint32_t fourcc);
// The file extension of frames of that code (".raw" for unknown ones).
const char* FourccExtension(uint32_t fourcc);

// Raw pictures: 4:2:0 in one or two planes, packed 4:2:2 and Bayer.
bool IsPlanar420(PixelKind kind);
bool IsCoded(PixelKind kind);

}  // namespace pvxcap
