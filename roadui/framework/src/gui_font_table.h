// The font table of the display state: SDL_ttf and the GUI's font file at
// the six point sizes, opened by SDLInit and closed by SDLDestroy.
#pragma once

// Starts SDL_ttf and opens kGuiFontPath (through the board root) at each
// size of GuiFontSizeTable. Without the file, or when SDL_ttf cannot start,
// one line is logged and the table stays empty: text drawn through it then
// reports "Null font".
void GuiFontTableOpen();
// Closes the fonts and ends SDL_ttf; the table is empty again.
void GuiFontTableClose();
