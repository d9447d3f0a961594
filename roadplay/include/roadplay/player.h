// The playback process roadplay: one status record played for the GUI over
// the shared queue. Requests come on queue 3000 and are handled one at a
// time on the inter-process thread (the start-up play on the main thread
// under the same lock); every answer goes to the GUI (2000) with the whole
// status record.
#pragma once

#include <cstdint>

#include "common/ipc_message.h"
#include "common/records_player.h"

// Timers of the "Player" service, all periodic.
enum PLAYER_TIMER_ID : int {
  PLAYER_TIMER_ID_POSITION = 0,  // 1000 ms: position tick
  PLAYER_TIMER_ID_FF = 1,        // 500 ms: forward step
  PLAYER_TIMER_ID_REW = 2,       // 500 ms: backward step
  PLAYER_TIMER_COUNT = 3,
};
constexpr int kPlayerPositionMs = 1000;
constexpr int kPlayerStepMs = 500;
constexpr int kPlayerCaptureQuality = 70;

// The private queue's one message: its first parameter is an answer id for
// the GUI after the shut-down (0 for none).
constexpr int32_t PLAYER_MSG_ID_SYSTEM_EXIT = 101;

// The version in every answer, "0.20".
constexpr int kPlayerVersion[3] = {0, 2, 0};
// 40 dashes of the banners and the usage.
extern const char kPlayerDashLine[];

// ---- Log ("[PLAYER] ", BB_DEBUG_PLAYER) ----
// Reads the level and takes the 1,024-byte buffer.
void PlayerDebugInit();
// Frees the buffer: nothing is logged afterwards.
void PlayerDebugDeInit();
void PlayerLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Command line ----
struct PLAYER_START {
  ROADPLAY_INFO info;  // the start request, paths in its slots
  int refused;         // 1: -f named a path that does not fit (the start-up play fails)
};
// The start request's defaults.
void PlayerStartDefaults(PLAYER_START* start);
// Reads "Hf:s:z:x:y:w:h:d:e:c:t:" into start, echoing each option: 0 after
// -H (the usage is printed), else 1.
int PlayerParseCommandLine(int argc, char** argv, PLAYER_START* start);
void PlayerPrintUsage();

// ---- Process ----
// Clears the status record, writes the version, sets the answer flag and
// starts the wrapper.
void PlayerInit(int answerFlag);
// Starts IPCPlayerInterfaceThread: 1, or 0 when it could not be made.
int PlayerCreateThread();
// The shut-down: stop, wrapper end, thread end, log end, timers, private
// queue, queue drain, signals ignored.
void PlayerDestroy();
// PlayerDestroy without the queue drain.
void DeInit();
void* IPCPlayerInterfaceThread(void* arg);
// One request of queue 3000, under the request lock (what the thread does
// with each message it receives).
void PlayerHandleRequest(const IPC_MESSAGE& message);
// The start-up play on the calling thread, under the request lock: 0 when it
// was accepted.
int PlayerStartPlay(const PLAYER_START& start);
// The run flags: the inter-process thread's and the main thread's.
int PlayerThreadRunning();
int PlayerMainRunning();
void PlayerSetMainRun(int run);

// The status record (a copy).
ROADPLAY_INFO GetPlayerInfo();
int PlayerKmsg();

// ---- Operations (on the thread holding the request lock) ----
// 0 accepted, other failed.
int Play(const ROADPLAY_INFO& request);
int Pause();
int Resume();
int Stop();
int FF(int flag);
int REW(int flag);
int SEEK(int position);
// Writes the picture when PlayerCapturePathAllowed(path): 0 written.
int Capture(const char* path);
// The picture's board path, with ".." and links resolved, lies inside
// "/mnt/mmc" or "/mnt/mmc1".
bool PlayerCapturePathAllowed(const char* path);
int SetPlaySpeed(int speed);
int SetZoomStep();
int SetPipType(int trackCount, int layout);
// Timer work of 3004.
void PlayerTimerWork(int id);
// Polls the position every 250 ms until it reaches limit (at most 1000 ms);
// gives up after 2000 ms or on the first failed read. 1 reached, 0 not.
int WaitStartPlay(int limit);

// ---- Messages ----
// {2000, id, 380, the status record} when answers are on.
void PlayerGuiIPCCommand(int32_t id);
// {3000, 3004, 4, id}: the timer service's callback.
void PlayerTimerCallback(int id);
// {100, id, param} to the private queue.
void PlaySystemParamCommand(int32_t id, int32_t param);
void PlaySystemCommand(int32_t id);
// A 338-byte message to the controller's queue (1000).
void PlayerAppIPCCommand(int32_t id);
// Reads and drops every message waiting on queue 3000.
void PlayMsgClear();

// ---- Program ----
// Installs the signal handling: SIGINT and SIGTERM blocked and taken by one
// thread, fault signals written and raised again.
void PlayerSignalInstall();
// Sets the seven signals to be ignored.
void PlayerSignalIgnore();
// The whole program (main).
int PlayerMain(int argc, char** argv);
