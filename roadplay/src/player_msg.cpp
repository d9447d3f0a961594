// The process's messages: answers to the GUI, its own requests, the private
// queue and the drain of queue 3000.
#include <cstdio>
#include <cstring>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "player_state.h"
#include "roadplay/player.h"
#include "roadplay/player_post.h"

namespace {
constexpr size_t kAppCommandSize = 338;
}  // namespace

void PlayerGuiIPCCommand(int32_t id) {
  PlayerState& s = Player();
  if (!s.answer) return;
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADUI, id);
  IpcPutRecord(&m, s.info);
  if (IPCMessageSend(m) <= 0) PlayerLog(-1, "answer %d not sent\n", id);
}

void PlayerTimerCallback(int id) { PlayerVRParamCommand(IPC_MSG_ID_ROADPLAY_TIMER, id); }

void PlaySystemParamCommand(int32_t id, int32_t param) {
  SystemMessageSend(PLAYER_MSG_TYPE_SYSTEM, id, param, 0, nullptr);
}

void PlaySystemCommand(int32_t id) { SystemMessageSend(PLAYER_MSG_TYPE_SYSTEM, id, 0, 0, nullptr); }

void PlayerAppIPCCommand(int32_t id) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  m.size = static_cast<int32_t>(kAppCommandSize);
  IPCMessageSend(m);
}

void PlayMsgClear() {
  IPC_MESSAGE m;
  // The log has ended by now: straight to standard output.
  while (IPCMessageReceive(&m, IPC_MSG_TYPE_ROADPLAY, 1) > 0) printf("Player ipc msg skip. msg:%d\n", m.id);
  printf("Player ipc msg skip end.\n");
  fflush(stdout);
}
