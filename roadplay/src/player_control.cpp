// Pause, resume, stop, the speed and seek requests, the speed steps and the
// position tick, zoom, layout and capture.
#include <cstdio>
#include <cstdlib>

#include "common/ipc_ids.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "player_state.h"
#include "roadplay/player.h"
#include "roadplay/player_vp.h"

namespace {

// A playFileType of 0 means video and any other value a still image, for which pause, resume, the
// speed requests and seek are refused.
bool IsStill() { return Player().info.playFileType != 0; }

// A step is due when its timer runs: one jump, then normal play.
void KillSteps() {
  KillTimer(PLAYER_TIMER_ID_FF);
  KillTimer(PLAYER_TIMER_ID_REW);
}

// Speed request of either direction.
int Speed(const char* name, int flag) {
  ROADPLAY_INFO& info = Player().info;
  if (IsStill()) {
    PlayerLog(-1, "[ERROR] play file is not video. cant't %s.\n", name);
    return -1;
  }
  PlayerLog(0, "%s(%d).\n", name, flag);
  if (info.playStatus == 0) {
    PlayerLog(-1, "[ERROR] Video Play status is already stop. cant't %s.\n", name);
    return -1;
  }
  // A paused play is resumed first. Resume sets playStatus to 1, so the check below then passes
  // and the speed is applied.
  if (info.playStatus == 2) {
    Resume();
    PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_RESUME);
  }
  if (info.playStatus == 1) SetPlaySpeed(info.playSpeed);
  return 0;
}

// After one jump: normal speed, the position reported and ticking again.
void AfterStep() {
  ROADPLAY_INFO& info = Player().info;
  if (PLAYER_VP_GetPos(&info.playTime) == 0) {
    // Set before the update goes out, because the answer carries a copy of the record and should
    // show normal speed.
    info.playSpeed = 1;
    PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_UPDATE);
  }
  info.playSpeed = 1;
  // SetPlaySpeed stopped the position timer when it started the step timer, so without this
  // restart the GUI would get no more ticks.
  StartTimer(PLAYER_TIMER_ID_POSITION, kPlayerPositionMs);
  KillSteps();
}

// The jump is one second per unit of speed, in milliseconds. With speed 4 at 57000 of 60000, 57000
// + 4000 reaches the total, so the play stops and the end is reported instead of jumping.
void StepForward() {
  ROADPLAY_INFO& info = Player().info;
  int jump = 1000 * info.playSpeed;
  if (info.playTime + jump >= info.totalTime) {
    PlayerLog(0, "ipc msg : PLAYER_TIMER_ID_FF. play time is over total time.\n");
    KillAllTimer();
    // Stop zeroes both times, so the test above has to come first and the end-of-file answer
    // carries zeros.
    Stop();
    PlayerEndOfFile();
    return;
  }
  KillSteps();
  PLAYER_VP_FF(1, jump, 0);
  AfterStep();
}

// The speed is negative here, so adding the jump moves back. At 1500 with speed -2 the sum is
// -500, and play restarts from 0 at normal speed.
void StepBackward() {
  ROADPLAY_INFO& info = Player().info;
  int jump = 1000 * info.playSpeed;
  if (info.playTime + jump <= 0) {
    PlayerLog(0, "ipc msg : PLAYER_TIMER_ID_REW. play time is zero.\n");
    info.playTime = 0;
    KillSteps();
    PLAYER_VP_Seek(0);
    info.playSpeed = 1;
    PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_UPDATE);
    StartTimer(PLAYER_TIMER_ID_POSITION, kPlayerPositionMs);
    return;
  }
  KillSteps();
  // The library takes the distance as a positive number, hence the absolute value.
  PLAYER_VP_Rewind(1, std::abs(jump), 0);
  AfterStep();
}

}  // namespace

// Both the stream's end and a forward step past the total can lead here. The flag lets one answer
// through until OnPlay clears it.
void PlayerEndOfFile() {
  PlayerState& s = Player();
  if (s.eofSent) return;
  s.eofSent = 1;
  PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_END_OF_FILE);
}

int Pause() {
  ROADPLAY_INFO& info = Player().info;
  if (IsStill()) {
    PlayerLog(-1, "[ERROR] play file is not video. cant't Pause.\n");
    return -1;
  }
  if (info.playStatus != 1) {
    PlayerLog(-1, "[ERROR] Video Play status is not play. cant't pause.\n");
    return -1;
  }
  PlayerLog(0, "pause.\n");
  info.playStatus = 2;
  // Ticks go on during a pause, and PlayerTimerWork then sends the stored playTime without asking
  // the library.
  StartTimer(PLAYER_TIMER_ID_POSITION, kPlayerPositionMs);
  KillSteps();
  return PLAYER_VP_Pause();
}

int Resume() {
  ROADPLAY_INFO& info = Player().info;
  if (IsStill()) {
    PlayerLog(-1, "[ERROR] play file is not video. cant't Resume.\n");
    return -1;
  }
  if (info.playStatus != 2) {
    PlayerLog(-1, "[ERROR] Video Play status is not pause. cant't resume.\n");
    return -1;
  }
  PlayerLog(0, "resume.\n");
  // The status changes before the speed is set again. A play paused at speed 2 before its step
  // came due gets its FF timer back here.
  info.playStatus = 1;
  SetPlaySpeed(info.playSpeed);
  return PLAYER_VP_Resume();
}

// Stopping twice is harmless: with playStatus 0 it returns 0 without calling the library.
int Stop() {
  ROADPLAY_INFO& info = Player().info;
  if (info.playStatus == 0) {
    PlayerLog(0, "Playing was already stopped\n");
    return 0;
  }
  PlayerLog(0, "stop ++\n");
  info.totalTime = 0;
  info.playTime = 0;
  info.playStatus = 0;
  KillAllTimer();
  int ret = PLAYER_VP_Stop();
  PlayerLog(0, "stop --\n");
  return ret;
}

int FF(int flag) { return Speed("FF", flag); }

int REW(int flag) { return Speed("REW", flag); }

int SEEK(int position) {
  ROADPLAY_INFO& info = Player().info;
  if (IsStill()) {
    PlayerLog(-1, "[ERROR] play file is not video. cant't SEEK.\n");
    return -1;
  }
  if (info.playStatus == 0) {
    PlayerLog(-1, "[ERROR] Video Play status is already stop. cant't SEEK.\n");
    return -1;
  }
  PlayerLog(0, "SEEK(%d).\n", position);
  if (info.playStatus == 2) {
    Resume();
    PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_RESUME);
  }
  // The status is read again because Resume may have changed it; position goes to the library as
  // given, with no range check here.
  return info.playStatus == 1 ? PLAYER_VP_Seek(position) : -1;
}

// Picks the one timer that fits the speed: -1 to 1 runs the position tick, 2 and above the FF
// step, -2 and below the REW step. The speed is not stored here, so callers put it in
// info.playSpeed first, where the step reads it.
int SetPlaySpeed(int speed) {
  ROADPLAY_INFO& info = Player().info;
  PlayerLog(0, "speed set:%d\n", speed);
  if (speed >= -1 && speed <= 1) {
    StartTimer(PLAYER_TIMER_ID_POSITION, kPlayerPositionMs);
    // Has to be asked before KillSteps, after which neither step timer would be running.
    if (IsTimerStart(PLAYER_TIMER_ID_FF) || IsTimerStart(PLAYER_TIMER_ID_REW)) {
      printf("[%s] Keep normal playing \033[33m(FF or REW was canceled)\033[0m\n", kProgRoadPlay);
      fflush(stdout);
    }
    KillSteps();
    PLAYER_VP_GetPos(&info.playTime);
    PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_UPDATE);
  } else if (speed >= 2) {
    KillTimer(PLAYER_TIMER_ID_POSITION);
    KillTimer(PLAYER_TIMER_ID_REW);
    StartTimer(PLAYER_TIMER_ID_FF, kPlayerStepMs);
  } else {
    KillTimer(PLAYER_TIMER_ID_POSITION);
    KillTimer(PLAYER_TIMER_ID_FF);
    StartTimer(PLAYER_TIMER_ID_REW, kPlayerStepMs);
  }
  return 0;
}

void PlayerTimerWork(int id) {
  ROADPLAY_INFO& info = Player().info;
  // Posted before its timer was stopped (a stop, a pause, a new speed): a
  // tick or step of the old schedule.
  if (id >= 0 && id < PLAYER_TIMER_COUNT && !IsTimerStart(id)) {
    PlayerLog(1, "ipc msg : timer %d no longer runs: dropped\n", id);
    return;
  }
  switch (id) {
    case PLAYER_TIMER_ID_POSITION:
      // While paused the position stands still, so the stored one is sent; otherwise an update
      // goes out only if the library gave a new position.
      if (info.playStatus == 2) {
        PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_UPDATE);
      } else if (PLAYER_VP_GetPos(&info.playTime) == 0) {
        PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_UPDATE);
      }
      break;
    case PLAYER_TIMER_ID_FF:
      StepForward();
      break;
    case PLAYER_TIMER_ID_REW:
      StepBackward();
      break;
    default:
      PlayerLog(0, "ipc msg : Not used TIMER event : %ld\n", static_cast<long>(id));
      break;
  }
}

// Applies the zoom already held in the record, so callers store the new values first.
int SetZoomStep() {
  const ROADPLAY_INFO& info = Player().info;
  const ROADPLAY_ZOOM& z = info.zoom;
  PlayerLog(0, "zoom ch:%d,step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d,fw:%d,fh:%d,rw:%d,rh:%d\n", info.chNum,
            z.step, z.pip, z.x, z.y, z.sw, z.sh, z.dw, z.dh, info.width[0], info.height[0], info.width[1],
            info.height[1]);
  return PLAYER_VP_Zoom(&z);
}

int SetPipType(int trackCount, int layout) {
  ROADPLAY_INFO& info = Player().info;
  PlayerLog(0, "pipType chnum:%d, pip:%d\n", trackCount, layout);
  int ret = PLAYER_VP_SetDisplay(trackCount, layout);
  // The library resumes a paused play on a new layout.
  if (info.playStatus == 2) info.playStatus = 1;
  return ret;
}
