// The pipeline callbacks' status post as the program wires it: the result
// goes to the waiting request (7007).
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_vvr_callback.h"

int RECORD_VVR_NetPost(int status) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_RESULT);
  IpcPutInt(&m, status);
  IPCMessageSend(m);
  return 0;
}
