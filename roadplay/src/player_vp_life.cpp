// Start and end of the wrapper: the trace, the framework and the one player.
#include "doruvizizi/doruvizizi.h"
#include "libpvxcore/libpvxcore.h"
#include "player_vp_state.h"
#include "roadplay/player_vp.h"

// The one state object is built on the first call and shared by every wrapper function through
// this reference.
PlayerVpState& PlayerVp() {
  static PlayerVpState state;
  return state;
}

PVXPLAYER_HANDLE PlayerVpHandle() {
  PVXPLAYER_HANDLE handle = PlayerVp().handle;
  if (!handle) PLAYER_VP_Log(-1, "No player handle!\n");
  return handle;
}

int PlayerVpClampTracks(int count) {
  if (count < 0) return 0;
  return count > PVXPLAYER_MAX_TRACK ? PVXPLAYER_MAX_TRACK : count;
}

int PLAYER_VP_Init() {
  PlayerVpLogOpen();
  PLAYER_VP_Log(3, "Init - Start\n");
  PlayerVpState& vp = PlayerVp();
  // A repeated Init keeps the running player and counts as success.
  if (vp.handle) {
    PLAYER_VP_Log(-1, "Init - player already created\n");
    PLAYER_VP_Log(3, "Init - End\n");
    return 1;
  }
  vp = PlayerVpState();
  JNX_TraceInit(0);
  JNX_TraceSet(JNX_GetEnv("JNX_TRACE"));
  pvx_init(JNX_GetEnv("PVX_PLGCACHE_PATH"));
  vp.handle = PVXPLAYER_Init(PLAYER_VP_Cb, nullptr);
  // The trace and the framework stay started after this failure. PLAYER_VP_DeInit copes with the
  // null handle and ends them.
  if (!vp.handle) {
    PLAYER_VP_Log(-1, "Player create failed, will be destroy\n");
    PLAYER_VP_Log(-1, "Init Error - End\n");
    return 0;
  }
  PLAYER_VP_Log(3, "Init - End\n");
  return 1;
}

void PLAYER_VP_DeInit() {
  PLAYER_VP_Log(3, "DeInit - Start\n");
  PlayerVpState& vp = PlayerVp();
  // No callback comes once the library has ended.
  if (vp.handle) PVXPLAYER_Deinit(vp.handle);
  // Clearing the handle lets a later PLAYER_VP_Init create a new player instead of stopping at its
  // already-created test.
  vp = PlayerVpState();
  JNX_TraceDeinit();
  pvx_deinit();
  // The log closes last, since the callback may still log while PVXPLAYER_Deinit runs.
  PlayerVpLogClose();
}
