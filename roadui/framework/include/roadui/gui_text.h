// Text of the drawing layer through SDL_ttf: 8-bit strings (UTF-8) and
// 16-bit Unicode strings (UCS-2 in host order, no byte-order mark), rendered
// blended (anti-aliased) in the colour's r, g and b. SDL_ttf must be started
// (TTF_Init) before a font is opened.
//
// Placement in the rectangle: vertical 0 top, 2 bottom, any other value
// centre; horizontal 0 left, 2 right, any other value centre; an offset only
// when the rectangle is larger than the text that way, halves truncated. A
// text that would end below the surface moves up to end on its bottom edge;
// what reaches past any edge is clipped. Each form returns the rendered
// width, or 0 when nothing was drawn: a missing or empty text (no message), a
// missing surface or font ("[GuiApi] <operation> - Null surface" / " - Null
// font"), a text wider than 65,535 pixels (" - Text error. w:..,h:.."), a
// failed render (no message), or nothing of it inside the surface.
#pragma once

#include <cstdint>

#include "roadui/gui_types.h"

// Text blend (skip alpha 0 and the colour key, blend, keep the surface's
// alpha); center non-zero centres on both axes, 0 puts the text at (x, y).
int GuiDrawString(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color, int center);
int GuiDrawUnicodeString(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text, UI_COLOR color,
                         int center);
// Text blend, aligned.
int GuiDrawStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color, int valign,
                       int halign);
int GuiDrawUnicodeStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text, UI_COLOR color,
                              int valign, int halign);
// Raw: every pixel of the rendered box, transparent ones included.
int GuiDirectDrawStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color,
                             int valign, int halign);
int GuiDirectDrawUnicodeStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text,
                                    UI_COLOR color, int valign, int halign);
// Text only: the rendered pixels of alpha not 0 that are not the colour key,
// copied unblended.
int GuiDrawTextOnlyAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color,
                         int valign, int halign);
int GuiDrawUnicodeTextOnlyAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text,
                                UI_COLOR color, int valign, int halign);

// The width of the text rendered in white (0 as above).
int GuiGetStringWidth(TTF_Font* font, const char* text);
int GuiGetUnicodeStringWidth(TTF_Font* font, const uint16_t* text);

// SDL_ttf's outline width, and the bold style when flag > 0 (normal else).
void GuiDrawSetFontOutline(TTF_Font* font, int outline);
void GuiDrawSetFontBold(TTF_Font* font, int flag);
