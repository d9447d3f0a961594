// Rectangles: SDL's fill (turned for a rotated panel), the own fill and
// clear loops, and the outline.
#include "roadui/gui_shape.h"

#include <cstring>

#include "gui_api_log.h"
#include "gui_display_state.h"
#include "roadui/gui_surface.h"

namespace {

// Draws filled, cleared and outlined rectangles on SDL surfaces. Each public function first
// rejects a null surface, then checks the rectangle and logs one that does not fit instead of
// drawing it. Plain and rotated fills and the outline end in Fill, which clips and leaves the work
// to SDL, while the two direct functions write the pixel memory themselves and can take the
// surface lock around it.
struct IntRect {
  int x, y, w, h;
};

// The rectangle on a panel mounted turned (W, H: the surface's size).
IntRect Rotate(const SDL_Surface* s, UI_RECT r, int rotation) {
  // On a 480 x 272 surface, x 10, y 5, w 30, h 20 turned by 90 becomes x 480 - 20 - 5 = 455, y 10,
  // w 20, h 30.
  int W = s->w, H = s->h;
  if (rotation == 0) return {r.x, r.y, r.w, r.h};
  if (rotation == 90) return {W - r.h - r.y, r.x, r.h, r.w};
  if (rotation == 180) return {W - r.w - r.x, H - r.h - r.y, r.w, r.h};
  // Reached for 270 and for every other value not handled above.
  return {r.y, H - r.w - r.x, r.h, r.w};
}

// SDL's fill of the part inside the surface.
void Fill(SDL_Surface* s, int x, int y, int w, int h, GuiPixel color) {
  SDL_Rect r = GuiClipRect(s, x, y, w, h);
  if (r.w > 0 && r.h > 0) SDL_FillRect(s, &r, color);
}

Uint8* RowAt(SDL_Surface* s, int x, int y) {
  return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

}  // namespace

void GuiDrawFillRect(SDL_Surface* surface, UI_RECT rect, GuiPixel color) {
  if (!surface) return GuiApiNullSurface("GuiDrawFillRect");
  GuiDrawRotateFillRect(surface, rect, color, 0);
}

void GuiDrawRotateFillRect(SDL_Surface* surface, UI_RECT rect, GuiPixel color, int rotation) {
  if (!surface) return GuiApiNullSurface("GuiDrawRotateFillRect");
  // Checks and drawing use the turned rectangle, so an error line shows surface coordinates and
  // not the caller's.
  IntRect r = Rotate(surface, rect, rotation);
  if (!GuiRectFits(surface, r.x, r.y, r.w, r.h)) return GuiApiRectError("GuiDrawRotateFillRect", r.x, r.y, r.w, r.h);
  Fill(surface, r.x, r.y, r.w, r.h, color);
}

void GuiDirectDrawFillRect(SDL_Surface* surface, UI_RECT rect, GuiPixel color, int lock) {
  if (!surface) return GuiApiNullSurface("GuiDirectDrawFillRect");
  if (!GuiRectInside(surface, rect.x, rect.y, rect.w, rect.h))
    return GuiApiRectError("GuiDirectDrawFillRect", rect.x, rect.y, rect.w, rect.h);
  if (rect.w == 0 || rect.h == 0) return;
  // With lock at 0 or below the surface is not locked here, which suits a caller that already
  // holds the lock. The row address is taken after locking, since SDL may provide the pixels only
  // while locked.
  if (lock > 0) GuiSurfaceLock(surface, 1);
  int bytes = surface->format->BytesPerPixel;
  size_t row = static_cast<size_t>(rect.w) * static_cast<size_t>(bytes);
  Uint8* first = RowAt(surface, rect.x, rect.y);
  for (int x = 0; x < rect.w; ++x) memcpy(first + x * bytes, &color, static_cast<size_t>(bytes));  // low bytes first
  // The finished first row serves as the pattern for the rest, so the pixel-by-pixel loop runs for
  // one row only.
  for (int y = 1; y < rect.h; ++y) memcpy(RowAt(surface, rect.x, rect.y + y), first, row);
  if (lock > 0) GuiSurfaceLock(surface, 0);
}

void GuiDirectDrawClear(SDL_Surface* surface, UI_RECT rect, int lock) {
  if (!surface) return GuiApiNullSurface("GuiDirectDrawClear");
  if (!GuiRectInside(surface, rect.x, rect.y, rect.w, rect.h))
    return GuiApiRectError("GuiDirectDrawClear", rect.x, rect.y, rect.w, rect.h);
  if (rect.w == 0 || rect.h == 0) return;
  if (lock > 0) GuiSurfaceLock(surface, 1);
  size_t row = static_cast<size_t>(rect.w) * surface->format->BytesPerPixel;
  // The rows touch in memory only when the rectangle's row is as long as the pitch; otherwise one
  // block would also clear pixels beside it.
  if (row == static_cast<size_t>(surface->pitch)) {
    memset(RowAt(surface, 0, rect.y), 0, row * rect.h);  // whole rows: one block
  } else {
    for (int y = 0; y < rect.h; ++y) memset(RowAt(surface, rect.x, rect.y + y), 0, row);
  }
  if (lock > 0) GuiSurfaceLock(surface, 0);
}

void GuiDrawRect(SDL_Surface* surface, UI_RECT rect, GuiPixel lineColor, GuiPixel fillColor, int fill) {
  if (!surface) return GuiApiNullSurface("GuiDrawRect");
  int x = rect.x, y = rect.y, w = rect.w, h = rect.h;
  // The outline reaches column x + w and row y + h.
  if (!GuiRectInside(surface, x, y, w + 1, h + 1)) return GuiApiRectError("GuiDrawRect", x, y, w, h);
  // The fill comes first because the top and left lines lie inside the filled area and would be
  // painted over.
  if (fill) GuiDrawFillRect(surface, rect, fillColor);
  Fill(surface, x, y, w, 1, lineColor);
  Fill(surface, x, y + h, w, 1, lineColor);
  Fill(surface, x, y, 1, h, lineColor);
  Fill(surface, x + w, y, 1, h, lineColor);
}
