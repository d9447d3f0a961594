// SaveSreenToBMPFile: the frame buffer, read through a read-only mapping,
// as a 24-bit BMP on the card.
#include "roadui/gui_screenshot.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "board/board_fb.h"
#include "board/board_file.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"
#include "roadui/gui_log.h"

namespace {

// Saves what is on the display as a BMP file. SaveSreenToBMPFile checks the target folder, takes
// the local time, reads the screen mode and maps the frame buffer; SaveMapped then converts the
// pixels, builds the headers and writes the file. GuiBmpLayoutOf does the size arithmetic once,
// and the headers, the conversion and the allocation all use its result, so they agree on row
// length and padding. Every failure is logged and ends the save, with no result for the caller.
constexpr char kCardRoot[] = "/mnt/mmc";
constexpr char kShotFolder[] = "SCREENSHOT";
constexpr char kFrameBuffer[] = "/dev/fb0";
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kBitsPerPixel = 24;

// A replacement for write(), or null for the real one. It is atomic, so it can be set while
// another thread is saving.
std::atomic<GuiScreenshotWrite> g_write{nullptr};

ssize_t WriteOnce(int fd, const void* data, size_t size) {
  // Loaded once into a local, so the test and the call see the same pointer even if it is changed
  // in between.
  GuiScreenshotWrite w = g_write.load();
  return w ? w(fd, data, size) : write(fd, data, size);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Lowest byte first whatever the processor's byte order: 54 (0x36) is stored as 36 00 00 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Both headers, little-endian, logged field by field at level 3.
void BuildHeaders(const GuiBmpLayout& l, uint8_t file[kFileHeaderSize], uint8_t info[kInfoHeaderSize]) {
  // Clearing both headers first supplies every field that is not set below, such as the reserved
  // ones, the compression (0 is uncompressed) and the color counts.
  memset(file, 0, kFileHeaderSize);
  memset(info, 0, kInfoHeaderSize);
  // Stored low byte first this gives 0x42 0x4D, the letters "BM" that begin a BMP file.
  Put16(file, 0x4D42);
  Put32(file + 2, l.fileSize);
  // The pixel data starts right after both headers, at byte 14 + 40 = 54.
  Put32(file + 10, kFileHeaderSize + kInfoHeaderSize);
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<uint32_t>(l.width));
  // A positive height tells BMP readers that the bottom row comes first, which is the order
  // Convert writes.
  Put32(info + 8, static_cast<uint32_t>(l.height));
  Put16(info + 12, 1);
  Put16(info + 14, kBitsPerPixel);
  Put32(info + 20, l.imageSize);
  GuiDebugPrint(3, "[ScreenShot] BITMAPFILEHEADER size:%d, BITMAPINFOHEADER size:%d\n", kFileHeaderSize,
                kInfoHeaderSize);
  GuiDebugPrint(3, "[ScreenShot] bfType          : 0x%X\n", 0x4D42);
  GuiDebugPrint(3, "[ScreenShot] bfSize          : %u\n", l.fileSize);
  GuiDebugPrint(3, "[ScreenShot] bfReserved1     : %d\n", 0);
  GuiDebugPrint(3, "[ScreenShot] bfReserved2     : %d\n", 0);
  GuiDebugPrint(3, "[ScreenShot] bfOffBits       : %d\n", kFileHeaderSize + kInfoHeaderSize);
  GuiDebugPrint(3, "[ScreenShot] biSize          : %d\n", kInfoHeaderSize);
  GuiDebugPrint(3, "[ScreenShot] biWidth         : %d\n", l.width);
  GuiDebugPrint(3, "[ScreenShot] biHeight        : %d\n", l.height);
  GuiDebugPrint(3, "[ScreenShot] biPlanes        : %d\n", 1);
  GuiDebugPrint(3, "[ScreenShot] biBitCount      : %d\n", kBitsPerPixel);
  GuiDebugPrint(3, "[ScreenShot] biCompression   : %d\n", 0);
  GuiDebugPrint(3, "[ScreenShot] biSizeImage     : %u\n", l.imageSize);
  GuiDebugPrint(3, "[ScreenShot] biXPelsPerMeter : %d\n", 0);
  GuiDebugPrint(3, "[ScreenShot] biYPelsPerMeter : %d\n", 0);
  GuiDebugPrint(3, "[ScreenShot] biClrUsed       : %d\n", 0);
  GuiDebugPrint(3, "[ScreenShot] biClrImportant  : %d\n", 0);
}

// The picture bottom row first, 3 bytes a pixel, each row padded with 0.
void Convert(const uint8_t* screen, int rowBytes, const GuiBmpLayout& l, uint8_t* out) {
  // The two row lengths differ: the screen advances by rowBytes, which may include the driver's
  // own padding, while the file advances by three bytes a pixel plus the BMP padding.
  const size_t fileRow = static_cast<size_t>(l.width) * 3 + static_cast<size_t>(l.padding);
  for (int r = 0; r < l.height; ++r) {
    const uint8_t* src = screen + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
    // With a height of 3, screen row 0 goes to file row 2 and screen row 2 to file row 0.
    uint8_t* dst = out + static_cast<size_t>(l.height - 1 - r) * fileRow;
    for (int x = 0; x < l.width; ++x, src += l.bytesPerPixel, dst += 3) {
      // In a 4-byte pixel the last byte is taken as alpha. A fully transparent pixel is saved as
      // magenta, which reads the same in blue-green-red order as in red-green-blue.
      if (l.bytesPerPixel == 4 && src[3] == 0) {
        dst[0] = 0xFF;
        dst[1] = 0x00;
        dst[2] = 0xFF;
      } else {
        memcpy(dst, src, 3);
      }
    }
    // The loop has left dst just behind the row's last pixel, so this fills exactly the padding.
    // The image buffer is not cleared elsewhere.
    memset(dst, 0, static_cast<size_t>(l.padding));
  }
}

// 1 when all of size went out in one write; else the error line.
bool WritePart(int fd, const void* data, size_t size, const char* what) {
  // A short write does not set errno, so without this reset the log could show the error of some
  // earlier call. A short write is thus logged with error 0.
  errno = 0;
  ssize_t n = WriteOnce(fd, data, size);
  if (n == static_cast<ssize_t>(size)) return true;
  int error = errno;
  GuiDebugPrint(-1, "[ScreenShot] %s write error:%d(%s)\n", what, error, strerror(error));
  return false;
}

// localtime_r is not required to read the time zone settings itself, so tzset has to run before
// it. Once per process is enough here, and call_once keeps concurrent callers from running it
// twice.
void ReadZoneOnce() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

// Steps from the conversion to the file, with the frame buffer mapped.
void SaveMapped(const uint8_t* screen, int rowBytes, const GuiBmpLayout& l, const struct timeval& now,
                const struct tm& local) {
  // Holds the whole converted picture, so that it can go out in one write. From here on each way
  // out has to free it.
  uint8_t* image = static_cast<uint8_t*>(bbMemAlloc(l.imageSize));
  if (!image) {
    GuiDebugPrint(-1, "[ScreenShot] Buffer allocate error.\n");
    return;
  }
  Convert(screen, rowBytes, l, image);
  uint8_t fileHeader[kFileHeaderSize];
  uint8_t infoHeader[kInfoHeaderSize];
  BuildHeaders(l, fileHeader, infoHeader);

  char name[160];
  // The milliseconds keep shots taken within one second apart: a tv_usec of 42000 becomes "042".
  snprintf(name, sizeof(name), "%s/%s/%04d%02d%02d-%02d%02d%02d-%03d.bmp", kCardRoot, kShotFolder,
           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           static_cast<int>(now.tv_usec / 1000));
  // O_SYNC makes each write wait until the data has been handed to the storage device. O_TRUNC
  // replaces a file of the same name.
  int fd = BoardOpen(name, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0666);
  if (fd < 0) {
    int error = errno;
    GuiDebugPrint(-1, "[ScreenShot] Can't create bmp file - %s. Error:%d(%s)\n", name, error, strerror(error));
    bbMemFree(image);
    return;
  }
  // The order is the file format's, and the && chain stops at the first part that fails, so the
  // success line appears only when all three were written in full.
  if (WritePart(fd, fileHeader, sizeof(fileHeader), "BITMAPFILEHEADER") &&
      WritePart(fd, infoHeader, sizeof(infoHeader), "BITMAPINFOHEADER") &&
      WritePart(fd, image, l.imageSize, "image data"))
    GuiDebugPrint(0, "[ScreenShot] Screenshot save ok. filename - %s\n", name);
  close(fd);
  bbMemFree(image);
}

}  // namespace

// Computes the BMP sizes, or returns 0 and leaves the layout untouched when a size is below 1 or
// too large. For 5 x 2 pixels, a row has 15 bytes and 1 of padding, so the image takes 16 * 2 = 32
// bytes and the file 32 + 54 = 86.
int GuiBmpLayoutOf(int width, int height, int bytesPerPixel, GuiBmpLayout* layout) {
  if (width < 1 || height < 1 || bytesPerPixel < 1) return 0;
  // BMP rows end on a multiple of 4 bytes. The product is taken in 64 bits because 3 * width can
  // exceed an int.
  int padding = (3 * static_cast<int64_t>(width)) % 4 == 0 ? 0 : 4 - static_cast<int>((3 * static_cast<int64_t>(width)) % 4);
  uint64_t row = 3 * static_cast<uint64_t>(width) + static_cast<uint64_t>(padding);
  uint64_t image = row * static_cast<uint64_t>(height);
  uint64_t screen = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(bytesPerPixel);
  // Both the file and the packed screen must stay within a signed 32-bit size. The image product
  // cannot wrap in 64 bits, and the screen product could do so only for sizes whose image is
  // already too large.
  if (image + kFileHeaderSize + kInfoHeaderSize > INT32_MAX || screen > INT32_MAX) return 0;
  layout->width = width;
  layout->height = height;
  layout->bytesPerPixel = bytesPerPixel;
  layout->padding = padding;
  layout->imageSize = static_cast<uint32_t>(image);
  layout->fileSize = static_cast<uint32_t>(image + kFileHeaderSize + kInfoHeaderSize);
  return 1;
}

void GuiScreenshotSetWriteForTest(GuiScreenshotWrite write) { g_write.store(write); }

void SaveSreenToBMPFile() {
  char folder[64];
  snprintf(folder, sizeof(folder), "%s/%s", kCardRoot, kShotFolder);
  struct stat st;
  // The folder is not created here: without it no screenshot is taken, and the frame buffer is not
  // opened.
  if (BoardStat(folder, &st) <= 0 || !S_ISDIR(st.st_mode)) {
    GuiPrint("[ScreenShot] %s folder is not found.\n", folder);
    return;
  }

  struct timeval now{};
  Clock_GetTimeVal(&now);
  ReadZoneOnce();
  struct tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);

  // Only read: the mapping needs no write access.
  BoardFrameBuffer fb;
  if (fb.Open(kFrameBuffer, O_RDONLY) <= 0) {
    int error = errno;
    GuiPrint("[ScreenShot] /dev/qj_gfb0 Open error:%d(%s)\n", error, strerror(error));
    return;
  }
  fb_var_screeninfo var;
  memset(&var, 0, sizeof(var));
  if (fb.GetVarScreenInfo(&var) <= 0) {
    int error = errno;
    GuiDebugPrint(-1, "[ScreenShot] Screen info error:%d(%s)\n", error, strerror(error));
    return;
  }
  int width = static_cast<int>(var.xres);
  int height = static_cast<int>(var.yres);
  int bytesPerPixel = static_cast<int>(var.bits_per_pixel / 8);
  GuiBmpLayout layout;
  // The unsigned sizes are tested before the layout call, as a value above INT32_MAX would not
  // survive the casts above. The layout is filled only when fits is true, which is why the log
  // line reads its padding conditionally.
  bool fits = var.xres <= INT32_MAX && var.yres <= INT32_MAX &&
              GuiBmpLayoutOf(width, height, bytesPerPixel, &layout) == 1;
  GuiPrint("[ScreenShot] Screen Info - width:%d, height:%d, bpp:%d bytes, padding:%d\n", width, height,
           bytesPerPixel, fits ? layout.padding : 0);
  if (!fits) {
    GuiDebugPrint(-1, "[ScreenShot] Screen size error. width:%u, height:%u, bpp:%u. Can't save.\n", var.xres,
                  var.yres, var.bits_per_pixel);
    return;
  }
  // Three bytes are read of every pixel.
  if (bytesPerPixel < 3) {
    GuiDebugPrint(-1, "[ScreenShot] Bpp error. bpp:%d bits. Can't save.\n", static_cast<int>(var.bits_per_pixel));
    return;
  }
  int rowBytes = 0;
  // The driver's line length is used when it is plausible, since rows may be longer than their
  // visible pixels. If it is unavailable or too short, rows are taken as packed: 800 pixels of 4
  // bytes give 3200.
  if (fb.GetLineLength(&rowBytes) <= 0 || rowBytes < width * bytesPerPixel) rowBytes = width * bytesPerPixel;
  size_t mapSize = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
  void* screen = fb.Map(mapSize, PROT_READ);
  if (!screen) {
    GuiDebugPrint(-1, "[ScreenShot] Surface buffer is NULL. Can't save.\n");
    return;
  }
  SaveMapped(static_cast<const uint8_t*>(screen), rowBytes, layout, now, local);
  // The length must be the one that was mapped, so mapSize is kept for this call.
  munmap(screen, mapSize);
}
