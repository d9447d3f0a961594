// The thumbnail cache over the store's reader.
#include "roadui/gui_thumb.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "libcomponent/libcomponent.h"

namespace {

// Keeps a fixed set of equally sized pictures in memory, three bytes a pixel, and copies them into
// a caller's frame buffer. ThumbInit has to come first; GetThumbList then fills a slot by path
// from the store, and the two copy forms draw from that slot after CheckedSlot has passed the
// request. ThumbDeInit gives everything back. All of them work on g_cache, which has no lock of
// its own; only the trace level is atomic.
constexpr bb::LogModule kThumbLog{"[THUMB] ", "BB_DEBUG_THUMB"};
// Bounds picture and frame sides alike. The largest picture takes 4096 * 4096 * 3 = 50331648
// bytes, so its size still fits the int used in the trace.
constexpr int kMaxSide = 4096;

// Each slot owns its pixel buffer and its path buffer. The initialised flag is true only once
// every slot has both.
struct ThumbCache {
  bool initialised = false;
  GUI_THUMB_SLOT* slots = nullptr;
  // Raised slot by slot while ThumbInit builds, so FreeSlots never walks into memory that has not
  // been filled in.
  int count = 0;
  size_t pictureSize = 0;
  // Null until the first fetch needs it, then kept open until ThumbDeInit.
  THUMB_FILE* store = nullptr;
};
ThumbCache g_cache;
// At -1 the messages of level -1 still pass, so errors can be traced before ThumbInit has read the
// real level.
std::atomic<int> g_level{-1};

// Leaves the store and the initialised flag alone, which lets ThumbInit use it to undo a
// half-built array.
void FreeSlots() {
  for (int i = 0; i < g_cache.count; ++i) {
    bbMemFree(g_cache.slots[i].picture.data);
    bbMemFree(g_cache.slots[i].path);
  }
  bbMemFree(g_cache.slots);
  g_cache.slots = nullptr;
  g_cache.count = 0;
}

// Only the path and the status are reset. The pixels stay until the next fetch writes over them.
void EmptySlot(GUI_THUMB_SLOT* s) {
  s->path[0] = '\0';
  s->status = -1;
}

// Keeps the whole path in the slot, growing its buffer when needed.
bool StorePath(GUI_THUMB_SLOT* s, const char* path) {
  size_t need = strlen(path) + 1;
  // The new buffer is taken before the old one is freed, so a failed allocation leaves the slot
  // with a usable buffer. A path of 300 characters needs 301 bytes; a shorter one later reuses the
  // same buffer.
  if (need > s->pathSize) {
    char* grown = static_cast<char*>(bbMemAlloc(need));
    if (!grown) return false;
    bbMemFree(s->path);
    s->path = grown;
    s->pathSize = need;
  }
  memcpy(s->path, path, need);
  return true;
}

// The checks of the copy forms: the slot, the frame and both rectangles.
const GUI_THUMB_SLOT* CheckedSlot(const char* name, const uint8_t* fb, int fbWidth, int fbHeight, int fbBpp, int x,
                                  int y, int sx, int sy, int width, int height, int index, bool whole) {
  if (index < 0 || index >= g_cache.count) {
    ThumbDebug(-1, "%s Error. index:%d\n", name, index);
    return nullptr;
  }
  const GUI_THUMB_SLOT* s = &g_cache.slots[index];
  // The size comes from the slot, so this has to follow the index check; the width and height
  // passed in are ignored.
  if (whole) {
    width = s->picture.width;
    height = s->picture.height;
  }
  // The sum is made in 64 bits: from 2147483647 with size 1 gives 2147483648 and is refused, where
  // an int would wrap. A size of 0 passes and copies nothing.
  auto inside = [](int64_t from, int64_t size, int64_t limit) { return from >= 0 && size >= 0 && from + size <= limit; };
  // fbBpp counts bytes per pixel. Fewer than 3 is refused because CopyPixels writes three bytes
  // for every pixel.
  if (!fb || fbWidth < 1 || fbHeight < 1 || fbBpp < 3 || fbWidth > kMaxSide || fbHeight > kMaxSide ||
      !inside(x, width, fbWidth) || !inside(y, height, fbHeight) || !inside(sx, width, s->picture.width) ||
      !inside(sy, height, s->picture.height)) {
    ThumbDebug(-1,
               "%s Error. fbWidth:%d, fbHeight:%d, fbBpp:%d, fbX:%d, fbY:%d, srcX:%d, srcY:%d, width:%d, height:%d, "
               "index:%d\n",
               name, fbWidth, fbHeight, fbBpp, x, y, sx, sy, width, height, index);
    return nullptr;
  }
  return s;
}

// Checks nothing itself, so the slot and both rectangles must have passed CheckedSlot.
void CopyPixels(const GUI_THUMB_SLOT* s, uint8_t* fb, int fbWidth, int fbBpp, int x, int y, int sx, int sy,
                int width, int height) {
  const size_t srcRow = static_cast<size_t>(s->picture.width) * 3;
  // Rows have no padding. In a frame 800 wide with 4 bytes a pixel a row is 3200 bytes, and pixel
  // (10, 2) starts at 2 * 3200 + 10 * 4 = 6440.
  const size_t dstRow = static_cast<size_t>(fbWidth) * static_cast<size_t>(fbBpp);
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = s->picture.data + static_cast<size_t>(sy + row) * srcRow + static_cast<size_t>(sx) * 3;
    uint8_t* dst = fb + static_cast<size_t>(y + row) * dstRow + static_cast<size_t>(x) * static_cast<size_t>(fbBpp);
    // With 4 bytes a pixel the target steps by 4 but only 3 are written, so the fourth byte keeps
    // its value.
    for (int col = 0; col < width; ++col, src += 3, dst += fbBpp) memcpy(dst, src, 3);
  }
}

}  // namespace

void ThumbDebug(int level, const char* format, ...) {
  if (level > g_level.load()) return;
  char line[bb::LogModule::kDefaultLine + 1];
  va_list ap;
  va_start(ap, format);
  int len = kThumbLog.Format(line, sizeof(line), format, ap);
  va_end(ap);
  const char* p = line;
  // A short write goes on from where it stopped and an interrupted one is repeated; on another
  // error the rest of the line is dropped.
  while (len > 0) {
    ssize_t w = write(STDOUT_FILENO, p, static_cast<size_t>(len));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    len -= static_cast<int>(w);
  }
}

void ThumbInit(int count, int width, int height) {
  if (g_cache.initialised) {
    ThumbDebug(-1, "ThumbInit. Already thumlibst is initialized.\n");
    return;
  }
  // Read before the level 0 trace below, which the starting level of -1 would hold back.
  g_level.store(bb::ReadDebugLevel("BB_DEBUG_THUMB"));
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    ThumbDebug(-1, "ThumbInit Error. total:%d, width:%d, height:%d\n", count, width, height);
    return;
  }
  FreeSlots();
  g_cache.pictureSize = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  // A count of zero or less gives an initialised cache without slots, in which every index is
  // refused.
  int slots = count > 0 ? count : 0;
  g_cache.slots = slots ? static_cast<GUI_THUMB_SLOT*>(bbMemAlloc(sizeof(GUI_THUMB_SLOT) * slots)) : nullptr;
  if (slots && !g_cache.slots) {
    ThumbDebug(-1, "ThumbInit Error. %d slots not allocated\n", count);
    return;
  }
  ThumbDebug(0, "ThumbInit. total:%d, width:%d, height:%d, size:%d\n", count, width, height,
             static_cast<int>(g_cache.pictureSize));
  for (int i = 0; i < slots; ++i) {
    GUI_THUMB_SLOT* s = &g_cache.slots[i];
    memset(s, 0, sizeof(*s));
    s->picture = THUMB_PICTURE{width, height, 0, static_cast<unsigned char*>(bbMemAlloc(g_cache.pictureSize)), 0, 1};
    s->path = static_cast<char*>(bbMemAlloc(kThumbPathSize));
    s->pathSize = kThumbPathSize;
    if (!s->picture.data || !s->path) {
      ThumbDebug(-1, "ThumbInit Error. slot %d not allocated\n", i);
      // Counts the half-built slot too, so that FreeSlots also releases whichever of its buffers
      // was obtained.
      g_cache.count = i + 1;
      FreeSlots();
      return;
    }
    memset(s->picture.data, 0, g_cache.pictureSize);
    memset(s->path, 0, kThumbPathSize);
    s->status = -1;
    g_cache.count = i + 1;
  }
  // Set last: after a failure above the flag is still false and ThumbInit may be called again.
  g_cache.initialised = true;
}

// Slot pointers obtained earlier are invalid after this. ThumbInit may then be called again, with
// another size if wanted.
void ThumbDeInit() {
  if (!g_cache.initialised) {
    ThumbDebug(-1, "ThumbDeInit. thumlibst is not initialized.\n");
    return;
  }
  FreeSlots();
  if (g_cache.store) thumb_file_close(g_cache.store);
  g_cache.store = nullptr;
  g_cache.initialised = false;
  g_level.store(-1);
}

// Keeps the buffers and the open store. Each row is fetched again on its next GetThumbList, the
// failed ones included.
void ThumbListClear() {
  if (!g_cache.initialised) {
    ThumbDebug(-1, "ThumbListClear. thumlibst is not initialized.\n");
    return;
  }
  for (int i = 0; i < g_cache.count; ++i) EmptySlot(&g_cache.slots[i]);
}

// Returns 1 when the slot holds the picture, 0 when the fetch failed, and -1 when there is no such
// slot, no path, no initialised cache or no memory for the path.
int GetThumbList(int index, const char* path) {
  if (!g_cache.initialised) {
    ThumbDebug(-1, "GetThumbList. thumlibst is not initialized.\n");
    return -1;
  }
  if (!path || index < 0 || index >= g_cache.count) {
    ThumbDebug(0, "GetThumbList Error. index:%d, path:(%s)\n", index, path ? path : "null");
    return -1;
  }
  ThumbDebug(3, "GetThumbList Start. index:%d, path:%s\n", index, path);
  GUI_THUMB_SLOT* s = &g_cache.slots[index];
  // Status 0 counts as a hit as well, so a failed path is not tried again until the slot is
  // cleared or given another path.
  if (s->status >= 0 && strcmp(s->path, path) == 0) {
    ThumbDebug(3, "GetThumbList End. thumbStatus:%d\n", s->status);
    return s->status;
  }
  // Done before the fetch touches the pixels: if the path cannot be stored later, the slot is left
  // empty rather than pairing the old path with new pixels.
  EmptySlot(s);
  // When opening fails the pointer stays null, this path counts as failed, and the next miss tries
  // to open again.
  if (!g_cache.store) g_cache.store = thumb_file_open();
  int fetched = g_cache.store ? thumb_file_fetch(g_cache.store, path, &s->picture) : 0;
  if (!StorePath(s, path)) {
    ThumbDebug(-1, "GetThumbList Error. index:%d, path:%s not kept\n", index, path);
    return -1;
  }
  if (fetched) {
    ThumbDebug(0, "GetThumbList OK. index:%d, path:%s\n", index, path);
    s->status = 1;
  } else {
    // Cached as failed: the row is marked so, and not fetched again.
    ThumbDebug(-1, "GetThumbList Error. index:%d, path:%s\n", index, path);
    s->status = 0;
    // A copy of this row then draws zero bytes instead of the picture the slot held before.
    memset(s->picture.data, 0, g_cache.pictureSize);
  }
  ThumbDebug(3, "GetThumbList End. thumbStatus:%d\n", s->status);
  return s->status;
}

// The whole picture must fit the frame at (x, y); one that sticks out is refused, not clipped. The
// slot's status is not looked at.
void CopyThumb2FB(uint8_t* fb, int fbWidth, int fbHeight, int fbBpp, int x, int y, int index) {
  if (!g_cache.initialised) {
    ThumbDebug(-1, "CopyThumb2FB. thumlibst is not initialized.\n");
    return;
  }
  const GUI_THUMB_SLOT* s = CheckedSlot("CopyThumb2FB", fb, fbWidth, fbHeight, fbBpp, x, y, 0, 0, 0, 0, index, true);
  if (!s) return;
  const int w = s->picture.width, h = s->picture.height;
  ThumbDebug(3,
             "CopyThumb2FB Start. fbWidth:%d, fbHeight:%d, fbBpp:%d, fbX:%d, fbY:%d, width:%d, height:%d, bpp:%d, "
             "index:%d\n",
             fbWidth, fbHeight, fbBpp, x, y, w, h, 3, index);
  if (h >= 1) CopyPixels(s, fb, fbWidth, fbBpp, x, y, 0, 0, w, h);
  ThumbDebug(3, "CopyThumb2FB End.\n");
}

// Takes the part of the picture at (sx, sy) and puts it at (x, y) in the same size, without
// scaling. Both rectangles must lie fully inside their pictures.
void CropThumb2FB(uint8_t* fb, int fbWidth, int fbHeight, int fbBpp, int x, int y, int sx, int sy, int width,
                  int height, int index) {
  if (!g_cache.initialised) {
    ThumbDebug(-1, "CropThumb2FB. thumlibst is not initialized.\n");
    return;
  }
  const GUI_THUMB_SLOT* s =
      CheckedSlot("CropThumb2FB", fb, fbWidth, fbHeight, fbBpp, x, y, sx, sy, width, height, index, false);
  if (!s) return;
  ThumbDebug(3,
             "CropThumb2FB Start. fbWidth:%d, fbHeight:%d, fbBpp:%d, fbX:%d, fbY:%d, width:%d, height:%d, bpp:%d, "
             "index:%d\n",
             fbWidth, fbHeight, fbBpp, x, y, s->picture.width, s->picture.height, 3, index);
  CopyPixels(s, fb, fbWidth, fbBpp, x, y, sx, sy, width, height);
  ThumbDebug(3, "CropThumb2FB End.\n");
}

// The pointer is valid until ThumbDeInit frees the slots.
const GUI_THUMB_SLOT* ThumbSlotForTest(int index) {
  if (!g_cache.initialised || index < 0 || index >= g_cache.count) return nullptr;
  return &g_cache.slots[index];
}
