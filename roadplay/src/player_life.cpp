// The process's state, its start, the inter-process thread and the
// shut-down.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "player_state.h"
#include "roadplay/player.h"
#include "roadplay/player_post.h"
#include "roadplay/player_vp.h"

namespace {

constexpr int kJoinStepMs = 20;
constexpr int kJoinSteps = 60;     // 1.2 s, well within the 2 s the controller waits
constexpr int kWakeSignalFrom = 10;  // steps before the thread's wait is cut by a signal
constexpr int kWaitStepMs = 250;
constexpr int kWaitMaxLimitMs = 1000;
constexpr int kWaitGiveUpMs = 2000;

// Atomic because the thread's loop reads it without holding PlayerLock.
std::atomic<int> g_thread_run{0};
std::atomic<int> g_main_run{0};
// True while g_thread still has to be joined; cleared after the join or the detach, so neither is
// done twice.
bool g_thread_started = false;
pthread_t g_thread;

// Only cuts the thread's blocked receive short.
void OnWake(int) {}

// Needed before the thread exists: without a handler, SIGUSR1 would end the whole process. With no
// restart flag, a blocked receive returns with EINTR and the loop looks at its run flag again.
void InstallWakeSignal() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnWake;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart
  sigaction(SIGUSR1, &sa, nullptr);
}

// The timed join wants an absolute real-time clock value, so the nanoseconds must carry into the
// seconds. With 990000000 ns and 20 ms the sum is 1010000000, giving one more second and 10000000
// ns.
bool JoinWithin(int ms) {
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += static_cast<long>(ms) * 1000000L;
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  return pthread_timedjoin_np(g_thread, nullptr, &until) == 0;
}

// Wakes the thread with a bare 3022 (sent again while it does not fit the
// queue) and joins it; a thread still waiting is woken by a signal.
void WakeAndJoin() {
  bool sent = false;
  for (int step = 0; step < kJoinSteps; ++step) {
    if (!sent) sent = IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADPLAY, IPC_MSG_ID_ROADPLAY_DECODER_STOP)) > 0;
    if (step == 0) usleep(1000);
    // Starts after about 200 ms of waiting. The thread id is still valid here, even if the thread
    // has just ended, because it has not been joined.
    if (step >= kWakeSignalFrom) pthread_kill(g_thread, SIGUSR1);
    if (JoinWithin(kJoinStepMs)) {
      g_thread_started = false;
      return;
    }
  }
  PlayerLog(-1, "IPC Player thread did not end\n");
  // Given up: once detached, the thread frees its own resources whenever it does end.
  pthread_detach(g_thread);
  g_thread_started = false;
}

// The run flag is cleared under the lock, so a request received just before is dropped and not run
// on a closed player. The lock is released before the join, because the thread may need it to
// reach its own check. The log closes after the join, and what is left in the queue is drained
// last.
void ShutDown(bool drain) {
  {
    std::lock_guard<std::mutex> lk(PlayerLock());
    Stop();
    PLAYER_VP_DeInit();
    g_thread_run = 0;
  }
  if (g_thread_started) {
    WakeAndJoin();
    PlayerLog(0, "IPC Player Destroy\n");
  }
  PlayerDebugDeInit();
  TimerDestroy();
  SystemMessageRemove();
  if (drain) PlayMsgClear();
  PlayerSignalIgnore();
}

}  // namespace

PlayerState& Player() {
  static PlayerState state;
  return state;
}

std::mutex& PlayerLock() {
  static std::mutex lock;
  return lock;
}

void PlayerInit(int answerFlag) {
  std::lock_guard<std::mutex> lk(PlayerLock());
  PlayerState& s = Player();
  // Replaces the whole state, so the version and the answer flag have to be set after it.
  s = PlayerState();
  snprintf(s.info.version, sizeof s.info.version, "%d.%d%d", kPlayerVersion[0], kPlayerVersion[1],
           kPlayerVersion[2]);
  s.answer = answerFlag;
  g_main_run = 1;
  PLAYER_VP_Init();
}

void PlayerHandleRequest(const IPC_MESSAGE& message) {
  std::lock_guard<std::mutex> lk(PlayerLock());
  PlayerDispatch(message);
}

void* IPCPlayerInterfaceThread(void*) {
  PlayerLog(0, "run IPC Player Thread\n");
  while (g_thread_run) {
    IPC_MESSAGE m;
    // Waits without the lock, so the main thread can use the player while no request is there.
    if (IPCMessageReceiveBlocked(&m, IPC_MSG_TYPE_ROADPLAY) <= 0) {
      if (g_thread_run && errno != EINTR) usleep(10 * 1000);  // a removed queue: no busy loop
      continue;
    }
    std::lock_guard<std::mutex> lk(PlayerLock());
    // The shut-down has begun: the player is gone.
    if (!g_thread_run) break;
    PlayerDispatch(m);
  }
  PlayerLog(0, "stop IPC Player Thread\n");
  return nullptr;
}

int PlayerCreateThread() {
  InstallWakeSignal();
  // Set before the thread is created, or the new thread could read 0 and end at once.
  g_thread_run = 1;
  int r = pthread_create(&g_thread, nullptr, IPCPlayerInterfaceThread, nullptr);
  if (r != 0) {
    g_thread_run = 0;
    PlayerLog(-1, "IPC Player Interface - create error\n");
    return 0;
  }
  g_thread_started = true;
  PlayerLog(0, "IPC Player Interface - create ok : pid:%d, tid:%ld\n", static_cast<int>(getpid()),
            static_cast<long>(g_thread));
  return 1;
}

void PlayerStopThreadRun() { g_thread_run = 0; }
int PlayerThreadRunning() { return g_thread_run.load(); }
int PlayerMainRunning() { return g_main_run.load(); }
void PlayerSetMainRun(int run) { g_main_run = run; }

int PlayerStartPlay(const PLAYER_START& start) {
  std::lock_guard<std::mutex> lk(PlayerLock());
  // A command line refused earlier gets the same record as a failed play, and the -1 makes
  // PlayerMain end with the error answer.
  if (start.refused) {
    PlayerState& s = Player();
    s.info.playStatus = 0;
    s.info.errorStatus = 1;
    return -1;
  }
  return Play(start.info);
}

void PlayerDestroy() { ShutDown(true); }

void DeInit() { ShutDown(false); }

// Returns a copy made under the lock, so the caller never sees a half-changed record.
ROADPLAY_INFO GetPlayerInfo() {
  std::lock_guard<std::mutex> lk(PlayerLock());
  return Player().info;
}

int PlayerKmsg() { return 0; }

// Polls the position every 250 ms, nine times at most (0 to 2000), and returns 1 once it reaches
// the limit. A limit of 3000 is cut to 1000; a failed position query returns 0 at once.
int WaitStartPlay(int limit) {
  if (limit > kWaitMaxLimitMs) limit = kWaitMaxLimitMs;
  for (int waited = 0; waited <= kWaitGiveUpMs; waited += kWaitStepMs) {
    int pos = 0;
    if (PLAYER_VP_GetPos(&pos) != 0) return 0;
    if (pos >= limit) return 1;
    usleep(kWaitStepMs * 1000);
  }
  return 0;
}
