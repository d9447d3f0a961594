/*
 * Moves 4-byte pixels from a source view onto a surface under one of four pixel rules, straight or
 * turned. GuiBlitWalk trims the request to the source, locks the destination and picks the walk
 * built for the rule; that walk clips to the destination and puts the pixels. The rule is a
 * template argument, so the inner loop does not have to choose it again for each pixel. The colour
 * key is read from the shared display state once per walk. The walks do not test the pixel size,
 * so callers check it first with GuiBlitBppFits.
 */
#include "gui_blit_walk.h"

#include <algorithm>
#include <cstring>

#include "gui_api_log.h"
#include "gui_display_state.h"

namespace {

// memcpy reads the pixel without any demand on the alignment of the byte pointer.
inline uint32_t Load(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

inline void Store(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// d + ((a * (s - d) + 255) >> 8) on blue, green and red; the alpha byte from
// the destination, or from the source for the overlap.
inline uint32_t Blend(uint32_t s, uint32_t d, bool sourceAlpha) {
  int a = static_cast<int>(s >> 24);
  uint32_t out = (sourceAlpha ? s : d) & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    int sc = static_cast<int>((s >> shift) & 0xFF), dc = static_cast<int>((d >> shift) & 0xFF);
    // From 100 to 200 with alpha 128: (12800 + 255) >> 8 is 50, giving 150. With alpha 255 it is
    // 25755 >> 8 = 100, so the added 255 lets an opaque brighter source be reached exactly.
    out |= static_cast<uint32_t>((dc + ((a * (sc - dc) + 255) >> 8)) & 0xFF) << shift;
  }
  return out;
}

template <GuiPixelRule R>
inline void Put(const uint8_t* from, uint8_t* to, uint32_t key) {
  uint32_t s = Load(from);
  if (R == GuiPixelRule::kRaw) return Store(to, s);
  // The key is compared as a whole 32-bit value, alpha included, so the same red, green and blue
  // with another alpha is still drawn. Raw has to return before this test.
  if ((s >> 24) == 0 || s == key) return;
  if (R == GuiPixelRule::kCopy) return Store(to, s);
  Store(to, Blend(s, Load(to), R == GuiPixelRule::kOverlap));
}

// Rotation 0: the rectangle clipped once, then row by row.
template <GuiPixelRule R>
bool WalkStraight(GuiPixelView src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy, uint32_t key) {
  // Columns and rows count from the rectangle's own corner. With dx -10, w 50 and a destination
  // 480 wide, c0 is 10 and c1 is 50, so 40 columns are drawn from the left edge.
  int c0 = std::max(0, -dx), r0 = std::max(0, -dy);
  int c1 = std::min(w, dst->w - dx), r1 = std::min(h, dst->h - dy);
  if (c1 <= c0 || r1 <= r0) return false;
  auto* out = static_cast<uint8_t*>(dst->pixels);
  size_t row = static_cast<size_t>(c1 - c0) * 4;
  // Only raw may copy in one block, as the other rules skip pixels. Full width on both sides also
  // forces sx and dx to be 0, which is why the block copy leaves them out.
  if (R == GuiPixelRule::kRaw && c0 == 0 && c1 == w && w == src.w && w == dst->w && src.pitch == w * 4 &&
      dst->pitch == w * 4) {
    // Contiguous rows in both: one block.
    memcpy(out + static_cast<size_t>(dy + r0) * dst->pitch, src.pixels + static_cast<size_t>(sy + r0) * src.pitch,
           row * static_cast<size_t>(r1 - r0));
    return true;
  }
  for (int r = r0; r < r1; ++r) {
    const uint8_t* from = src.pixels + static_cast<size_t>(sy + r) * src.pitch + static_cast<size_t>(sx + c0) * 4;
    uint8_t* to = out + static_cast<size_t>(dy + r) * dst->pitch + static_cast<size_t>(dx + c0) * 4;
    if (R == GuiPixelRule::kRaw) {
      memcpy(to, from, row);
      continue;
    }
    for (int c = c0; c < c1; ++c, from += 4, to += 4) Put<R>(from, to, key);
  }
  return true;
}

// A panel mounted turned: each pixel placed by the formula, those landing
// outside the destination left out.
template <GuiPixelRule R>
bool WalkTurned(GuiPixelView src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy, int rotation,
                uint32_t key) {
  const int W = dst->w, H = dst->h;
  auto* out = static_cast<uint8_t*>(dst->pixels);
  bool inside = false;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int row, col;
      // On a 480 x 320 destination with dx 10 and dy 20, the first source pixel lands at row 10,
      // column 459 for 90, at row 299, column 469 for 180, and at row 309, column 20 otherwise.
      // Any rotation other than 0, 90 and 180 takes the last branch.
      if (rotation == 90) {
        row = dx + c;
        col = W - 1 - dy - r;
      } else if (rotation == 180) {
        row = H - 1 - dy - r;
        col = W - 1 - dx - c;
      } else {
        row = H - 1 - dx - c;
        col = dy + r;
      }
      if (row < 0 || row >= H || col < 0 || col >= W) continue;
      inside = true;
      Put<R>(src.pixels + static_cast<size_t>(sy + r) * src.pitch + static_cast<size_t>(sx + c) * 4,
             out + static_cast<size_t>(row) * dst->pitch + static_cast<size_t>(col) * 4, key);
    }
  }
  return inside;
}

template <GuiPixelRule R>
bool Walk(GuiPixelView src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy, int rotation,
          uint32_t key) {
  if (rotation == 0) return WalkStraight<R>(src, sx, sy, w, h, dst, dx, dy, key);
  return WalkTurned<R>(src, sx, sy, w, h, dst, dx, dy, rotation, key);
}

}  // namespace

GuiPixelView GuiViewOf(const SDL_Surface* s) { return {static_cast<const uint8_t*>(s->pixels), s->w, s->h, s->pitch}; }

bool GuiBlitWalk(GuiPixelView src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy, GuiPixelRule rule,
                 int rotation) {
  // Only what lies inside the source is read; the rest moves the position.
  if (sx < 0) {
    // With sx -5, w 20 and dx 100, 15 columns remain and start at dx 105, so the visible pixels
    // stay where they would have been.
    w += sx;
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    h += sy;
    dy -= sy;
    sy = 0;
  }
  w = std::min(w, src.w - sx);
  h = std::min(h, src.h - sy);
  if (w <= 0 || h <= 0 || !src.pixels) return false;
  uint32_t key = GuiDisplay().colorKey;
  using WalkFn = bool (*)(GuiPixelView, int, int, int, int, SDL_Surface*, int, int, int, uint32_t);
  // Indexed by the rule's numeric value, so the entries must keep the order of GuiPixelRule.
  static constexpr WalkFn kWalks[] = {Walk<GuiPixelRule::kCopy>, Walk<GuiPixelRule::kBlend>,
                                      Walk<GuiPixelRule::kOverlap>, Walk<GuiPixelRule::kRaw>};
  SDL_LockSurface(dst);
  bool drawn = kWalks[static_cast<int>(rule)](src, sx, sy, w, h, dst, dx, dy, rotation, key);
  SDL_UnlockSurface(dst);
  return drawn;
}

bool GuiBlitBppFits(const char* operation, const SDL_Surface* s) {
  if (s->format->BytesPerPixel == 4) return true;
  GuiApiPrint("%s - Bpp error. bpp:%d\n", operation, s->format->BytesPerPixel);
  return false;
}
