// The play request: the files checked and copied, the bounds, then a still
// image or the video tracks started.
#include <sys/stat.h>

#include <cstring>

#include "board/board_file.h"
#include "libcomponent/libcomponent.h"
#include "player_state.h"
#include "roadplay/player.h"
#include "roadplay/player_vp.h"

namespace {

constexpr int kMaxSpeed = 4;
constexpr int kMaxZoomStep = 2;
constexpr int kMaxPipPos = 3;
constexpr int kMaxLayout = 13;
constexpr int kDefaultLayout = 2;
constexpr int kRewindStartMs = 1000;

void StopTimers() {
  for (int id = 0; id < PLAYER_TIMER_COUNT; ++id) KillTimer(id);
}

// A failed request: nothing plays any more, the record says why.
int Fail(int errorStatus, bool pipelineRuns) {
  PlayerState& s = Player();
  if (pipelineRuns) {
    StopTimers();
    PLAYER_VP_Stop();
  }
  s.info.playStatus = 0;
  s.info.errorStatus = errorStatus;
  return -1;
}

// The zoomed view's layout for the tracks played.
int ZoomPip(int layout, int tracks) {
  switch (layout) {
    case 1:
    case 3:
      return tracks > 1 ? 3 : 2;
    case 5:
    case 8:
      return tracks > 2 ? 3 : 2;
    case 6:
    case 7:
      return tracks > 2 ? 7 : 2;
    case 10:
      return tracks > 3 ? 10 : 2;
    default:  // 0, 2, 4, 9, 11, 12, 13
      return 2;
  }
}

int PlayStill(PlayerState& s, bool wasPlaying) {
  s.info.playTime = 0;
  s.info.totalTime = 0;
  s.info.playSpeed = 1;
  s.info.chNum = 1;
  s.info.pipType = kDefaultLayout;
  PLAYER_VP_SetParam(s.path[0], nullptr, nullptr, nullptr, s.fileCount, 1);
  int ret = PLAYER_VP_Play(1, kDefaultLayout, 1);
  // A still image has no position to report, and timers may be left from a video that it replaces.
  StopTimers();
  if (ret != 0) {
    PlayerLog(-1, "PLAYER_VP_Play (%s) error\n", s.path[0]);
    return Fail(2, wasPlaying);
  }
  return 0;
}

int PlayVideo(PlayerState& s, bool wasPlaying) {
  ROADPLAY_INFO& info = s.info;
  PLAYER_VP_SetParam(s.path[0], s.path[1], s.path[2], s.path[3], s.fileCount, 0);
  memset(info.width, 0, sizeof info.width);
  memset(info.height, 0, sizeof info.height);
  info.chNum = 0;
  // Success is 1 here and for PLAYER_VP_GetLen, but 0 for PLAYER_VP_Play and PLAYER_VP_GetPos;
  // mixing them up would turn a good start into an error.
  if (PLAYER_VP_GetInfo(s.fileCount, &info.chNum, info.width, info.height, &info.totalTime) != 1) {
    PlayerLog(-1, "VP Init error\n");
    return Fail(2, wasPlaying);
  }
  // Has to follow PLAYER_VP_GetInfo, as the choice depends on the number of tracks found.
  info.zoom.pip = ZoomPip(info.pipType, info.chNum);
  if (info.zoom.step > 0) SetZoomStep();
  int ret = PLAYER_VP_Play(info.chNum, info.pipType, info.zoom.step == 0 ? 1 : 0);
  if (ret != 0 || info.chNum == 0) {
    PlayerLog(-1, "PLAYER_VP_Play error. ret:%d, chNum:%d\n", ret, info.chNum);
    // A return of 0 with no tracks still means that the library started, so it has to be stopped
    // even if nothing played before.
    return Fail(2, wasPlaying || ret == 0);
  }
  if (PLAYER_VP_GetLen(&info.totalTime) != 1) {
    info.totalTime = 0;
    PlayerLog(-1, "PLAYER_VP_GetLen error. totalTime:%d\n", info.totalTime);
  }
  if (PLAYER_VP_GetPos(&info.playTime) != 0) {
    info.playTime = 0;
    PlayerLog(-1, "PLAYER_VP_GetPos error. playTime:%d\n", info.playTime);
  }
  if (info.playSpeed > 0) {
    SetPlaySpeed(info.playSpeed);
  } else if (info.totalTime <= kRewindStartMs) {
    info.playSpeed = 1;
    SetPlaySpeed(info.playSpeed);
  } else {
    PlayerLog(0, "Rewind play. speed:%d, time:%d/%d\n", info.playSpeed, info.playTime, info.totalTime);
    // Rewinding needs something behind it, so it starts one second before the end. With a total of
    // 60000 and speed -2, it seeks to 59000 and then starts the REW timer. A video of 1000 ms or
    // less took the branch above and plays normally.
    info.playTime = info.totalTime - kRewindStartMs;
    SEEK(info.playTime);
    SetPlaySpeed(info.playSpeed);
  }
  return 0;
}

}  // namespace

int Play(const ROADPLAY_INFO& request) {
  PlayerState& s = Player();
  ROADPLAY_INFO& info = s.info;
  // Read before playStatus is overwritten below, so a later failure knows whether an earlier play
  // has to be stopped.
  const bool wasPlaying = info.playStatus != 0;

  // The files, checked before anything changes.
  char path[kPlayerTracks][kPlayerPathSize] = {};
  int count = 0;
  bool missing = false;
  for (int i = 0; i < kPlayerTracks; ++i) {
    const char* slot = request.filePath[i];
    size_t length = strnlen(slot, kPlayerPathSize);
    if (length == kPlayerPathSize) {
      // A cut path could name another file.
      PlayerLog(-1, "[ERROR] file path %d has no end within %d bytes\n", i, kPlayerPathSize);
      return Fail(1, wasPlaying);
    }
    if (length == 0) continue;
    struct stat st;
    if (BoardStat(slot, &st) != 1) {
      PlayerLog(-1, "[ERROR] %s No such file!\n", slot);
      // The loop goes on, so that each missing file gets its own log line before the request
      // fails.
      missing = true;
    }
    memcpy(path[i], slot, length);
    ++count;
  }
  // The other slots may be empty, the first may not. With slots 0 and 2 filled, count is 2 and
  // slot 1 stays empty.
  if (path[0][0] == '\0') {
    PlayerLog(-1, "[ERROR] no first file to play\n");
    return Fail(1, wasPlaying);
  }
  if (missing) return Fail(1, wasPlaying);

  // Only a new video is turned away while something plays; a still image may take over.
  if (request.playFileType == 0 && info.playStatus != 0) {
    PlayerLog(-1, "[ERROR] already playing status (type:%d, stat:%d). Stop first!\n", info.playFileType,
              info.playStatus);
    return 0;
  }
  // The library is handed pointers into s.path, so the checked copies go there and not the
  // caller's request.
  memcpy(s.path, path, sizeof s.path);
  s.fileCount = count;
  info.playFileType = request.playFileType;

  // Out-of-range values fall back to a default and do not fail the request: speed 5 becomes 1
  // while -4 is kept, and layout 14 becomes 2.
  info.playSpeed = request.playSpeed < -kMaxSpeed || request.playSpeed > kMaxSpeed ? 1 : request.playSpeed;
  info.zoom = request.zoom;
  if (info.zoom.step < 0 || info.zoom.step > kMaxZoomStep) info.zoom.step = 0;
  info.pipPos = request.pipPos < 0 || request.pipPos > kMaxPipPos ? 1 : request.pipPos;
  info.pipType = request.pipType < 0 || request.pipType > kMaxLayout ? kDefaultLayout : request.pipType;
  info.zoom.pip = kDefaultLayout;
  // Set before the start, because SEEK in PlayVideo refuses a stopped player; Fail sets it back to
  // 0.
  info.playStatus = 1;
  info.errorStatus = 0;
  info.reserved336 = 0;

  if (info.playFileType != 0) return PlayStill(s, wasPlaying);
  return PlayVideo(s, wasPlaying);
}
