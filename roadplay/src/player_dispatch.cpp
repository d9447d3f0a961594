// The requests of queue 3000, one row each.
#include <cstring>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "player_state.h"
#include "roadplay/player.h"
#include "roadplay/player_vp.h"

namespace {

using Handler = void (*)(const IPC_MESSAGE&);

// Status 1 is playing and 2 paused. When stopped, zoom and layout requests change the record but
// do not reach the library.
bool PlayingOrPaused() {
  int status = Player().info.playStatus;
  return status == 1 || status == 2;
}

void Logged(const IPC_MESSAGE& m) { PlayerLog(0, "player ipc msg : %s\n", IpcMsgIdName(m.id)); }

void Unknown(const IPC_MESSAGE& m) { PlayerLog(0, "player ipc msg : Unknown msg : %ld\n", static_cast<long>(m.id)); }

void Silent(const IPC_MESSAGE&) {}

void OnReset(const IPC_MESSAGE&) { PLAYER_VP_Reset(); }

// The first integer of the message is the timer's id, put there by PlayerTimerCallback.
void OnTimer(const IPC_MESSAGE& m) { PlayerTimerWork(IpcGetInt(m, 0)); }

void OnPlay(const IPC_MESSAGE& m) {
  // A short request reads zeros past its end.
  ROADPLAY_INFO request;
  IpcGetRecord(m, &request);
  // Cleared before the play starts, so that the end of the new file can be reported again.
  Player().eofSent = 0;
  int ret = Play(request);
  PlayerGuiIPCCommand(ret == 0 ? IPC_MSG_ID_ROADUI_PLAYER_PLAY_START : IPC_MSG_ID_ROADUI_PLAYER_PLAY_ERROR);
}

// The answer goes out whatever Pause returns, but the record sent with it carries the real
// playStatus.
void OnPause(const IPC_MESSAGE&) {
  Pause();
  PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_PAUSED);
}

void OnResume(const IPC_MESSAGE&) {
  Resume();
  PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_RESUME);
}

void OnStop(const IPC_MESSAGE&) {
  Stop();
  PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_STOP);
}

void OnFFSpeed(const IPC_MESSAGE& m) {
  // Stored first, because FF takes its speed from the record. A value of 2 ends in
  // SetPlaySpeed(2), which starts the FF timer.
  Player().info.playSpeed = IpcGetInt(m, 0);
  FF(0);
}
void OnFF(const IPC_MESSAGE&) { FF(0); }
void OnFFStop(const IPC_MESSAGE&) { FF(1); }
void OnREWSpeed(const IPC_MESSAGE& m) {
  // The sign decides the direction, not the request: -2 starts the REW timer, while 2 would start
  // the FF timer.
  Player().info.playSpeed = IpcGetInt(m, 0);
  REW(0);
}
void OnREW(const IPC_MESSAGE&) { REW(0); }
void OnREWStop(const IPC_MESSAGE&) { REW(1); }

void OnSeek(const IPC_MESSAGE& m) { SEEK(IpcGetInt(m, 0)); }

void OnZoom(const IPC_MESSAGE& m) {
  ROADPLAY_INFO& info = Player().info;
  IpcUpdateRecord(m, &info.zoom, sizeof info.zoom);
  if (PlayingOrPaused()) SetZoomStep();
}

void OnZoomExit(const IPC_MESSAGE& m) {
  ROADPLAY_INFO& info = Player().info;
  IpcUpdateRecord(m, &info.zoom, sizeof info.zoom);
  // Leaving the zoom means setting the stored layout again for the current number of tracks.
  if (PlayingOrPaused()) SetPipType(info.chNum, info.pipType);
}

void OnPipType(const IPC_MESSAGE& m) {
  ROADPLAY_INFO& info = Player().info;
  info.pipType = IpcGetInt(m, 0);
  // The layout is applied only once the track count is known; until then it is just kept in the
  // record.
  if (PlayingOrPaused() && info.chNum > 0) SetPipType(info.chNum, info.pipType);
}

void OnThumbnail(const IPC_MESSAGE& m) { PLAYER_VP_GetThumbnail(m.data, IpcDataSize(m)); }

// Clears the run flag only. The interface thread sees it when this handler returns and leaves its
// loop.
void OnThreadExit(const IPC_MESSAGE&) { PlayerStopThreadRun(); }

void OnCapture(const IPC_MESSAGE& m) {
  int size = IpcDataSize(m);
  // The search for the ending zero stays within the data received and within 256 bytes. With 100
  // bytes and no zero the length is 100, which equals size, so the request fails; a path of 20
  // characters in the same message passes.
  int length = static_cast<int>(strnlen(reinterpret_cast<const char*>(m.data), size < 256 ? size : 256));
  if (length >= 256 || length >= size) {
    PlayerLog(-1, "[ERROR] capture path has no end within %d bytes\n", size < 256 ? size : 256);
    PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_CAPTURE_FAIL);
    return;
  }
  ROADPLAY_CAPTURE request;
  IpcGetRecord(m, &request);
  int ret = Capture(request.path);
  PlayerGuiIPCCommand(ret == 0 ? IPC_MSG_ID_ROADUI_PLAYER_CAPTURE_SUCCESS : IPC_MSG_ID_ROADUI_PLAYER_CAPTURE_FAIL);
}

void OnEndOfStream(const IPC_MESSAGE&) {
  PlayerLog(0, "player ipc msg : IPC_MSG_ID_ROADPLAY_CB_EOS\n");
  // Stop comes first, so the GUI hears of the end when playStatus is already 0. If a forward step
  // reported the end before, PlayerEndOfFile sends nothing more.
  Stop();
  PlayerEndOfFile();
}

void OnTrackCount(const IPC_MESSAGE& m) {
  int count = IpcGetInt(m, 0);
  // The count indexes the four width and height entries.
  if (count < 0 || count > kPlayerTracks) {
    PlayerLog(-1, "[ERROR] track count %d outside 0..%d: refused\n", count, kPlayerTracks);
    return;
  }
  Player().info.chNum = count;
}

struct Row {
  int32_t id;
  Handler handler;
};

// The scan takes the first row with a matching id, so a second row for the same id would never
// run. DECODER_STOP is also what WakeAndJoin sends to wake the thread, so its handler should do no
// more than log.
constexpr Row kRows[] = {
    {IPC_MSG_ID_ROADPLAY_END, Logged},
    {IPC_MSG_ID_ROADPLAY_RESET, OnReset},
    {IPC_MSG_ID_ROADPLAY_POWER_OFF, Logged},
    {IPC_MSG_ID_ROADPLAY_TIMER, OnTimer},
    {IPC_MSG_ID_ROADPLAY_PLAY, OnPlay},
    {IPC_MSG_ID_ROADPLAY_PAUSE, OnPause},
    {IPC_MSG_ID_ROADPLAY_RESUME, OnResume},
    {IPC_MSG_ID_ROADPLAY_STOP, OnStop},
    {IPC_MSG_ID_ROADPLAY_FF, OnFFSpeed},
    {IPC_MSG_ID_ROADPLAY_FF_START, OnFF},
    {IPC_MSG_ID_ROADPLAY_FF_STOP, OnFFStop},
    {IPC_MSG_ID_ROADPLAY_REW, OnREWSpeed},
    {IPC_MSG_ID_ROADPLAY_REW_START, OnREW},
    {IPC_MSG_ID_ROADPLAY_REW_STOP, OnREWStop},
    {IPC_MSG_ID_ROADPLAY_SEEK, OnSeek},
    {IPC_MSG_ID_ROADPLAY_ZOOM, OnZoom},
    {IPC_MSG_ID_ROADPLAY_ZOOM_EXIT, OnZoomExit},
    {IPC_MSG_ID_ROADPLAY_PIP_TYPE, OnPipType},
    {IPC_MSG_ID_ROADPLAY_PLAYUPDATE, Logged},
    {IPC_MSG_ID_ROADPLAY_THUMBNAIL, OnThumbnail},
    {IPC_MSG_ID_ROADPLAY_DECODER_START, Unknown},
    {IPC_MSG_ID_ROADPLAY_DECODER_STOP, Unknown},
    {IPC_MSG_ID_ROADPLAY_THREAD_EXIT, OnThreadExit},
    {IPC_MSG_ID_ROADPLAY_CAPTURE, OnCapture},
    {3025, Silent},
    {3026, Silent},
    {IPC_MSG_ID_ROADPLAY_CB_START, Logged},
    {IPC_MSG_ID_ROADPLAY_CB_STOP, Logged},
    {IPC_MSG_ID_ROADPLAY_CB_EOS, OnEndOfStream},
    {IPC_MSG_ID_ROADPLAY_CB_VTRACK, OnTrackCount},
};

}  // namespace

// Runs with PlayerLock held by both callers, PlayerHandleRequest and the interface thread. The
// lock is not recursive, so a handler must not call anything that takes it again, such as
// GetPlayerInfo or PlayerStartPlay.
void PlayerDispatch(const IPC_MESSAGE& m) {
  for (const Row& row : kRows) {
    if (row.id == m.id) {
      row.handler(m);
      return;
    }
  }
  Unknown(m);
}
