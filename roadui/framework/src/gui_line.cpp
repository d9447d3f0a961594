// Pixels, lines and circles.
#include <cstdlib>
#include <cstring>

#include "gui_api_log.h"
#include "gui_display_state.h"
#include "roadui/gui_shape.h"

namespace {

// A column from row top to row bottom; nothing when top > bottom.
void Column(SDL_Surface* s, int x, int top, int bottom, GuiPixel color) {
  for (int y = top; y <= bottom; ++y) GuiPutPixel(s, x, y, color);
}

// The midpoint circle's steps: step(x, y) for the points (x, y) of one
// octant, from (0, radius) while x <= y.
template <typename Step>
void Midpoint(int radius, Step step) {
  int d = 3 - 2 * radius;
  for (int x = 0, y = radius; x <= y; ++x) {
    step(x, y);
    if (d >= 0) {
      d += 4 * (x - y) + 10;
      --y;
    } else {
      d += 4 * x + 6;
    }
  }
}

}  // namespace

void GuiPutPixel(SDL_Surface* surface, int x, int y, GuiPixel color) {
  if (!surface) return GuiApiNullSurface("GuiPutPixel");
  if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) return;
  SDL_LockSurface(surface);
  int bytes = surface->format->BytesPerPixel;
  memcpy(static_cast<Uint8*>(surface->pixels) + x * bytes + y * surface->pitch, &color, static_cast<size_t>(bytes));
  SDL_UnlockSurface(surface);
}

void GuiPlotLine(SDL_Surface* surface, int x0, int y0, int x1, int y1, GuiPixel color) {
  if (!surface) return GuiApiNullSurface("GuiPlotLine");
  int dx = abs(x1 - x0), dy = abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int x = x0, y = y0;
  if (dx > dy) {
    for (int e = dx / 2; x != x1; x += sx) {
      GuiPutPixel(surface, x, y, color);
      e += dy;
      if (e > dx) {
        e -= dx;
        y += sy;
      }
    }
  } else {
    for (int e = dy / 2; y != y1; y += sy) {
      GuiPutPixel(surface, x, y, color);
      e += dx;
      if (e > dy) {
        e -= dy;
        x += sx;
      }
    }
  }
  GuiPutPixel(surface, x1, y1, color);
}

void GuiDrawLine(SDL_Surface* surface, int x1, int y1, int x2, int y2, GuiPixel color) {
  if (!surface) return GuiApiNullSurface("GuiDrawLine");
  GuiPlotLine(surface, x1, y1, x2, y2, color);
}

void GuiDrawCircle(SDL_Surface* surface, int cx, int cy, int radius, GuiPixel lineColor, GuiPixel fillColor, int fill) {
  if (!surface) return GuiApiNullSurface("GuiDrawCircle");
  if (radius < 0) return;
  // The whole inside first, then the outline over it, so that no column of
  // the inside covers a point of the outline. Each column lies just within
  // a point of the outline and reaches the row of its mirror point.
  if (fill) {
    Midpoint(radius, [&](int x, int y) {
      Column(surface, cx + x - 1, cy - (y - 1), cy + (y - 1), fillColor);
      Column(surface, cx + 1 - x, cy - (y - 1), cy + (y - 1), fillColor);
      if (y < 1) return;
      Column(surface, cx + y - 1, cy - x, cy + x, fillColor);
      Column(surface, cx + 1 - y, cy - x, cy + x, fillColor);
    });
  }
  Midpoint(radius, [&](int x, int y) {
    const int points[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                              {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}};
    for (const auto& p : points) GuiPutPixel(surface, p[0], p[1], lineColor);
  });
}
