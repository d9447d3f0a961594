// The display: SDL's screen on the frame buffer, the off-screen drawing
// surface every window draws into, the origin surface that updates copy into,
// the frame commit, and the display driver "/dev/disp".
//
// Video driver: on the board "fbcon" on "/dev/fb0". Under a board root
// "dummy" (the frame is then written into the root's "/dev/fb0" file at each
// commit), or "x11" when BB_GUI_VIDEO is "x11" (an 800 x 480 window at (0, 0)
// on DISPLAY, which then also shows each committed frame). A development
// build without a root refuses the frame buffer. The mode is always the
// frame buffer's (board/board_fb.h).
#pragma once

#include "roadui/gui_types.h"

struct disp_layer_config;  // the display driver's own record, passed through

// ---- Set-up and tear-down (GuiInit, GuiDestroy) ----
// SDL, SDL_image, the screen in the frame buffer's mode and the drawing
// surface; the screen becomes the origin. 1 ready; 0 when SDL, SDL_image or
// the video mode failed (logged). Without memory for the drawing surface it
// still returns 1 and every drawing call reports a null surface.
int SDLInit();
// Frees the drawing surface and its pixels, ends SDL_image and SDL. Safe to
// run twice and after a failed set-up.
void SDLDestroy();

// The drawing surface (null before the set-up).
SDL_Surface* GuiGetSurface();
// The table of kGuiFontCount fonts; an entry is null until a font is opened.
TTF_Font** GuiGetFont();

// ---- The display driver ----
// Opens "/dev/disp" read-write and keeps it: the descriptor, or -1 ("Can't
// open /dev/disp(...)" on the error stream).
int GuiDispLayerInit();
void GuiDispLayerDeInit();
// The driver's get (0x48) and set (0x47) layer configuration of one layer of
// screen 0: the ioctl's result.
int __GuiDispLayerGetConfig(int fd, disp_layer_config* config);
int __GuiDispLayerSetConfig(int fd, disp_layer_config* config);
// The frame commit alone; both arguments are ignored.
int GuiDispUpdateLayer(int unused1, int unused2);

// ---- The origin and the commit ----
void GuiSetOriginSurface(SDL_Surface* surface);
SDL_Surface* GuiGetOriginSurface();
// Copies the rectangle of surface to the same place of the origin, when one
// is set and it is another surface (no commit). Pixels equal to the source's
// colour key are skipped and keep what the origin had; the rest are copied
// whole, alpha byte included.
void GuiCopyOriginSurfaceRect(SDL_Surface* surface, UI_RECT rect);
// Commits the frame: opens "/dev/fb0", reads its screen information, marks
// the update rectangle (0, 0, 480, 320) in its four reserved words and pans;
// under a root it first writes the screen into the frame-buffer file. 0, or
// -1 ("/dev/fb0 open failed", "Failed FBIOGET_VSCREENINF", "Failed
// FBIOPAN_DISPLAY"; a pan refused with ESHUTDOWN is silent).
int GuiPanDisplay();
