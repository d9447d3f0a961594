// Senders of single inter-process messages.
#include "common/ipc_helpers.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_log.h"
#include "roadui/gui_request.h"

void GuiAppIPCParamCommand(int id, int p) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADCTL param - %d, %d\n", id, p);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPutInt(&m, p);
  IPCMessageSend(m);
}
