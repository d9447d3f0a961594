// The software blitters: the image blitter, the two text blitters and the
// copy and text blend between two surfaces.
#include "roadui/gui_blit.h"

#include "gui_api_log.h"
#include "gui_blit_walk.h"

namespace {

// Both surfaces and both rectangles present and of 4 bytes per pixel.
bool Usable(const char* operation, SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect) {
  // The pointer tests come first because GuiBlitBppFits reads through the surface it is given.
  if (!src || !dst) {
    GuiApiNullSurface(operation);
    return false;
  }
  if (!srcRect || !dstRect) {
    GuiApiPrint("%s - Null rect\n", operation);
    return false;
  }
  return GuiBlitBppFits(operation, src) && GuiBlitBppFits(operation, dst);
}

// A positive direct wins over whatever indirect holds. Otherwise the sign of indirect decides: (0,
// 0) copies, (0, 1) blends and keeps the destination's alpha, (0, -1) overlaps and takes the
// source's alpha.
GuiPixelRule ImageRule(int direct, int indirect) {
  if (direct > 0 || indirect == 0) return GuiPixelRule::kCopy;
  return indirect > 0 ? GuiPixelRule::kBlend : GuiPixelRule::kOverlap;
}

int Blit(const char* operation, SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect,
         GuiPixelRule rule, int rotation) {
  // The result tells only whether the arguments were usable: a rectangle clipped away completely
  // still answers 1. The size comes from srcRect alone; of dstRect only x and y are read.
  if (!Usable(operation, src, srcRect, dst, dstRect)) return 0;
  GuiBlitWalk(GuiViewOf(src), srcRect->x, srcRect->y, srcRect->w, srcRect->h, dst, dstRect->x, dstRect->y, rule,
              rotation);
  return 1;
}

}  // namespace

int GuiDirectBlitSurface(SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect, int direct,
                         int indirect, int rotation) {
  return Blit("GuiDirectBlitSurface", src, srcRect, dst, dstRect, ImageRule(direct, indirect), rotation);
}

int GuiDirectTextBlitSurface(SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect,
                             int direct, int rotation) {
  // The raw rule also writes fully transparent and colour-key pixels, so direct text replaces the
  // whole rectangle, while the blend leaves the background showing around the glyphs.
  return Blit("GuiDirectTextBlitSurface", src, srcRect, dst, dstRect,
              direct > 0 ? GuiPixelRule::kRaw : GuiPixelRule::kBlend, rotation);
}

// Copies the whole source surface whatever srcRect says, so srcRect may be null and only dstRect
// is tested. The pixels keep the colour they have in the source.
int GuiTextOnlyBlitSurface(SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect,
                           int rotation, UI_COLOR color) {
  (void)srcRect;
  (void)color;
  const char* op = "GuiTextOnlyBlitSurface";
  if (!src || !dst) {
    GuiApiNullSurface(op);
    return 0;
  }
  if (!dstRect) {
    GuiApiPrint("%s - Null rect\n", op);
    return 0;
  }
  if (!GuiBlitBppFits(op, src) || !GuiBlitBppFits(op, dst)) return 0;
  GuiBlitWalk(GuiViewOf(src), 0, 0, src->w, src->h, dst, dstRect->x, dstRect->y, GuiPixelRule::kCopy, rotation);
  return 1;
}

// The form without options: a plain copy, not rotated, that still skips alpha 0 and the colour
// key.
int GuiBlitSurface(SDL_Surface* src, UI_RECT* srcRect, SDL_Surface* dst, UI_RECT* dstRect) {
  return Blit("GuiBlitSurface", src, srcRect, dst, dstRect, GuiPixelRule::kCopy, 0);
}

int GuiTextBlitSurface(SDL_Surface* src, UI_RECT* srcRect, SDL_Surface* dst, UI_RECT* dstRect) {
  return Blit("GuiTextBlitSurface", src, srcRect, dst, dstRect, GuiPixelRule::kBlend, 0);
}
