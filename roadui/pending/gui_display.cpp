// Stand-ins of the display layer (the display issue replaces them).
#include "gui_pending.h"
#include "roadui/gui_display.h"

int GuiDispLayerInit() { return GuiPendingCall("GuiDispLayerInit", -1); }
void GuiDispLayerDeInit() { GuiPendingCall("GuiDispLayerDeInit", 0); }
int SDLInit() { return GuiPendingCall("SDLInit", 1); }
void SDLDestroy() { GuiPendingCall("SDLDestroy", 0); }
