// Stand-ins of the recording lists.
#include "gui_pending.h"
#include "roadui/gui_file_list.h"

int FileListInit() { return GuiPendingCall("FileListInit", 1); }
int FileListDeinit() { return GuiPendingCall("FileListDeinit", 1); }
