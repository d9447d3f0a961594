// The pixel walk behind every software blitter, image and text form: one
// rule over a source rectangle, clipped to the source and the destination.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

// copy, blend and overlap skip alpha 0 and the colour key; raw writes all.
enum class GuiPixelRule { kCopy = 0, kBlend, kOverlap, kRaw };  // in this order

// Pixels read by a walk: a surface's or a packed buffer's.
struct GuiPixelView {
  const uint8_t* pixels;
  int w, h, pitch;
};
GuiPixelView GuiViewOf(const SDL_Surface* s);

// Walks w x h pixels of the source from (sx, sy) onto dst at (dx, dy) by the
// rule and rotation, the destination locked around it. What lies outside the
// source or the destination is left out. dst must have 4 bytes per pixel
// (GuiBlitBppFits). True when any pixel lay inside both.
bool GuiBlitWalk(GuiPixelView src, int sx, int sy, int w, int h, SDL_Surface* dst, int dx, int dy, GuiPixelRule rule,
                 int rotation);

// 4 bytes per pixel; else "[GuiApi] <operation> - Bpp error. bpp:%d" and
// false.
bool GuiBlitBppFits(const char* operation, const SDL_Surface* s);
