// The software blitters of the drawing layer: pixel loops on surfaces of 4
// bytes per pixel (blue, green, red, alpha in memory). The walk takes w and h
// from the source rectangle; the destination rectangle gives only the
// position. Every write is clipped to the destination and every read to the
// source, so the visible part of what reaches past an edge is drawn.
//
// Skip rule of copy, blend, overlap, text blend and text only: a source pixel
// whose alpha byte is 0 or that equals the colour key (GuiGetColorKey) is not
// written. Blend: each of blue, green and red becomes
// d + ((a * (s - d) + 255) >> 8) (a the source alpha); the destination alpha
// is kept. Overlap: blended colours, the source alpha. Raw: every pixel
// unchanged.
//
// Rotation (W, H the destination's size; c, r the source column and row):
// 0 puts a pixel at (x + c, y + r); 90 at row x + c, column W - 1 - y - r;
// 180 at row H - 1 - y - r, column W - 1 - x - c; any other non-zero value at
// row H - 1 - x - c, column y + r.
#pragma once

#include "roadui/gui_types.h"

// The image blitter. direct > 0 copies; direct <= 0 copies when indirect is
// 0, blends when indirect > 0 and overlaps when indirect < 0. 1 when walked;
// 0 for a missing surface or rectangle, or a surface not of 4 bytes per pixel
// (each logged under the name GuiDirectBlitSurface).
int GuiDirectBlitSurface(SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect, int direct,
                         int indirect, int rotation);
// The text blitter: direct <= 0 blends (skip rule as above), direct > 0
// copies every pixel raw.
int GuiDirectTextBlitSurface(SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect,
                             int direct, int rotation);
// The whole of src, unblended, skipping alpha 0 and the colour key; the
// source rectangle and the colour are not used.
int GuiTextOnlyBlitSurface(SDL_Surface* src, const UI_RECT* srcRect, SDL_Surface* dst, const UI_RECT* dstRect,
                           int rotation, UI_COLOR color);

// The copy and the text blend at rotation 0: 1, or 0 when refused (a missing
// surface or rectangle).
int GuiBlitSurface(SDL_Surface* src, UI_RECT* srcRect, SDL_Surface* dst, UI_RECT* dstRect);
int GuiTextBlitSurface(SDL_Surface* src, UI_RECT* srcRect, SDL_Surface* dst, UI_RECT* dstRect);
