// Stand-in of the shared status blocks.
#include "gui_pending.h"
#include "roadui/gui_status_block.h"

void GuiStatusBlocksClear() { GuiPendingCall("GuiStatusBlocksClear", 0); }
