// The update and refresh forms: copy into the origin (update only), commit.
#include "roadui/gui_update.h"

#include "gui_api_log.h"
#include "gui_display_state.h"
#include "roadui/gui_display.h"

namespace {

// SDL's own update acts on the screen surface alone.
void SdlUpdate(SDL_Surface* surface, const SDL_Rect& r) {
  // An empty rectangle must not get through: SDL_UpdateRect takes four zeros as the whole screen.
  if (surface == SDL_GetVideoSurface() && r.w > 0 && r.h > 0) SDL_UpdateRect(surface, r.x, r.y, r.w, r.h);
}

// The shared step of the rectangle and area forms.
void Update(SDL_Surface* surface, int x, int y, int w, int h, bool copy, const char* caller, const char* step) {
  // Comes first because the steps below read the surface.
  if (!surface) return GuiApiNullSurface(caller);
  if (!GuiRectFits(surface, x, y, w, h)) return GuiApiRectError(step, x, y, w, h);
  SDL_Rect r = GuiClipRect(surface, x, y, w, h);
  SdlUpdate(surface, r);
  // This copy is the only difference between the update and the refresh forms. It uses the clipped
  // rectangle, the same one given to SDL.
  if (copy) GuiCopyOriginSurfaceRect(surface, UI_RECT{r.x, r.y, r.w, r.h});
  GuiPanDisplay();
}

// Needs no rectangle check, as the area is the surface's own size. A surface other than the screen
// skips the flip but still reaches the copy and the pan.
void UpdateWhole(SDL_Surface* surface, bool copy, const char* caller) {
  if (!surface) return GuiApiNullSurface(caller);
  if (surface == SDL_GetVideoSurface()) SDL_Flip(surface);
  if (copy)
    GuiCopyOriginSurfaceRect(surface,
                             UI_RECT{0, 0, static_cast<uint16_t>(surface->w), static_cast<uint16_t>(surface->h)});
  GuiPanDisplay();
}

}  // namespace

void GuiUpdateRect(SDL_Surface* surface, UI_RECT rect) {
  Update(surface, rect.x, rect.y, rect.w, rect.h, true, "GuiUpdateRect", "__GuiUpdateRect");
}

// With copy off the origin keeps what it had.
void GuiRefreshRect(SDL_Surface* surface, UI_RECT rect) {
  Update(surface, rect.x, rect.y, rect.w, rect.h, false, "GuiUpdateRect", "__GuiUpdateRect");
}

// Takes plain ints, so a position beyond the 16-bit fields of UI_RECT reaches the check in Update
// without being narrowed first.
void GuiUpdateArea(SDL_Surface* surface, int x, int y, int w, int h) {
  Update(surface, x, y, w, h, true, "GuiUpdateArea", "__GuiUpdateArea");
}

void GuiRefreshArea(SDL_Surface* surface, int x, int y, int w, int h) {
  Update(surface, x, y, w, h, false, "GuiUpdateArea", "__GuiUpdateArea");
}

void GuiUpdateSurface(SDL_Surface* surface) { UpdateWhole(surface, true, "GuiUpdateSurface"); }

// Flips and pans, leaving the origin as it is.
void GuiRefreshSurface(SDL_Surface* surface) { UpdateWhole(surface, false, "GuiRefreshSurface"); }
