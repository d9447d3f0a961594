// The screenshot: the frame buffer as a 24-bit BMP file in
// "/mnt/mmc/SCREENSHOT" (which must exist; it is never made here), named
// "YYYYMMDD-HHMMSS-mmm.bmp" after the board's local time (libqjutil's clock).
// Rows bottom-up, blue-green-red, each row padded to 4 bytes; a 32-bit pixel
// whose alpha byte is 0 becomes magenta. Every failure is logged; nothing is
// reported to the caller, and a file cut short by a failed write stays.
#pragma once

#include <sys/types.h>

#include <cstdint>

void SaveSreenToBMPFile();

// The layout of the file, for the writer and its tests.
struct GuiBmpLayout {
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  int padding = 0;         // zero bytes after each row
  uint32_t imageSize = 0;  // height x (3 x width + padding)
  uint32_t fileSize = 0;   // 54 + imageSize
};
// 1 with *layout filled, or 0 for a size that does not fit a BMP's 32-bit
// fields (or below one pixel).
int GuiBmpLayoutOf(int width, int height, int bytesPerPixel, GuiBmpLayout* layout);

// Tests: the write(2) the file is written with (null: the system's).
using GuiScreenshotWrite = ssize_t (*)(int fd, const void* data, size_t size);
void GuiScreenshotSetWriteForTest(GuiScreenshotWrite write);
