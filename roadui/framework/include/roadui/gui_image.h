// Images: PNG files loaded into the display format with per-pixel alpha, and
// the forms that draw them (pixel rules in roadui/gui_blit.h). Each form
// returns the width it drew (the image's or the source rectangle's), or 0
// when it drew nothing: a missing surface ("[GuiApi] <operation> - Null
// surface"), a missing image (" - Null image surfae"), a surface not of 4
// bytes per pixel for the own loops (" - Bpp error. bpp:%d"), a refused
// rectangle, or nothing of it inside the surface. What reaches past an edge
// of the surface is clipped to it.
#pragma once

#include "roadui/gui_types.h"

// ---- Loading ----
// A board path ("/mnt/blackbox/res/..."), read under the board root. *image
// becomes the image, or null: "IMG_Load path NULL" for a missing path,
// "IMG_Load: <error>(<path as given>)" for a file that does not load. The
// caller frees the image (GuiFreeSurface).
void GuiLoadImage(SDL_Surface** image, const char* path);
// As GuiLoadImage; *rect becomes {0, 0, width, height} ({0, 0, 0, 0}
// without an image).
void GuiLoadImageSize(SDL_Surface** image, const char* path, UI_RECT* rect);

// ---- The whole image at (rect.x, rect.y) ----
int GuiDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image);                 // copy
int GuiDirectDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image);           // copy
int GuiIndirectDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image);         // blend
int GuiIndirectOverrapDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image);  // overlap

// ---- The source rectangle of the image at (dst.x, dst.y), its size ----
int GuiDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src);        // copy
int GuiDirectDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src);  // copy
int GuiIndirectOverrapDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src);
// Blend, after the region checks: sizes equal (" - Source/Dest Rect error.
// sw:..,sh:..,dw:..,dh:.."), the source inside the image (" - Source Rect
// error. x:..,y:..,w:..,h:.."), the destination ending inside the surface
// (" - Dest Rect error. ...").
int GuiIndirectDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src);

// ---- Raw: every pixel unchanged ----
// The image must end inside the surface (" - Rect error. x,y and the image's
// w,h"); one block copy when both are as wide as each other. The walk is
// always locked, whatever lock says.
int GuiDirectRotateDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image, int lock);
// After the region checks; locked.
int GuiDirectRotateDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src);
// A buffer of rect.w x rect.h pixels in the surface's format, rows packed,
// into the rectangle, which must end inside the surface ("Rect error").
int GuiDirectRotateDrawDump(SDL_Surface* surface, UI_RECT rect, const void* pixels, int lock);

// ---- SDL's own blit (the image's per-pixel alpha) ----
// The image must end inside the surface ("Rect error").
int GuiIndirectRotateDrawImage(SDL_Surface* surface, UI_RECT rect, SDL_Surface* image);
// After the region checks.
int GuiIndirectRotateDrawRegionImage(SDL_Surface* surface, UI_RECT dst, SDL_Surface* image, UI_RECT src);
