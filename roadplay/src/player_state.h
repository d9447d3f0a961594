// The playback process's state: its status record and what it keeps beside
// it. Changed only under the request lock.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "common/ipc_message.h"
#include "common/records_player.h"

struct PlayerState {
  ROADPLAY_INFO info{};
  // The process's own copies of the paths: answers never carry them.
  char path[kPlayerTracks][kPlayerPathSize]{};
  int fileCount = 0;
  int answer = 1;
  int eofSent = 0;  // the end of file was answered for this play request
};

PlayerState& Player();
// The lock around each request's handling.
std::mutex& PlayerLock();

// The end-of-file answer, at most once per play request.
void PlayerEndOfFile();
// One request by its id (the dispatch table).
void PlayerDispatch(const IPC_MESSAGE& message);
// Clears the inter-process thread's run flag (3023, the shut-down).
void PlayerStopThreadRun();
