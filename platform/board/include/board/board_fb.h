// The display's frame buffer ("/dev/fb0").
//
// On the board it is the kernel's frame-buffer device: the mode comes from
// FBIOGET_VSCREENINFO, a pan is FBIOPAN_DISPLAY, and a frame needs no writing
// (the video library's screen surface is the device's own memory).
//
// Under a board root the frame buffer is the regular file "/dev/fbN" of
// width x height x bytes-per-pixel bytes, and its mode is the line
// "WIDTH HEIGHT BITS" of the board file "/sim/fbN" ("800 480 32"). Reading the
// mode gives a fb_var_screeninfo made from that line (reserved words 0); a pan
// is only counted (the last record is kept for tests); a frame write copies
// the screen into the file, so the file always holds the last committed frame.
// Without a root a development build refuses to open it for writing (the
// host guard of board/board.h).
#pragma once

#include <fcntl.h>
#include <linux/fb.h>
#include <stddef.h>

#include <string>

struct BoardFbMode {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;  // 16, 24 or 32
};

// The board file that holds the mode of a frame-buffer file under a root:
// "/sim/fb0" for "/dev/fb0" (its last path element under "/sim").
std::string BoardFbModeFile(const std::string& device);
// Reads "WIDTH HEIGHT BITS" (decimal; width and height 1 to 4096, bits 16, 24
// or 32; white space around the words): 1, or 0 for any other text.
int BoardFbParseMode(const std::string& text, BoardFbMode* mode);
// The variable screen information of a mode: resolution and virtual
// resolution, bits per pixel, the colour fields (32 bits: alpha 24, red 16,
// green 8, blue 0; 24 bits without alpha; 16 bits 5-6-5), everything else 0.
fb_var_screeninfo BoardFbVarOfMode(const BoardFbMode& mode);

// One open frame buffer; closed by Close or the destructor.
class BoardFrameBuffer {
 public:
  BoardFrameBuffer() = default;
  ~BoardFrameBuffer();
  BoardFrameBuffer(const BoardFrameBuffer&) = delete;
  BoardFrameBuffer& operator=(const BoardFrameBuffer&) = delete;

  // Opens the board path read-write (or with flags, O_RDONLY to only read):
  // 1, or -1 (errno set; a refusal of the host guard is logged). An open one
  // is closed first.
  int Open(const std::string& device, int flags = O_RDWR);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // FBIOGET_VSCREENINFO, or the mode file under a root: 1, or -1 (errno:
  // EBADF when not open, EINVAL for a mode file that holds no mode).
  int GetVarScreenInfo(fb_var_screeninfo* var) const;
  // The bytes from one row to the next: FBIOGET_FSCREENINFO's line length,
  // or under a root width x bytes per pixel of the mode. 1, or -1 (errno).
  int GetLineLength(int* bytes) const;
  // Maps size bytes from the start, shared, with prot (PROT_READ): the
  // address, or null (errno; under a root also when the file is shorter,
  // EINVAL). Unmapped with munmap by the caller.
  void* Map(size_t size, int prot) const;
  // FBIOPAN_DISPLAY, or counted under a root: 1, or -1 (errno).
  int PanDisplay(const fb_var_screeninfo& var) const;
  // Under a root: writes a frame of width x height pixels of bytes_per_pixel
  // bytes, rows pitch bytes apart, into the file; it must match the mode
  // (EINVAL otherwise). On the board nothing is written. 1, or -1 (errno).
  int WriteFrame(const void* pixels, int pitch, int width, int height, int bytes_per_pixel) const;

 private:
  int fd_ = -1;
  std::string device_;
};

// ---- Tests, under a root, in the process that pans ----
struct BoardFbPans {
  int count = 0;
  fb_var_screeninfo last{};  // the record of the last pan
};
BoardFbPans BoardFbPansForTest();
// From now on every pan fails with that errno (0: pans succeed again); the
// count and the record are cleared.
void BoardFbFailPansForTest(int error);
