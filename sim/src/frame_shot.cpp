/*
 * Turns a screen into a PNG by way of one packed 8-bit RGB image. FbshotMain has ReadFrameBuffer
 * or ReadXwd fill that image, then hands it to WritePng; ReadPng goes the other way, from a PNG
 * into the same layout. The readers check sizes before they touch the output, so a failed read
 * leaves it as it was. Readers and writer return 1 on success and -1 through Fail, with the reason
 * in the caller's string.
 */
#include "sim/frame_shot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_fb.h"
#include "board/host_file.h"

namespace sim {

namespace {

// Returns -1 so that a caller can set the text and leave in one statement; a null error drops the
// text.
int Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return -1;
}

// A 32-bit word of the XWD header (big-endian on disk).
uint32_t BigWord(const std::string& data, size_t index) {
  // Unsigned bytes keep values above 0x7F from being sign-extended. There is no bounds check here:
  // the caller must know that the word is in data.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The 8-bit value of a channel under its mask.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // An empty mask has to leave here: counting its trailing zeros is undefined and max would be a
  // zero divisor.
  if (mask == 0) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  uint32_t v = (pixel & mask) >> shift;
  // Narrow channels are stretched to 0..255 with rounding: 16 under a 5-bit mask gives (16 * 255 +
  // 15) / 31 = 132.
  return static_cast<uint8_t>(max == 255 ? v : (v * 255 + max / 2) / max);
}

// Fields of the XWD file header, by word.
enum XwdWord {
  kHeaderSize = 0,
  kVersion = 1,
  kFormat = 2,
  kWidth = 4,
  kHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kVisualClass = 13,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColors = 19,
  // A count, not a field: 25 words make the 100 bytes that a file must hold at the least.
  kHeaderWords = 25,
};
constexpr uint32_t kXwdVersion = 7;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColor = 4;
constexpr uint32_t kXwdColorBytes = 12;

}  // namespace

// Gives 0xRRGGBB. Rows follow each other without padding, so in an image 10 wide the pixel (2, 1)
// starts at byte 36. The caller keeps x and y inside the image.
uint32_t RgbImage::At(int x, int y) const {
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

int ReadFrameBuffer(const std::string& root, const std::string& device, RgbImage* out, std::string* error) {
  std::string mode_text, data;
  std::string mode_file = root + BoardFbModeFile(device);
  if (HostReadWhole(mode_file, &mode_text) <= 0) return Fail(error, mode_file + ": " + strerror(errno));
  BoardFbMode mode;
  if (BoardFbParseMode(mode_text, &mode) <= 0) return Fail(error, mode_file + ": no mode \"WIDTH HEIGHT BITS\"");
  if (HostReadWhole(root + device, &data) <= 0) return Fail(error, root + device + ": " + strerror(errno));
  size_t bytes = static_cast<size_t>(mode.bits_per_pixel / 8);
  size_t pixels = static_cast<size_t>(mode.width) * static_cast<size_t>(mode.height);
  // Only a short file is refused; bytes past the last pixel are ignored.
  if (data.size() < pixels * bytes)
    return Fail(error, root + device + ": " + std::to_string(data.size()) + " bytes, the mode needs " +
                           std::to_string(pixels * bytes));
  out->width = mode.width;
  out->height = mode.height;
  out->rgb.assign(pixels * 3, 0);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t i = 0; i < pixels; ++i, p += bytes) {
    uint32_t v = 0;
    for (size_t b = 0; b < bytes; ++b) v |= uint32_t(p[b]) << (8 * b);  // the board is little-endian
    // Two-byte pixels are split 5-6-5, others 8-8-8 with a fourth byte ignored. The bytes 00 F8
    // make 0xF800, which is full red.
    uint32_t r = bytes == 2 ? 0xF800 : 0xFF0000, g = bytes == 2 ? 0x07E0 : 0xFF00, bl = bytes == 2 ? 0x1F : 0xFF;
    out->rgb[i * 3] = Channel(v, r);
    out->rgb[i * 3 + 1] = Channel(v, g);
    out->rgb[i * 3 + 2] = Channel(v, bl);
  }
  return 1;
}

int ReadXwd(const std::string& file, RgbImage* out, std::string* error) {
  std::string data;
  if (HostReadWhole(file, &data) <= 0) return Fail(error, file + ": " + strerror(errno));
  // Has to come before the first BigWord, which reads without checking.
  if (data.size() < kHeaderWords * 4) return Fail(error, file + ": too short for an XWD header");
  uint32_t header = BigWord(data, kHeaderSize);
  uint32_t width = BigWord(data, kWidth), height = BigWord(data, kHeight);
  uint32_t bits = BigWord(data, kBitsPerPixel), line = BigWord(data, kBytesPerLine);
  if (BigWord(data, kVersion) != kXwdVersion || BigWord(data, kFormat) != kZPixmap ||
      BigWord(data, kVisualClass) != kTrueColor || header < kHeaderWords * 4)
    return Fail(error, file + ": not a TrueColor Z-format XWD file of version 7");
  // The limits on bits and width are tested first, so width * (bits / 8) is at most 65536 and
  // can't wrap in 32 bits.
  if ((bits != 24 && bits != 32) || width == 0 || height == 0 || width > 16384 || height > 16384 ||
      line < width * (bits / 8))
    return Fail(error, file + ": unsupported layout (" + std::to_string(bits) + " bits per pixel, " +
                           std::to_string(width) + " x " + std::to_string(height) + ")");
  // The pixels lie behind the header and the colour table: a 107-byte header and 256 colours put
  // them at 107 + 3072 = 3179. The sums are 64-bit because the header's values may be large enough
  // to wrap 32 bits.
  uint64_t start = uint64_t(header) + uint64_t(BigWord(data, kColors)) * kXwdColorBytes;
  if (start + uint64_t(line) * height > data.size()) return Fail(error, file + ": the image is cut short");
  bool msb_first = BigWord(data, kByteOrder) != 0;
  uint32_t masks[3] = {BigWord(data, kRedMask), BigWord(data, kGreenMask), BigWord(data, kBlueMask)};
  size_t bytes = bits / 8;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->rgb.assign(size_t(width) * height * 3, 0);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are found by the stored line length, which may be longer than the pixels need.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + start + uint64_t(line) * y;
    for (uint32_t x = 0; x < width; ++x, p += bytes) {
      uint32_t v = 0;
      for (size_t b = 0; b < bytes; ++b) v |= uint32_t(p[b]) << (8 * (msb_first ? bytes - 1 - b : b));
      size_t i = (size_t(y) * width + x) * 3;
      for (int c = 0; c < 3; ++c) out->rgb[i + c] = Channel(v, masks[c]);
    }
  }
  return 1;
}

int WritePng(const std::string& file, const RgbImage& image, std::string* error) {
  // libpng takes the buffer's size from width and height alone, so a mismatch would make it read
  // past the end.
  if (image.width <= 0 || image.height <= 0 || image.rgb.size() != size_t(image.width) * image.height * 3)
    return Fail(error, "WritePng: no picture");
  png_image png;
  memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, file.c_str(), 0, image.rgb.data(), 0, nullptr))
    return Fail(error, file + ": " + png.message);
  return 1;
}

int ReadPng(const std::string& file, RgbImage* out, std::string* error) {
  png_image png;
  memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) return Fail(error, file + ": " + png.message);
  // Set between the two read calls: the first fills in the file's own format, and PNG_IMAGE_SIZE
  // depends on the one chosen here.
  png.format = PNG_FORMAT_RGB;
  // Zero-filled, so transparent pixels come out over black when libpng drops the alpha channel.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return Fail(error, file + ": " + message);
  }
  out->width = static_cast<int>(png.width);
  out->height = static_cast<int>(png.height);
  out->rgb = std::move(rgb);
  return 1;
}

// Returns the exit status: 2 for wrong arguments, 1 when reading or writing fails, 0 when the PNG
// is written.
int FbshotMain(const std::vector<std::string>& args) {
  if (args.size() != 3 || (args[0] != "--root" && args[0] != "--xwd")) {
    fprintf(stderr,
            "usage: boardsim fbshot --root DIR OUT.png\n"
            "       boardsim fbshot --xwd FILE OUT.png\n");
    return 2;
  }
  RgbImage image;
  std::string error;
  // Trailing slashes go because the device path brings its own; a lone "/" stays. The XWD name is
  // used untrimmed.
  std::string root = args[1];
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  int r = args[0] == "--root" ? ReadFrameBuffer(root, "/dev/fb0", &image, &error) : ReadXwd(args[1], &image, &error);
  if (r <= 0 || WritePng(args[2], image, &error) <= 0) {
    fprintf(stderr, "boardsim fbshot: %s\n", error.c_str());
    return 1;
  }
  printf("boardsim fbshot: %s (%d x %d)\n", args[2].c_str(), image.width, image.height);
  return 0;
}

}  // namespace sim
