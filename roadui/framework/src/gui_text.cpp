// Text: rendering through SDL_ttf, placement in the rectangle and the three
// pixel rules.
#include "roadui/gui_text.h"

#include <SDL/SDL_ttf.h>

#include "gui_api_log.h"
#include "gui_blit_walk.h"

namespace {

constexpr int kMaxTextWidth = 65535;  // what a rectangle's width can hold

// Null and zero-length text count as the same. The overload pairs here let the templates below
// serve both text types with one body.
bool Empty(const char* text) { return !text || !text[0]; }
bool Empty(const uint16_t* text) { return !text || !text[0]; }

// The text type selects the SDL_ttf call: char is read as UTF-8, uint16_t as 16-bit Unicode. A
// nonzero result means failure.
int Size(TTF_Font* font, const char* text, int* w, int* h) { return TTF_SizeUTF8(font, text, w, h); }
int Size(TTF_Font* font, const uint16_t* text, int* w, int* h) { return TTF_SizeUNICODE(font, text, w, h); }

// The fourth byte of the colour is always 0 for SDL_ttf.
SDL_Surface* Render(TTF_Font* font, const char* text, UI_COLOR c) {
  // The blended mode gives a new 32-bit surface with the glyph coverage in its alpha channel; the
  // caller has to free it.
  return TTF_RenderUTF8_Blended(font, text, SDL_Color{c.r, c.g, c.b, 0});
}
SDL_Surface* Render(TTF_Font* font, const uint16_t* text, UI_COLOR c) {
  return TTF_RenderUNICODE_Blended(font, text, SDL_Color{c.r, c.g, c.b, 0});
}

void NullFont(const char* op) { GuiApiPrint("%s - Null font\n", op); }

// Where an aligned length starts: 0 at the start, 2 at the end, else centred;
// only when the room is larger than the length.
int Offset(int align, int room, int length) {
  // With room 100 and length 40, centring gives 30 and end alignment 60. With room 40 and length
  // 100 the result is 0, so oversized text begins at the rectangle's edge and runs past the far
  // side.
  if (room <= length || align == 0) return 0;
  return align == 2 ? room - length : (room - length) / 2;
}

// Owns the rendered surface and frees it on whichever return is taken. It must not be copied, as
// both copies would free the same surface.
struct TextBox {
  SDL_Surface* rendered = nullptr;
  ~TextBox() {
    if (rendered) SDL_FreeSurface(rendered);
  }
};

// The common path of the drawing functions below, which differ in text type, alignment and pixel
// rule. Returns the width of the rendered text, or 0 when a check, the rendering or the walk
// fails.
template <typename Ch>
int DrawText(const char* op, SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const Ch* text, UI_COLOR color,
             int valign, int halign, GuiPixelRule rule) {
  // Tested before the surface and the font, so empty text returns quietly without a log line even
  // when those are null.
  if (Empty(text)) return 0;
  if (!surface) {
    GuiApiNullSurface(op);
    return 0;
  }
  if (!font) {
    NullFont(op);
    return 0;
  }
  if (!GuiBlitBppFits(op, surface)) return 0;
  // Measured first: a box too wide for SDL's surfaces is never made.
  int w = 0, h = 0;
  if (Size(font, text, &w, &h) != 0) return 0;
  // A width of 65535 still passes; 65536 is logged and refused before any surface is allocated.
  if (w > kMaxTextWidth) {
    GuiApiPrint("%s - Text error. w:%d,h:%d\n", op, w, h);
    return 0;
  }
  TextBox box;
  box.rendered = Render(font, text, color);
  if (!box.rendered || !GuiBlitBppFits(op, box.rendered)) return 0;
  // From here the size of the real surface replaces the measured one, so placement, walk and
  // result agree with the pixels that exist.
  w = box.rendered->w;
  h = box.rendered->h;
  int x = rect.x + Offset(halign, rect.w, w);
  int y = rect.y + Offset(valign, rect.h, h);
  // Text that would cross the bottom edge is moved up: on a surface 480 high, y 470 with height 20
  // becomes 460. There is no such shift for x.
  if (y + h > surface->h) y = surface->h - h;
  return GuiBlitWalk(GuiViewOf(box.rendered), 0, 0, w, h, surface, x, y, rule, 0) ? w : 0;
}

// Takes the width from a rendered surface, the same source DrawText returns its width from. The
// white colour is arbitrary, since it has no effect on the width.
template <typename Ch>
int Width(const char* op, TTF_Font* font, const Ch* text) {
  if (Empty(text)) return 0;
  if (!font) {
    NullFont(op);
    return 0;
  }
  TextBox box;
  box.rendered = Render(font, text, UI_COLOR{255, 255, 255, 0});
  return box.rendered ? box.rendered->w : 0;
}

// Turns any nonzero flag into 1, the centred value of Offset. A caller passing 2 therefore gets
// centring, not end alignment.
int CenterAlign(int center) { return center ? 1 : 0; }

}  // namespace

// The one flag serves both axes: text is either centred both ways or starts at the top left of the
// rectangle.
int GuiDrawString(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color, int center) {
  return DrawText("GuiDrawString", surface, rect, font, text, color, CenterAlign(center), CenterAlign(center),
                  GuiPixelRule::kBlend);
}

int GuiDrawUnicodeString(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text, UI_COLOR color,
                         int center) {
  return DrawText("GuiDrawUnicodeString", surface, rect, font, text, color, CenterAlign(center), CenterAlign(center),
                  GuiPixelRule::kBlend);
}

int GuiDrawStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color, int valign,
                       int halign) {
  return DrawText("GuiDrawStringAlign", surface, rect, font, text, color, valign, halign, GuiPixelRule::kBlend);
}

int GuiDrawUnicodeStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text, UI_COLOR color,
                              int valign, int halign) {
  return DrawText("GuiDrawUnicodeStringAlign", surface, rect, font, text, color, valign, halign, GuiPixelRule::kBlend);
}

// Placed exactly as in GuiDrawStringAlign; only the pixel rule given to the walk differs.
int GuiDirectDrawStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color,
                             int valign, int halign) {
  return DrawText("GuiDirectDrawStringAlign", surface, rect, font, text, color, valign, halign, GuiPixelRule::kRaw);
}

int GuiDirectDrawUnicodeStringAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text,
                                    UI_COLOR color, int valign, int halign) {
  return DrawText("GuiDirectDrawUnicodeStringAlign", surface, rect, font, text, color, valign, halign,
                  GuiPixelRule::kRaw);
}

int GuiDrawTextOnlyAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const char* text, UI_COLOR color,
                         int valign, int halign) {
  return DrawText("GuiDrawTextOnlyAlign", surface, rect, font, text, color, valign, halign, GuiPixelRule::kCopy);
}

int GuiDrawUnicodeTextOnlyAlign(SDL_Surface* surface, UI_RECT rect, TTF_Font* font, const uint16_t* text,
                                UI_COLOR color, int valign, int halign) {
  return DrawText("GuiDrawUnicodeTextOnlyAlign", surface, rect, font, text, color, valign, halign, GuiPixelRule::kCopy);
}

int GuiGetStringWidth(TTF_Font* font, const char* text) { return Width("GuiGetStringWidth", font, text); }

int GuiGetUnicodeStringWidth(TTF_Font* font, const uint16_t* text) {
  return Width("GuiGetUnicodeStringWidth", font, text);
}

// The outline is kept in the font, so it also affects later drawing and width queries with that
// font until it is changed.
void GuiDrawSetFontOutline(TTF_Font* font, int outline) {
  if (!font) return NullFont("GuiDrawSetFontOutline");
  TTF_SetFontOutline(font, outline);
}

// Sets the whole style, not one bit of it: any italic or underline set before is lost. Zero and
// negative flags give the normal style.
void GuiDrawSetFontBold(TTF_Font* font, int flag) {
  if (!font) return NullFont("GuiDrawSetFontBold");
  TTF_SetFontStyle(font, flag > 0 ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
}
