// Stand-ins of the application list.
#include "gui_pending.h"
#include "roadui/gui_app.h"

void GuiAppInit() { GuiPendingCall("GuiAppInit", 0); }
void GuiAppDestroy() { GuiPendingCall("GuiAppDestroy", 0); }
