// Images: loading and the forms that draw them.
#include "roadui/gui_image.h"

#include <SDL/SDL_image.h>

#include "board/board.h"
#include "gui_api_log.h"
#include "gui_blit_walk.h"
#include "gui_display_state.h"

namespace {

// Surface and image present, both of 4 bytes per pixel when own is set.
bool Present(const char* op, SDL_Surface* surface, SDL_Surface* image, bool own) {
  if (!surface) {
    GuiApiNullSurface(op);
    return false;
  }
  if (!image) {
    GuiApiPrint("%s - Null image surfae\n", op);
    return false;
  }
  // With own false the drawing is left to SDL, which converts between pixel formats, so the pixel
  // size is not checked.
  return !own || (GuiBlitBppFits(op, surface) && GuiBlitBppFits(op, image));
}

// The three checks of the region forms.
bool RegionFits(const char* op, SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  // Nothing is scaled, so both rectangles must have the same size.
  if (src.w != dst.w || src.h != dst.h) {
    GuiApiPrint("%s - Source/Dest Rect error. sw:%d,sh:%d,dw:%d,dh:%d\n", op, src.w, src.h, dst.w, dst.h);
    return false;
  }
  if (src.x < 0 || src.y < 0 || !GuiRectFits(image, src.x, src.y, src.w, src.h)) {
    GuiApiPrint("%s - Source Rect error. x:%d,y:%d,w:%d,h:%d\n", op, src.x, src.y, src.w, src.h);
    return false;
  }
  if (!GuiRectFits(surface, dst.x, dst.y, dst.w, dst.h)) {
    GuiApiPrint("%s - Dest Rect error. x:%d,y:%d,w:%d,h:%d\n", op, dst.x, dst.y, dst.w, dst.h);
    return false;
  }
  return true;
}

// Turns the walk's success into the drawn width that the public functions return, or 0 when it
// fails.
int Walk(SDL_Surface* surface, int dx, int dy, SDL_Surface* image, int sx, int sy, int w, int h, GuiPixelRule rule) {
  return GuiBlitWalk(GuiViewOf(image), sx, sy, w, h, surface, dx, dy, rule, 0) ? w : 0;
}

// Only the position of rect is used; the size is the image's own. The position goes to GuiBlitWalk
// without a check against the surface here.
int Whole(const char* op, SDL_Surface* surface, UI_RECT rect, SDL_Surface* image, GuiPixelRule rule) {
  if (!Present(op, surface, image, true)) return 0;
  return Walk(surface, rect.x, rect.y, image, 0, 0, image->w, image->h, rule);
}

// The size comes from src, and dst gives only the position. RegionFits is not called, so
// rectangles of different sizes are not refused here.
int Region(const char* op, SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src, GuiPixelRule rule) {
  if (!Present(op, surface, image, true)) return 0;
  return Walk(surface, dst.x, dst.y, image, src.x, src.y, src.w, src.h, rule);
}

// SDL's blit, clipped by SDL: the width blitted.
int SdlBlit(SDL_Surface* surface, int dx, int dy, SDL_Surface* image, SDL_Rect* src) {
  SDL_Rect d{static_cast<Sint16>(dx), static_cast<Sint16>(dy), 0, 0};
  // SDL reads only the position from d and writes the clipped size back, so a width or height of 0
  // means that nothing was visible.
  if (SDL_BlitSurface(image, src, surface, &d) != 0 || d.w == 0 || d.h == 0) return 0;
  return src ? src->w : image->w;
}

}  // namespace

// On success the caller owns the surface in *image and must free it. The old pointer is
// overwritten without being freed, so a surface still held there has to be released before the
// call.
void GuiLoadImage(SDL_Surface** image, const char* path) {
  if (!image) return GuiApiPrint("GuiLoadImage - Null image surfae\n");
  *image = nullptr;
  if (!path) return GuiApiPlain("IMG_Load path NULL\n");
  // The loaded surface keeps the file's pixel format. The conversion below makes a 32-bit copy
  // with alpha, which suits the 4 bytes per pixel the drawing functions ask for; SDL needs a video
  // mode set by then.
  SDL_Surface* loaded = IMG_Load(BoardPath(path).c_str());
  if (!loaded) return GuiApiPlain("IMG_Load: %s(%s)\n", IMG_GetError(), path);
  *image = SDL_DisplayFormatAlpha(loaded);
  // The conversion made a separate surface, so the loaded one is freed whether or not it
  // succeeded.
  SDL_FreeSurface(loaded);
  if (!*image) GuiApiPlain("SDL_DisplayFormatAlpha: %s(%s)\n", SDL_GetError(), path);
}

// Loads as GuiLoadImage does and reports the size at position 0,0. A failed load leaves an
// all-zero rectangle, which the caller can test.
void GuiLoadImageSize(SDL_Surface** image, const char* path, UI_RECT* rect) {
  GuiLoadImage(image, path);
  if (!rect) return;
  *rect = UI_RECT{0, 0, 0, 0};
  // image is tested again because GuiLoadImage returns normally when it is null.
  if (image && *image) *rect = UI_RECT{0, 0, static_cast<uint16_t>((*image)->w), static_cast<uint16_t>((*image)->h)};
}

int GuiDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image) {
  return Whole("GuiDrawImage", surface, rect, image, GuiPixelRule::kCopy);
}

// Draws by the same copy rule as GuiDrawImage; only the name in the log lines differs.
int GuiDirectDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image) {
  return Whole("GuiDirectDrawImage", surface, rect, image, GuiPixelRule::kCopy);
}

// Uses the blend rule in place of the plain copy; rect again gives only the position.
int GuiIndirectDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image) {
  return Whole("GuiIndirectDrawImage", surface, rect, image, GuiPixelRule::kBlend);
}

int GuiIndirectOverrapDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image) {
  return Whole("GuiIndirectOverrapDrawImage", surface, rect, image, GuiPixelRule::kOverlap);
}

int GuiDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  return Region("GuiDrawRegionImage", surface, dst, image, src, GuiPixelRule::kCopy);
}

int GuiDirectDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  return Region("GuiDirectDrawRegionImage", surface, dst, image, src, GuiPixelRule::kCopy);
}

int GuiIndirectOverrapDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  return Region("GuiIndirectOverrapDrawRegionImage", surface, dst, image, src, GuiPixelRule::kOverlap);
}

// Unlike the copy and overlap region forms, this one checks both rectangles first: a mismatch is
// logged, nothing is drawn and 0 is returned.
int GuiIndirectDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  const char* op = "GuiIndirectDrawRegionImage";
  if (!Present(op, surface, image, true) || !RegionFits(op, surface, dst, image, src)) return 0;
  return Walk(surface, dst.x, dst.y, image, src.x, src.y, src.w, src.h, GuiPixelRule::kBlend);
}

int GuiDirectRotateDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image, int lock) {
  (void)lock;  // the walk always locks
  const char* op = "GuiDirectRotateDrawImage";
  if (!Present(op, surface, image, true)) return 0;
  // The area tested is the image's own size at the position of rect; the width and height in rect
  // are not read.
  if (!GuiRectFits(surface, rect.x, rect.y, image->w, image->h)) {
    GuiApiRectError(op, rect.x, rect.y, image->w, image->h);
    return 0;
  }
  return Walk(surface, rect.x, rect.y, image, 0, 0, image->w, image->h, GuiPixelRule::kRaw);
}

// The raw rule for a part of an image, with the same rectangle checks as the blend form.
int GuiDirectRotateDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  const char* op = "GuiDirectRotateDrawRegionImage";
  if (!Present(op, surface, image, true) || !RegionFits(op, surface, dst, image, src)) return 0;
  return Walk(surface, dst.x, dst.y, image, src.x, src.y, src.w, src.h, GuiPixelRule::kRaw);
}

// Draws from a bare pixel buffer, so rect gives the size of the source as well as the place on the
// surface. The buffer's length cannot be checked: the caller must supply rect.w * rect.h * 4
// bytes.
int GuiDirectRotateDrawDump(SDL_Surface* surface, UI_RECT rect, const void* pixels, int lock) {
  (void)lock;  // the walk always locks
  const char* op = "GuiDirectRotateDrawDump";
  if (!surface) {
    GuiApiNullSurface(op);
    return 0;
  }
  if (!pixels) {
    GuiApiPrint("%s - Null image surfae\n", op);
    return 0;
  }
  if (!GuiBlitBppFits(op, surface)) return 0;
  if (!GuiRectFits(surface, rect.x, rect.y, rect.w, rect.h)) {
    GuiApiRectError(op, rect.x, rect.y, rect.w, rect.h);
    return 0;
  }
  // Rows are taken as packed, 4 bytes per pixel with no padding: a 320x240 rectangle has a pitch
  // of 1280 and reads 307200 bytes.
  GuiPixelView view{static_cast<const uint8_t*>(pixels), rect.w, rect.h, rect.w * 4};
  return GuiBlitWalk(view, 0, 0, rect.w, rect.h, surface, rect.x, rect.y, GuiPixelRule::kRaw, 0) ? rect.w : 0;
}

// Goes through SDL's blit and not the pixel walk, so the image's alpha and colour key settings
// apply and other pixel sizes are accepted. The whole image must still fit the surface.
int GuiIndirectRotateDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image) {
  const char* op = "GuiIndirectRotateDrawImage";
  if (!Present(op, surface, image, false)) return 0;
  if (!GuiRectFits(surface, rect.x, rect.y, image->w, image->h)) {
    GuiApiRectError(op, rect.x, rect.y, image->w, image->h);
    return 0;
  }
  return SdlBlit(surface, rect.x, rect.y, image, nullptr);
}

// The SDL blit for a part of an image. RegionFits runs first, so a rectangle outside either
// surface is refused and not clipped.
int GuiIndirectRotateDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src) {
  const char* op = "GuiIndirectRotateDrawRegionImage";
  if (!Present(op, surface, image, false) || !RegionFits(op, surface, dst, image, src)) return 0;
  SDL_Rect s{src.x, src.y, src.w, src.h};
  return SdlBlit(surface, dst.x, dst.y, image, &s);
}
