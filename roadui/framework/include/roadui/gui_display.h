// The display: the display driver "/dev/disp", SDL and the surfaces.
// (Only what the process frame calls so far.)
#pragma once

// Opens the display driver: its descriptor, or -1.
int GuiDispLayerInit();
void GuiDispLayerDeInit();
// Sets up SDL and the screen: 1 ready, 0 failed.
int SDLInit();
void SDLDestroy();
