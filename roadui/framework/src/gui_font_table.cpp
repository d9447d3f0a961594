/*
 * Opens one font file at each size of the size table and keeps the handles in the shared display
 * state. Opening is all or nothing: when one size fails, those already open are closed again. The
 * started flag makes a repeated open do nothing and tells the close whether SDL_ttf has to be
 * ended.
 */
#include "gui_font_table.h"

#include <SDL/SDL_ttf.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/board.h"
#include "gui_display_state.h"
#include "roadui/gui_log.h"
#include "roadui/gui_resource_tables.h"

namespace {

void CloseFonts(GuiDisplayState& d) {
  for (TTF_Font*& f : d.fonts) {
    if (f) TTF_CloseFont(f);
    f = nullptr;
  }
}

}  // namespace

void GuiFontTableOpen() {
  GuiDisplayState& d = GuiDisplay();
  if (d.fontLibraryStarted) return;
  if (TTF_Init() != 0) {
    GuiDebugPrint(-1, "TTF_Init() Error : %s: no GUI font\n", TTF_GetError());
    return;
  }
  // Set before the file is checked, so GuiFontTableClose ends SDL_ttf even when no font was
  // opened. After such a failure a new attempt needs that close first.
  d.fontLibraryStarted = true;
  std::string host = BoardPath(kGuiFontPath);
  if (access(host.c_str(), R_OK) != 0) {
    GuiDebugPrint(-1, "GUI font %s: %s: no GUI font\n", kGuiFontPath, strerror(errno));
    return;
  }
  for (int i = 0; i < kGuiFontCount; ++i) {
    d.fonts[i] = TTF_OpenFont(host.c_str(), GuiFontSizeTable[i]);
    if (!d.fonts[i]) {
      GuiDebugPrint(-1, "TTF_OpenFont(%s, %d) Error : %s\n", kGuiFontPath, GuiFontSizeTable[i], TTF_GetError());
      CloseFonts(d);
      return;
    }
  }
  GuiDebugPrint(0, "TTF_Init() OK: %s at %d sizes\n", kGuiFontPath, kGuiFontCount);
}

void GuiFontTableClose() {
  GuiDisplayState& d = GuiDisplay();
  // Fonts must be closed while SDL_ttf is still running, hence before TTF_Quit.
  CloseFonts(d);
  if (d.fontLibraryStarted) TTF_Quit();
  d.fontLibraryStarted = false;
}
