// The entry of roadplay: log, banner, command line, signals, queues and
// timers, the player and its thread, the start-up play, then the wait for the
// exit message and the shut-down.
#include <unistd.h>

#include <cstdio>

#include "board/board.h"
#include "common/ipc_ids.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadplay/player.h"

namespace {

constexpr int kWaitRetryUs = 10 * 1000;

void PrintBanner() {
  printf("%s\n", kPlayerDashLine);
  printf(" Rivozedi Player Info\n");
  printf("%s\n", kPlayerDashLine);
  printf(" Build   - %s, %s\n", __DATE__, __TIME__);
  printf(" Version - %d.%d%d\n", kPlayerVersion[0], kPlayerVersion[1], kPlayerVersion[2]);
  printf("%s\n", kPlayerDashLine);
  fflush(stdout);
}

int EndBanner(int answer) {
  printf("%s\n            player terminated(%d)        \n%s\n", kPlayerDashLine, answer, kPlayerDashLine);
  fflush(stdout);
  return 0;
}

// Blocks until the exit message: the answer id it carries (0 for none).
int WaitForExit() {
  for (;;) {
    SYSTEM_MESSAGE m{};
    int got = SystemMessageReceiveBlocked(&m, PLAYER_MSG_TYPE_SYSTEM);
    if (got > 0 && m.payload) bbMemFree(m.payload);
    if (got > 0 && m.id == PLAYER_MSG_ID_SYSTEM_EXIT) {
      PlayerLog(0, "player control msg : PLAYER_MSG_ID_SYSTEM_EXIT(%d)\n", m.param1);
      PlayerSetMainRun(0);
      return m.param1;
    }
    if (got <= 0) {
      if (!PlayerMainRunning()) return 0;
      usleep(kWaitRetryUs);  // a removed queue: no busy loop
    }
  }
}

}  // namespace

int PlayerMain(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // pipes and files read it line by line
  if (BoardInit() != 1) return 1;
  PlayerDebugInit();
  PrintBanner();
  PLAYER_START start;
  PlayerStartDefaults(&start);
  if (PlayerParseCommandLine(argc, argv, &start) == 0) {
    PlayerDebugDeInit();
    return 0;
  }
  PlayerSignalInstall();
  // Unchecked: a failure shows as messages that never arrive.
  IPCMessageInit(0, kIpcNameRoadPlay);
  SystemMessageInit(kPrivateKeyRoadPlay, kIpcNameRoadPlay);
  TimerInit("Player", PLAYER_TIMER_COUNT, PlayerTimerCallback);
  PlayerInit(1);
  PlayerCreateThread();

  if (start.refused || start.info.filePath[0][0]) {
    if (PlayerStartPlay(start) == 0) {
      PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_START);
    } else {
      PlayerSetMainRun(0);
      PlayerDestroy();
      PlayerGuiIPCCommand(IPC_MSG_ID_ROADUI_PLAYER_PLAY_ERROR);
      return EndBanner(IPC_MSG_ID_ROADUI_PLAYER_PLAY_ERROR);
    }
  }

  int answer = WaitForExit();
  PlayerDestroy();
  if (answer > 0) PlayerGuiIPCCommand(answer);
  return EndBanner(answer > 0 ? answer : 0);
}
