// Surfaces of the drawing layer: pixel access, format, colours, alpha and
// colour key. A missing surface is reported as
// "[GuiApi] <operation> - Null surface" on standard output.
#pragma once

#include "roadui/gui_types.h"

// flag > 0 locks the surface for direct pixel access, otherwise unlocks it.
void GuiSurfaceLock(SDL_Surface* surface, int flag);
// The pixel memory (null for a missing surface).
void* GuiImageBuffer(SDL_Surface* surface);
// Bytes per pixel; 3 for a missing surface.
int GuiGetBpp(SDL_Surface* surface);
// The pixel value of a colour in the surface's format; on a surface of 4
// bytes per pixel the top byte is 0xFF, so every mapped colour is opaque. 0
// for a missing surface.
GuiPixel GuiGetColor(SDL_Surface* surface, OV_RGB rgb);
// Per-surface alpha (0-255) for SDL's blits.
void GuiSetAlpha(SDL_Surface* surface, int alpha);
// Remembers key as the layer's colour key and sets it as the surface's.
void GuiSetColorKey(SDL_Surface* surface, GuiPixel key);
// The colour key last given to GuiSetColorKey (0 before).
GuiPixel GuiGetColorKey();
void GuiFreeSurface(SDL_Surface* surface);
