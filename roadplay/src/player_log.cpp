// "[PLAYER] " lines, formatted under a lock into one buffer that lives from
// PlayerDebugInit to PlayerDebugDeInit.
#include <unistd.h>

#include <cstdarg>
#include <mutex>

#include "board/host_file.h"
#include "common/log.h"
#include "libcomponent/libcomponent.h"
#include "roadplay/player.h"

namespace {

constexpr int kLogSize = 1024;
constexpr bb::LogModule kPlayerLog{"[PLAYER] ", "BB_DEBUG_PLAYER", kLogSize};

std::mutex g_log_mu;
char* g_log_buffer = nullptr;

}  // namespace

const char kPlayerDashLine[] = "----------------------------------------";

void PlayerDebugInit() {
  kPlayerLog.Reload();
  kPlayerLog.Level();
  std::lock_guard<std::mutex> lk(g_log_mu);
  // A second call keeps the buffer already there.
  if (!g_log_buffer) g_log_buffer = static_cast<char*>(bbMemAlloc(kLogSize));
}

void PlayerDebugDeInit() {
  std::lock_guard<std::mutex> lk(g_log_mu);
  bbMemFree(g_log_buffer);
  // With the pointer null, later PlayerLog calls return without writing, so anything logged after
  // this point is dropped.
  g_log_buffer = nullptr;
}

void PlayerLog(int level, const char* format, ...) {
  // Tested before the lock, so a line of a disabled level costs neither locking nor formatting.
  if (!kPlayerLog.Enabled(level)) return;
  std::lock_guard<std::mutex> lk(g_log_mu);
  if (!g_log_buffer) return;
  fflush(stdout);  // after the echo lines printed through stdio
  va_list ap;
  va_start(ap, format);
  int n = kPlayerLog.Format(g_log_buffer, kLogSize, format, ap);
  va_end(ap);
  // Goes straight to the descriptor, past stdio's buffer, which is why stdout is flushed first to
  // keep lines in order.
  if (n > 0) HostWriteAll(STDOUT_FILENO, g_log_buffer, static_cast<size_t>(n));
}
