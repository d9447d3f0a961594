/*
 * Shares picture layers between processes through files under the board root, each a header
 * followed by 32-bit pixels. BoardLayerWriter maps a layer file and brackets its changes with
 * Begin and End, which keep the header's seq odd during a change and even otherwise.
 * BoardReadLayer reads the file without mapping it and accepts a copy only if seq was even and
 * unchanged around the read. The panel size comes from a frame-buffer mode file, with built-in
 * defaults.
 */
#include "board/board_display.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/board_fb.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "board_log.h"

namespace {

constexpr char kLayerDir[] = "/sim/display";
constexpr char kFbDescription[] = "/sim/fb0";  // BoardFbModeFile("/dev/fb0")

// Widened to size_t before multiplying, so a large layer cannot overflow int. An 800 by 480 layer
// takes the header plus 1,536,000 bytes.
size_t LayerBytes(int width, int height) { return sizeof(BoardLayerHeader) + size_t(width) * 4 * size_t(height); }

// The order of the tests matters: the sides are bounded before they enter the stride and size
// sums. The file size must match exactly, so a file caught half-way through resizing is refused.
bool HeaderFits(const BoardLayerHeader& h, size_t file_size) {
  return h.magic == kBoardLayerMagic && h.version == kBoardLayerVersion && h.format == kBoardLayerXrgb8888 &&
         h.width > 0 && h.height > 0 && h.width <= uint32_t(kBoardLayerMaxSide) &&
         h.height <= uint32_t(kBoardLayerMaxSide) && h.stride == h.width * 4 &&
         file_size == LayerBytes(int(h.width), int(h.height));
}

// Succeeds only with all size bytes; reaching the end of the file early counts as failure.
bool ReadAt(int fd, void* buf, size_t size, off_t at) {
  auto* p = static_cast<uint8_t*>(buf);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
    at += n;
  }
  return true;
}

}  // namespace

std::string BoardLayerPath(int n) { return std::string(kLayerDir) + "/layer" + std::to_string(n); }

void BoardPanelSize(const std::string& root, int* width, int* height) {
  *width = kBoardPanelWidth;
  *height = kBoardPanelHeight;
  std::string text;
  // An empty root means this process's own board root; a reader of another root names it.
  std::string host = root.empty() ? BoardPath(kFbDescription) : root + kFbDescription;
  // A file that cannot be read or is empty keeps the defaults without a message; only text that
  // does not parse is logged.
  if (HostReadWhole(host, &text) != 1) return;
  BoardFbMode mode;
  if (BoardFbParseMode(text, &mode) > 0) {
    *width = mode.width;
    *height = mode.height;
  } else {
    kBoardLog.Print(-1, "%s: \"%s\" is no frame-buffer mode; the panel stays %dx%d\n", kFbDescription,
                    text.c_str(), *width, *height);
  }
}

BoardLayerWriter::~BoardLayerWriter() { Close(); }

void BoardLayerWriter::Close() {
  if (map_) munmap(map_, map_size_);
  map_ = nullptr;
  header_ = nullptr;
  map_size_ = 0;
}

// Returns 1 when mapped, 0 when there is no board root and so nothing to write to, and -1 on
// failure. Whatever layer was open before is closed first in each case.
int BoardLayerWriter::Open(int n, int width, int height) {
  Close();
  if (!BoardHasRoot()) return 0;
  if (n < 0 || n >= kBoardLayerCount || width <= 0 || height <= 0 || width > kBoardLayerMaxSide ||
      height > kBoardLayerMaxSide) {
    kBoardLog.Print(-1, "layer %d: %dx%d is refused\n", n, width, height);
    return -1;
  }
  if (BoardMkdirs(kLayerDir) != 1) {
    kBoardLog.Print(-1, "%s cannot be made: %s\n", kLayerDir, strerror(errno));
    return -1;
  }
  std::string path = BoardLayerPath(n);
  int fd = BoardOpen(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) {
    kBoardLog.Print(-1, "%s cannot be opened: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  size_t size = LayerBytes(width, height);
  struct stat st;
  BoardLayerHeader old = {};
  // A file that already has this exact layout keeps its picture and window settings, so a
  // restarted writer does not blank the layer.
  bool keep = fstat(fd, &st) == 0 && size_t(st.st_size) == size && ReadAt(fd, &old, sizeof old, 0) &&
              HeaderFits(old, size) && old.width == uint32_t(width) && old.height == uint32_t(height);
  if (!keep) {
    // Laid out anew: a reader holds no mapping, so the file may shrink.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, off_t(size)) != 0) {
      kBoardLog.Print(-1, "%s cannot be sized: %s\n", path.c_str(), strerror(errno));
      close(fd);
      return -1;
    }
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (map == MAP_FAILED) {
    kBoardLog.Print(-1, "%s cannot be mapped: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  map_ = map;
  map_size_ = size;
  header_ = static_cast<BoardLayerHeader*>(map);
  // A new file is all zeros after the truncation to 0, so seq goes from 0 to 1 during the layout
  // and to 2 after it. In a kept file an odd seq is made even, or the next Begin would mark a
  // running change as finished.
  if (!keep) {
    Begin();
    header_->magic = kBoardLayerMagic;
    header_->version = kBoardLayerVersion;
    header_->width = uint32_t(width);
    header_->height = uint32_t(height);
    header_->stride = uint32_t(width) * 4;
    header_->format = kBoardLayerXrgb8888;
    header_->enable = 0;
    End(false);
  } else if (header_->seq & 1) {
    // A writer that died while writing.
    __atomic_store_n(&header_->seq, header_->seq + 1, __ATOMIC_RELEASE);
  }
  return 1;
}

void BoardLayerWriter::Begin() {
  if (!header_) return;
  // Makes seq odd; the fence keeps the changes that follow from becoming visible before it. The
  // increment is a plain read and store, so a layer may have one writer at a time, and Begin and
  // End must alternate.
  __atomic_store_n(&header_->seq, header_->seq + 1, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_RELEASE);
}

void BoardLayerWriter::End(bool picture) {
  if (!header_) return;
  if (picture) header_->frames++;
  // The release store publishes everything written since Begin before seq turns even again.
  __atomic_store_n(&header_->seq, header_->seq + 1, __ATOMIC_RELEASE);
}

// The pointer dies with the next Close or Open. Drawing through it directly needs Begin before and
// End after.
uint32_t* BoardLayerWriter::pixels() {
  return header_ ? reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(map_) + sizeof(BoardLayerHeader)) : nullptr;
}

// stride is the source's row length in bytes and may include padding; rows in the layer are
// packed.
int BoardLayerWriter::Write(const uint32_t* src, size_t stride) {
  if (!header_) return 0;
  Begin();
  uint8_t* dst = reinterpret_cast<uint8_t*>(pixels());
  size_t row = size_t(header_->width) * 4;
  for (uint32_t y = 0; y < header_->height; ++y)
    memcpy(dst + y * row, reinterpret_cast<const uint8_t*>(src) + y * stride, row);
  End(true);
  return 1;
}

int BoardLayerWriter::SetWindow(int x, int y, int w, int h, int zorder, bool enable, int rotation) {
  if (!header_) return 0;
  Begin();
  header_->win_x = x;
  header_->win_y = y;
  header_->win_w = w;
  header_->win_h = h;
  header_->zorder = zorder;
  header_->enable = enable ? 1 : 0;
  header_->rotation = uint32_t(rotation);
  End(false);
  return 1;
}

int BoardLayerWriter::SetEnable(bool enable) {
  if (!header_) return 0;
  Begin();
  header_->enable = enable ? 1 : 0;
  End(false);
  return 1;
}

// Returns 1 with a consistent copy, 0 when the file is missing or its header does not fit, and -1
// when a writer kept interfering for all the tries. Unless it returns 1, the pixels end up empty
// or untouched.
int BoardReadLayer(const std::string& root, int n, BoardLayer* layer, int tries) {
  if (n < 0 || n >= kBoardLayerCount) return 0;
  std::string board_path = BoardLayerPath(n);
  std::string host = root.empty() ? BoardPath(board_path) : root + board_path;
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int result = -1;
  for (int i = 0; i < tries; ++i) {
    struct stat st;
    BoardLayerHeader h;
    if (fstat(fd, &st) != 0 || !ReadAt(fd, &h, sizeof h, 0)) {
      result = 0;
      break;
    }
    if (!HeaderFits(h, size_t(st.st_size))) {
      result = 0;
      break;
    }
    if (h.seq & 1) {
      sched_yield();
      continue;
    }
    layer->pixels.resize(size_t(h.width) * h.height);
    uint32_t seq = 0;
    // The second look at seq must come after the pixels. A short read, as when the layer is
    // resized meanwhile, is retried with a fresh size and header.
    if (!ReadAt(fd, layer->pixels.data(), layer->pixels.size() * 4, sizeof h) ||
        !ReadAt(fd, &seq, sizeof seq, offsetof(BoardLayerHeader, seq))) {
      sched_yield();
      continue;
    }
    if (seq != h.seq) {
      sched_yield();
      continue;
    }
    layer->header = h;
    result = 1;
    break;
  }
  close(fd);
  if (result != 1) layer->pixels.clear();
  return result;
}
