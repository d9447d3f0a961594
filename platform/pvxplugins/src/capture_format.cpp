/*
 * Ties four-character codes to the kind and file extension of their frames through the table
 * kFormats, which LookupFormat searches, and converts such codes from and to text.
 */
#include "capture_format.h"

#include "libpvxcore/libpvxcore.h"

namespace pvxcap {
namespace {

constexpr PixelFormat kFormats[] = {
    {PVX_FOURCC('N', 'V', '1', '2'), PixelKind::kNv12, ".yuv"},
    {PVX_FOURCC('N', 'V', '2', '1'), PixelKind::kNv21, ".yuv"},
    {PVX_FOURCC('I', '4', '2', '0'), PixelKind::kI420, ".yuv"},
    {PVX_FOURCC('Y', 'U', 'Y', 'V'), PixelKind::kYuyv, ".yuv"},
    {PVX_FOURCC('M', 'J', 'P', 'G'), PixelKind::kJpeg, ".jpg"},
    {PVX_FOURCC('P', 'J', 'P', 'G'), PixelKind::kJpeg, ".jpg"},
    {PVX_FOURCC('H', '2', '6', '4'), PixelKind::kH264, ".264"},
    {PVX_FOURCC('H', '2', '6', '5'), PixelKind::kH265, ".265"},
    {PVX_FOURCC('B', 'G', '1', '2'), PixelKind::kBayerBggr, ".raw"},
    {PVX_FOURCC('R', 'G', '1', '2'), PixelKind::kBayerRggb, ".raw"},
};

}  // namespace

// A null format just asks whether the code is known; on false *format is left untouched.
bool LookupFormat(uint32_t fourcc, PixelFormat* format) {
  for (const PixelFormat& f : kFormats) {
    if (f.fourcc == fourcc) {
      if (format) *format = f;
      return true;
    }
  }
  return false;
}

// The code built here need not be in kFormats; LookupFormat tells whether it is.
uint32_t FourccFromText(const std::string& text) {
  if (text.size() != 4) return 0;
  return PVX_FOURCC(text[0], text[1], text[2], text[3]);
}

std::string FourccText(uint32_t fourcc) {
  std::string s;
  // The lowest byte is the first character: 0x3132564E gives "NV21".
  for (int i = 0; i < 4; ++i) {
    char c = char((fourcc >> (8 * i)) & 0xff);
    s += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return s;
}

const char* FourccExtension(uint32_t fourcc) {
  // JPEG is not in kFormats, so without this line its files would get ".raw".
  if (fourcc == PVX_FOURCC('J', 'P', 'E', 'G')) return ".jpg";
  PixelFormat f;
  return LookupFormat(fourcc, &f) ? f.extension : ".raw";
}

bool IsPlanar420(PixelKind kind) {
  return kind == PixelKind::kNv12 || kind == PixelKind::kNv21 || kind == PixelKind::kI420;
}

bool IsCoded(PixelKind kind) {
  return kind == PixelKind::kJpeg || kind == PixelKind::kH264 || kind == PixelKind::kH265;
}

}  // namespace pvxcap
