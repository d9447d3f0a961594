// The origin surface and the copy of a rectangle into it.
#include <cstring>

#include "gui_display_state.h"
#include "roadui/gui_display.h"

namespace {

bool SameFormat(const SDL_PixelFormat* a, const SDL_PixelFormat* b) {
  return a->BytesPerPixel == b->BytesPerPixel && a->Rmask == b->Rmask && a->Gmask == b->Gmask && a->Bmask == b->Bmask &&
         a->Amask == b->Amask;
}

// Whether SDL would blend the source (per-surface alpha below opaque, or a
// per-pixel alpha channel).
bool Blends(const SDL_Surface* s) {
  return (s->flags & SDL_SRCALPHA) && (s->format->alpha != SDL_ALPHA_OPAQUE || s->format->Amask != 0);
}

// A copy between 32-bit surfaces of one format that SDL would not blend.
// SDL's colour-keyed blit rebuilds every pixel from its colour channels and
// so drops the alpha byte of a surface without an alpha mask; this copy
// keeps the whole pixel and skips, as SDL does, those equal to the key
// (compared without the alpha mask's bits).
void CopyKeyed(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& r) {
  bool keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
  Uint32 mask = ~src->format->Amask;
  Uint32 key = src->format->colorkey & mask;
  size_t row = static_cast<size_t>(r.w) * 4;
  for (int y = r.y; y < r.y + r.h; ++y) {
    const Uint8* from = static_cast<const Uint8*>(src->pixels) + y * src->pitch + r.x * 4;
    Uint8* to = static_cast<Uint8*>(dst->pixels) + y * dst->pitch + r.x * 4;
    if (!keyed) {
      memcpy(to, from, row);
      continue;
    }
    for (int x = 0; x < r.w; ++x) {
      Uint32 p;
      memcpy(&p, from + x * 4, 4);
      if ((p & mask) != key) memcpy(to + x * 4, &p, 4);
    }
  }
}

}  // namespace

void GuiSetOriginSurface(SDL_Surface* surface) { GuiDisplay().origin = surface; }

SDL_Surface* GuiGetOriginSurface() { return GuiDisplay().origin; }

void GuiCopyOriginSurfaceRect(SDL_Surface* surface, UI_RECT rect) {
  SDL_Surface* origin = GuiDisplay().origin;
  if (!surface || !origin || surface == origin) return;
  // The part inside both surfaces, as SDL's blit clips it.
  SDL_Rect r = GuiClipRect(surface, rect.x, rect.y, rect.w, rect.h);
  r = GuiClipRect(origin, r.x, r.y, r.w, r.h);
  if (r.w == 0 || r.h == 0) return;
  if (surface->format->BytesPerPixel != 4 || !SameFormat(surface->format, origin->format) || Blends(surface)) {
    SDL_Rect to = r;
    SDL_BlitSurface(surface, &r, origin, &to);
    return;
  }
  SDL_LockSurface(surface);
  SDL_LockSurface(origin);
  CopyKeyed(surface, origin, r);
  SDL_UnlockSurface(origin);
  SDL_UnlockSurface(surface);
}
