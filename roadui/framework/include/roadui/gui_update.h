// Frame updates: the only way a drawing becomes visible. The update forms
// copy their part of the surface into the origin surface and commit the
// frame (GuiPanDisplay); the refresh forms only commit. A rectangle must end
// inside the surface (x + w <= width, y + h <= height), else
// "[GuiApi] __GuiUpdateRect - Rect error. ..." (or __GuiUpdateArea) and
// nothing happens.
#pragma once

#include "roadui/gui_types.h"

void GuiUpdateRect(SDL_Surface* surface, UI_RECT rect);
void GuiRefreshRect(SDL_Surface* surface, UI_RECT rect);
void GuiUpdateArea(SDL_Surface* surface, int x, int y, int w, int h);
void GuiRefreshArea(SDL_Surface* surface, int x, int y, int w, int h);
// The whole surface, at (0, 0).
void GuiUpdateSurface(SDL_Surface* surface);
void GuiRefreshSurface(SDL_Surface* surface);
