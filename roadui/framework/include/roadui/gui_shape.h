// Shapes in pixel values (GuiGetColor). A rectangle fits a surface when
// x + w <= width and y + h <= height; one that does not is refused with
// "[GuiApi] <operation> - Rect error. x:..,y:..,w:..,h:.." and nothing is
// drawn. The own pixel loops also refuse a negative x or y, and every write
// stays inside the surface.
#pragma once

#include "roadui/gui_types.h"

// Rotations of a display mounted turned.
enum GUI_ROTATION : int {
  GUI_ROTATION_0 = 0,
  GUI_ROTATION_90 = 90,
  GUI_ROTATION_180 = 180,
  GUI_ROTATION_270 = 270,  // and any other non-zero value
};

// GuiDrawRotateFillRect with rotation 0.
void GuiDrawFillRect(SDL_Surface* surface, UI_RECT rect, GuiPixel color);
// Turns the rectangle (W, H the surface's size): 90 gives
// {W - h - y, x, h, w}, 180 {W - w - x, H - h - y, w, h}, another non-zero
// value {y, H - w - x, h, w}; then SDL's fill when the turned one fits.
void GuiDrawRotateFillRect(SDL_Surface* surface, UI_RECT rect, GuiPixel color, int rotation);
// Own loop: the first row, then copies of it; locked around when lock > 0.
void GuiDirectDrawFillRect(SDL_Surface* surface, UI_RECT rect, GuiPixel color, int lock);
// Transparent black (all bytes 0) in the rectangle; locked as above.
void GuiDirectDrawClear(SDL_Surface* surface, UI_RECT rect, int lock);
// When fill is non-zero first GuiDrawFillRect in fillColor; then the outline
// in lineColor: rows y and y + h over the columns x to x + w - 1, columns x
// and x + w over the rows y to y + h - 1 (one pixel wider and higher than
// the rectangle; its bottom-right corner stays unset). Refused, fill
// included, unless x + w < width and y + h < height.
void GuiDrawRect(SDL_Surface* surface, UI_RECT rect, GuiPixel lineColor, GuiPixel fillColor, int fill);
// The segment from (x1, y1) to (x2, y2), both ends included.
void GuiDrawLine(SDL_Surface* surface, int x1, int y1, int x2, int y2, GuiPixel color);
// Midpoint circle; with fill set the inside first in fillColor. Nothing for
// a negative radius.
void GuiDrawCircle(SDL_Surface* surface, int cx, int cy, int radius, GuiPixel lineColor, GuiPixel fillColor, int fill);
// Bresenham's line, the end point always plotted.
void GuiPlotLine(SDL_Surface* surface, int x0, int y0, int x1, int y1, GuiPixel color);
// One pixel, the surface locked around it; a pixel outside the surface is
// skipped.
void GuiPutPixel(SDL_Surface* surface, int x, int y, GuiPixel color);
