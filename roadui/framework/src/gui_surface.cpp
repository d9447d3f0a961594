// Surface access: lock, pixels, format, colours, alpha, colour key, free.
#include "roadui/gui_surface.h"

#include "gui_api_log.h"
#include "gui_display_state.h"

void GuiSurfaceLock(SDL_Surface* surface, int flag) {
  if (!surface) return GuiApiNullSurface("GuiSurfaceLock");
  if (flag > 0)
    SDL_LockSurface(surface);
  else
    SDL_UnlockSurface(surface);
}

void* GuiImageBuffer(SDL_Surface* surface) {
  if (!surface) {
    GuiApiNullSurface("GuiImageBuffer");
    return nullptr;
  }
  return surface->pixels;
}

int GuiGetBpp(SDL_Surface* surface) {
  if (!surface) {
    GuiApiNullSurface("GuiGetBpp");
    return 3;
  }
  return surface->format->BytesPerPixel;
}

GuiPixel GuiGetColor(SDL_Surface* surface, OV_RGB rgb) {
  if (!surface) {
    GuiApiNullSurface("GuiGetColor");
    return 0;
  }
  GuiPixel pixel = SDL_MapRGB(surface->format, rgb.r, rgb.g, rgb.b);
  if (surface->format->BytesPerPixel == 4) pixel |= 0xFF000000u;
  return pixel;
}

// Without run-length acceleration: SDL would blit a run-length copy made at
// the first blit, and the layer's own loops write the pixels directly, often
// without locking, so their pixels would never reach the screen.
void GuiSetAlpha(SDL_Surface* surface, int alpha) {
  if (!surface) return GuiApiNullSurface("GuiSetAlpha");
  SDL_SetAlpha(surface, SDL_SRCALPHA, static_cast<Uint8>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
}

void GuiSetColorKey(SDL_Surface* surface, GuiPixel key) {
  if (!surface) return GuiApiNullSurface("GuiSetColorKey");
  GuiDisplay().colorKey = key;
  SDL_SetColorKey(surface, SDL_SRCCOLORKEY, key);
}

GuiPixel GuiGetColorKey() { return GuiDisplay().colorKey; }

void GuiFreeSurface(SDL_Surface* surface) {
  if (!surface) return GuiApiNullSurface("GuiFreeSurface");
  SDL_FreeSurface(surface);
}
