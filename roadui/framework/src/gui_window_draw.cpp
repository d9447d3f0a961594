// CWindowBase: the built-in draw rules of the five component kinds. Pictures
// are loaded from their files at every draw and freed at once.
#include <algorithm>
#include <climits>

#include "roadui/gui_image.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_text.h"
#include "roadui/gui_update.h"
#include "roadui/gui_window.h"

namespace {

// Draws the component kinds from their descriptors unless a descriptor brings its own redraw
// function. The state selects one of three sets of colours, pictures and strings through SetOf and
// Pick. Background, picture and text are then painted in that order, each skipped when its index
// is negative. With update set, the component's rectangle is pushed to the display at the end.
// Each draw method returns 0 for an index that does not exist.
enum class Set { kNormal, kFocus, kPress };

// Up to 9 is normal, 10 and 11 are press, and 12 or more is focus. New state values have to be
// chosen with these limits in mind.
Set SetOf(int state) {
  if (state <= 9) return Set::kNormal;
  if (state <= 11) return Set::kPress;
  return Set::kFocus;
}

int Pick(Set set, int normal, int focus, int press) {
  switch (set) {
    case Set::kNormal: return normal;
    case Set::kFocus: return focus;
    default: return press;
  }
}

// Clamps instead of casting: an x of 40000 becomes 32767, where a plain cast would give -25536,
// and a width of -5 becomes 0 rather than 65531.
UI_RECT Rect(int x, int y, int w, int h) {
  auto pos = [](int v) { return static_cast<int16_t>(std::clamp(v, static_cast<int>(INT16_MIN), INT16_MAX)); };
  auto len = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, static_cast<int>(UINT16_MAX))); };
  return UI_RECT{pos(x), pos(y), len(w), len(h)};
}

void Fill(SDL_Surface* surface, UI_RECT rect, int color) {
  // A negative colour leaves what is already on the surface, which makes the background
  // transparent.
  if (color >= 0) GuiDrawFillRect(surface, rect, GetGuiColorByIndex(surface, color));
}

// The picture at (x, y) by the copy rule; a negative id draws nothing, a
// missing file is reported by the loader.
void Picture(SDL_Surface* surface, int image, int x, int y) {
  if (image < 0) return;
  // Must start as null, since that is how a failed load is recognised below.
  SDL_Surface* picture = nullptr;
  UI_RECT size{};
  GuiLoadImageSize(&picture, GetGuiImgPathByIndex(image), &size);
  if (!picture) return;
  // Uses the picture's own size, not the component's w and h.
  GuiDrawImage(surface, Rect(x, y, size.w, size.h), picture);
  GuiFreeSurface(picture);
}

void Text(SDL_Surface* surface, TTF_Font** fonts, UI_RECT rect, int string, int color, int fontSize, int valign,
          int halign) {
  // Leaves before any lookup, so a component without text needs no valid colour or font size.
  if (string < 0) return;
  UI_COLOR rgb{};
  GetGuiRGBColorByIndex(&rgb, color);
  TTF_Font* font = fonts ? fonts[GetFontIndex(fontSize)] : nullptr;
  GuiDrawUnicodeStringAlign(surface, rect, font, GetGuiStringByIndex(string), rgb, valign, halign);
}

}  // namespace

// Returns 1 after the built-in drawing, or whatever the descriptor's redraw function returns.
int CWindowBase::DrawRect(int index, int state, int update) {
  if (!Exists(COMPONENT_TYPE_RECT, index)) return 0;
  COMPONENT_RECT_INFO* d = rectComponent[index];
  // The function replaces the whole built-in rule, the final update included; it is handed the
  // update flag for that reason.
  if (d->redraw) return d->redraw(surface, fonts, d, state, update);
  UI_RECT rect = Rect(d->x, d->y, d->w, d->h);
  Fill(surface, rect, Pick(SetOf(state), d->normalColor, d->focusColor, d->pressColor));
  if (update) GuiUpdateRect(surface, rect);
  return 1;
}

int CWindowBase::DrawString(int index, int state, int update) {
  if (!Exists(COMPONENT_TYPE_STRING, index)) return 0;
  COMPONENT_STRING_INFO* d = stringComponent[index];
  if (d->redraw) return d->redraw(surface, fonts, d, state, update);
  Set set = SetOf(state);
  UI_RECT rect = Rect(d->x, d->y, d->w, d->h);
  // The fill has to precede the text, or it would cover it. It also wipes the previous text when
  // the state changes.
  Fill(surface, rect, Pick(set, d->normalBgColor, d->focusBgColor, d->pressBgColor));
  Text(surface, fonts, rect, Pick(set, d->normalString, d->focusString, d->pressString),
       Pick(set, d->normalTextColor, d->focusTextColor, d->pressTextColor), d->fontSize, d->valign, d->halign);
  if (update) GuiUpdateRect(surface, rect);
  return 1;
}

int CWindowBase::DrawImage(int index, int state, int update) {
  if (!Exists(COMPONENT_TYPE_IMAGE, index)) return 0;
  COMPONENT_IMAGE_INFO* d = imageComponent[index];
  if (d->redraw) return d->redraw(surface, fonts, d, state, update);
  Set set = SetOf(state);
  WinDebug(3, "%s image %d - x:%d, y:%d, ix:%d, iy:%d\n", name, index, d->x, d->y, d->ix, d->iy);
  UI_RECT rect = Rect(d->x, d->y, d->w, d->h);
  Fill(surface, rect, Pick(set, d->normalBgColor, d->focusBgColor, d->pressBgColor));
  // The picture goes to the component's own corner, over the background.
  Picture(surface, Pick(set, d->normalImage, d->focusImage, d->pressImage), d->x, d->y);
  if (update) GuiUpdateRect(surface, rect);
  return 1;
}

int CWindowBase::DrawButton(int index, int state, int update) {
  if (!Exists(COMPONENT_TYPE_BUTTON, index)) return 0;
  COMPONENT_BUTTON_INFO* d = buttonComponent[index];
  if (d->redraw) return d->redraw(surface, fonts, d, state, update);
  Set set = SetOf(state);
  UI_RECT rect = Rect(d->x, d->y, d->w, d->h);
  Fill(surface, rect, Pick(set, d->normalBgColor, d->focusBgColor, d->pressBgColor));
  // ix and iy are surface coordinates, not offsets: in a button at x 100, a picture 10 pixels in
  // needs ix 110. The text box from sx and sy works the same way.
  Picture(surface, Pick(set, d->normalImage, d->focusImage, d->pressImage), d->ix, d->iy);
  Text(surface, fonts, Rect(d->sx, d->sy, d->sw, d->sh), Pick(set, d->normalString, d->focusString, d->pressString),
       Pick(set, d->normalTextColor, d->focusTextColor, d->pressTextColor), d->fontSize, d->valign, d->halign);
  // Only the button's rectangle is pushed, so picture and text should lie within it to show up
  // with this update.
  if (update) GuiUpdateRect(surface, rect);
  return 1;
}

int CWindowBase::DrawBGButton(int index, int state, int update) {
  if (!Exists(COMPONENT_TYPE_BGBUTTON, index)) return 0;
  COMPONENT_BGBUTTON_INFO* d = bgButtonComponent[index];
  if (d->redraw) return d->redraw(surface, fonts, d, state, update);
  Set set = SetOf(state);
  // A picture takes the place of the colour fill and is drawn first, so that the smaller picture
  // and the text stay visible on it.
  Picture(surface, Pick(set, d->normalBgImage, d->focusBgImage, d->pressBgImage), d->x, d->y);
  Picture(surface, Pick(set, d->normalImage, d->focusImage, d->pressImage), d->ix, d->iy);
  Text(surface, fonts, Rect(d->sx, d->sy, d->sw, d->sh), Pick(set, d->normalString, d->focusString, d->pressString),
       Pick(set, d->normalTextColor, d->focusTextColor, d->pressTextColor), d->fontSize, d->valign, d->halign);
  // In this method w and h serve only to bound the pushed area.
  if (update) GuiUpdateRect(surface, Rect(d->x, d->y, d->w, d->h));
  return 1;
}
