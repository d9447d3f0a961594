/*
 * Posts requests to the player's own queue, bare or with one integer, without checking whether
 * they were sent.
 */
#include "roadplay/player_post.h"

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"

void PlayerVRCommand(int32_t id) { IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADPLAY, id)); }

void PlayerVRParamCommand(int32_t id, int32_t value) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADPLAY, id);
  IpcPutInt(&m, value);
  IPCMessageSend(m);
}
