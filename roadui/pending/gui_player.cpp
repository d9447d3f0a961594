// Stand-ins of the GUI-side player state and the play list's scan.
#include "gui_pending.h"
#include "roadui/gui_player.h"

void GuiPlayerInit() { GuiPendingCall("GuiPlayerInit", 0); }
void GuiPlayerSetListType(int listType) { GuiPendingCallArgs("GuiPlayerSetListType", 0, "%d", listType); }
void GuiPlayListFileScan() { GuiPendingCall("GuiPlayListFileScan", 0); }
