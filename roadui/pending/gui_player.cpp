// Stand-in of the GUI-side player state of the play-list screen.
#include "gui_pending.h"
#include "roadui/gui_player.h"

void GuiPlayerInit() { GuiPendingCall("GuiPlayerInit", 0); }
