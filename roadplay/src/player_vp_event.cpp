// The library's events, on the library's thread: a post to the process's own
// queue or a line, nothing else.
#include "common/ipc_ids.h"
#include "roadplay/player_post.h"
#include "roadplay/player_vp.h"

void PLAYER_VP_Cb(void* /*user*/, PVXPLAYER_HANDLE /*handle*/, int64_t /*value*/, int event) {
  switch (event) {
    case PVX_EVT_NONE:
      PLAYER_VP_Log(3, "CB - PVX_EVT_NONE\n");
      break;
    case PVX_EVT_START:
      PLAYER_VP_Log(3, "CB - PVX_EVT_START\n");
      PlayerVRCommand(IPC_MSG_ID_ROADPLAY_CB_START);
      break;
    case PVX_EVT_STOP:
      PLAYER_VP_Log(3, "CB - PVX_EVT_STOP\n");
      break;
    case PVX_EVT_EOS:
      PLAYER_VP_Log(3, "CB - PVX_EVT_EOS\n");
      PlayerVRCommand(IPC_MSG_ID_ROADPLAY_CB_EOS);
      break;
    case PVX_EVT_POS:
      PLAYER_VP_Log(3, "CB - PVX_EVT_POS\n");
      PlayerVRCommand(IPC_MSG_ID_ROADPLAY_PLAYUPDATE);
      break;
    case PVX_EVT_DFLOW:
      PLAYER_VP_Log(3, "CB - PVX_EVT_DFLOW\n");
      break;
    case PVX_EVT_ERR:
      PLAYER_VP_Log(3, "CB - PVX_EVT_ERR\n");
      PlayerVRCommand(IPC_MSG_ID_ROADPLAY_PLAYUPDATE);
      break;
    default:
      PLAYER_VP_Log(-1, "CB - Unknown event : %x\n", static_cast<unsigned>(event));
      break;
  }
}

void PLAYER_VP_RawCallback(void* /*user*/, const void* /*data*/, int /*size*/) {}
