/*
 * Holds the one display state that the drawing layer shares, and the rectangle arithmetic that
 * tests or clips an area against a surface before pixels are touched.
 */
#include "gui_display_state.h"

#include <algorithm>

GuiDisplayState& GuiDisplay() {
  static GuiDisplayState state;
  return state;
}

bool GuiRectFits(const SDL_Surface* surface, int x, int y, int w, int h) {
  return x + w <= surface->w && y + h <= surface->h;
}

bool GuiRectInside(const SDL_Surface* surface, int x, int y, int w, int h) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && GuiRectFits(surface, x, y, w, h);
}

SDL_Rect GuiClipRect(const SDL_Surface* surface, int x, int y, int w, int h) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Negative sizes count as 0. On a 100-wide surface, x -5 with w 20 spans 0 to 15.
  int x1 = std::min(x + std::max(w, 0), surface->w), y1 = std::min(y + std::max(h, 0), surface->h);
  SDL_Rect r{0, 0, 0, 0};
  if (x1 <= x0 || y1 <= y0) return r;
  r.x = static_cast<Sint16>(x0);
  r.y = static_cast<Sint16>(y0);
  r.w = static_cast<Uint16>(x1 - x0);
  r.h = static_cast<Uint16>(y1 - y0);
  return r;
}
