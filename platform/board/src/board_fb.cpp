/*
 * Gives one interface to a frame buffer, whether it is the real device or a plain file under a
 * board root. Without a root, BoardFrameBuffer passes mode queries and pans to the kernel by
 * ioctl. With one, the mode comes from a small text file, pans are only recorded in shared state
 * behind a mutex, and WriteFrame puts the pixels into the opened file.
 */
#include "board/board_fb.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "common/decimal.h"

namespace {

std::mutex g_pan_mutex;
BoardFbPans g_pans;
int g_pan_error = 0;

// The mode of a frame-buffer file under a root: 1, or -1 (errno).
int ReadMode(const std::string& device, BoardFbMode* mode) {
  std::string line;
  int r = BoardReadLine(BoardFbModeFile(device), &line);
  if (r < 0) return -1;
  // An empty file and bad text both become EINVAL, so callers can rely on errno after -1.
  if (r == 0 || BoardFbParseMode(line, mode) <= 0) {
    errno = EINVAL;
    return -1;
  }
  return 1;
}

bool WriteAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

// Keeps the last path component: "/dev/fb0" gives "/sim/fb0".
std::string BoardFbModeFile(const std::string& device) {
  size_t slash = device.rfind('/');
  return "/sim/" + (slash == std::string::npos ? device : device.substr(slash + 1));
}

// Expects exactly three words, width, height and bits per pixel, such as "800 480 32". Sides go up
// to 4096 and the depth must be 16, 24 or 32; on failure *mode is left untouched.
int BoardFbParseMode(const std::string& text, BoardFbMode* mode) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  BoardFbMode m;
  if (words.size() != 3 || !bb::ParseDecimal(words[0], 1, 4096, &m.width) ||
      !bb::ParseDecimal(words[1], 1, 4096, &m.height) || !bb::ParseDecimal(words[2], 16, 32, &m.bits_per_pixel) ||
      (m.bits_per_pixel != 16 && m.bits_per_pixel != 24 && m.bits_per_pixel != 32))
    return 0;
  *mode = m;
  return 1;
}

fb_var_screeninfo BoardFbVarOfMode(const BoardFbMode& mode) {
  fb_var_screeninfo var;
  memset(&var, 0, sizeof(var));
  // The virtual size equals the visible one, so the mode offers no spare page to pan to.
  var.xres = var.xres_virtual = static_cast<__u32>(mode.width);
  var.yres = var.yres_virtual = static_cast<__u32>(mode.height);
  var.bits_per_pixel = static_cast<__u32>(mode.bits_per_pixel);
  // Each triple is bit offset, length and msb_right. At 16 bits red takes bits 11 to 15, green 5
  // to 10 and blue 0 to 4; only the 32-bit mode has a transparency byte.
  if (mode.bits_per_pixel == 16) {
    var.red = {11, 5, 0};
    var.green = {5, 6, 0};
    var.blue = {0, 5, 0};
  } else {
    var.red = {16, 8, 0};
    var.green = {8, 8, 0};
    var.blue = {0, 8, 0};
    if (mode.bits_per_pixel == 32) var.transp = {24, 8, 0};
  }
  return var;
}

BoardFrameBuffer::~BoardFrameBuffer() { Close(); }

int BoardFrameBuffer::Open(const std::string& device) {
  Close();
  fd_ = BoardOpen(device, O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return -1;
  device_ = device;
  return 1;
}

void BoardFrameBuffer::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  device_.clear();
}

int BoardFrameBuffer::GetVarScreenInfo(fb_var_screeninfo* var) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (!BoardHasRoot()) return ioctl(fd_, FBIOGET_VSCREENINFO, var) == 0 ? 1 : -1;
  BoardFbMode mode;
  if (ReadMode(device_, &mode) <= 0) return -1;
  *var = BoardFbVarOfMode(mode);
  return 1;
}

int BoardFrameBuffer::PanDisplay(const fb_var_screeninfo& var) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (!BoardHasRoot()) return ioctl(fd_, FBIOPAN_DISPLAY, &var) == 0 ? 1 : -1;
  std::lock_guard<std::mutex> lock(g_pan_mutex);
  // A failure set by a test comes back as errno, and the pan is not counted.
  if (g_pan_error != 0) {
    errno = g_pan_error;
    return -1;
  }
  ++g_pans.count;
  g_pans.last = var;
  return 1;
}

int BoardFrameBuffer::WriteFrame(const void* pixels, int pitch, int width, int height, int bytes_per_pixel) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // Without a root this writes nothing and still reports success.
  if (!BoardHasRoot()) return 1;
  BoardFbMode mode;
  if (ReadMode(device_, &mode) <= 0) return -1;
  if (!pixels || width != mode.width || height != mode.height || bytes_per_pixel * 8 != mode.bits_per_pixel ||
      pitch < width * bytes_per_pixel) {
    errno = EINVAL;
    return -1;
  }
  const char* src = static_cast<const char*>(pixels);
  size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_pixel);
  // Rows without padding go out in one write. At 800 pixels of 4 bytes a row is 3200 bytes; with a
  // pitch of 3328 the loop writes row by row and leaves out the 128 bytes of padding.
  if (static_cast<size_t>(pitch) == row) return WriteAll(fd_, src, row * static_cast<size_t>(height), 0) ? 1 : -1;
  for (int y = 0; y < height; ++y)
    if (!WriteAll(fd_, src + static_cast<size_t>(y) * static_cast<size_t>(pitch), row, static_cast<off_t>(row) * y))
      return -1;
  return 1;
}

BoardFbPans BoardFbPansForTest() {
  std::lock_guard<std::mutex> lock(g_pan_mutex);
  return g_pans;
}

// Also clears the recorded pans, so a test starts from a count of zero; an error of 0 lets pans
// succeed again.
void BoardFbFailPansForTest(int error) {
  std::lock_guard<std::mutex> lock(g_pan_mutex);
  g_pan_error = error;
  g_pans = BoardFbPans();
}
