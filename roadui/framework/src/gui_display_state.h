// The drawing layer's display state, one per process, shared by the layer's
// own files. Set up by SDLInit before the GUI's threads start and fixed until
// SDLDestroy.
#pragma once

#include <SDL/SDL.h>

#include "roadui/gui_types.h"

struct GuiDisplayState {
  SDL_Surface* screen = nullptr;   // SDL's video surface
  SDL_Surface* drawing = nullptr;  // the off-screen drawing surface
  void* drawingPixels = nullptr;   // its pixel buffer (bbMemAlloc)
  SDL_Surface* origin = nullptr;   // where the update calls copy to
  GuiPixel colorKey = 0;           // the value last given to GuiSetColorKey
  int dispFd = -1;                 // "/dev/disp", -1 while closed
  TTF_Font* fonts[kGuiFontCount] = {};  // the GUI's font table
  bool sdlStarted = false;
  bool fontLibraryStarted = false;  // TTF_Init by the font table
  bool imageStarted = false;
  bool windowed = false;  // the x11 driver: commits also update the window
};

GuiDisplayState& GuiDisplay();

// The layer's rectangle check: x + w <= width and y + h <= height.
bool GuiRectFits(const SDL_Surface* surface, int x, int y, int w, int h);
// The same, and x >= 0, y >= 0, w >= 0, h >= 0: the own pixel loops.
bool GuiRectInside(const SDL_Surface* surface, int x, int y, int w, int h);

// A rectangle clipped to the surface: empty (w or h 0) when nothing is left.
SDL_Rect GuiClipRect(const SDL_Surface* surface, int x, int y, int w, int h);
