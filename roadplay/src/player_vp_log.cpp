// "[PLAYER VP] " lines, formatted into one traced buffer under a lock: the
// event callback logs from the library's thread.
#include <unistd.h>

#include <cstdarg>
#include <mutex>

#include "board/host_file.h"
#include "common/log.h"
#include "doruvizizi/doruvizizi.h"
#include "player_vp_state.h"
#include "roadplay/player_vp.h"

namespace {

constexpr int kLogSize = 1024;
constexpr bb::LogModule kVpLog{"[PLAYER VP] ", "BB_DEBUG_PLAYER_VP", kLogSize};

// Guards the buffer pointer as well as the text in it.
std::mutex g_log_mu;
char* g_log_buffer = nullptr;

}  // namespace

void PlayerVpLogOpen() {
  kVpLog.Reload();
  kVpLog.Level();
  std::lock_guard<std::mutex> lk(g_log_mu);
  // A second Init finds the buffer in place and keeps it, so nothing is leaked.
  if (!g_log_buffer) g_log_buffer = static_cast<char*>(JNX_Malloc(kLogSize, "player_vp", "PLAYER_VP_Init"));
}

void PlayerVpLogClose() {
  std::lock_guard<std::mutex> lk(g_log_mu);
  JNX_Free(g_log_buffer, "player_vp", "PLAYER_VP_DeInit");
  g_log_buffer = nullptr;
}

void PLAYER_VP_Log(int level, const char* format, ...) {
  // Tested before the lock, so a line that is switched off never waits for another thread.
  if (!kVpLog.Enabled(level)) return;
  std::lock_guard<std::mutex> lk(g_log_mu);
  // Lines before the buffer is taken or after it is freed are dropped.
  if (!g_log_buffer) return;
  va_list ap;
  va_start(ap, format);
  int n = kVpLog.Format(g_log_buffer, kLogSize, format, ap);
  va_end(ap);
  // Written with the lock still held; otherwise another thread could overwrite the shared buffer
  // before it is out.
  if (n > 0) HostWriteAll(STDOUT_FILENO, g_log_buffer, static_cast<size_t>(n));
}
