/*
 * Keeps a running flag and the plug-in cache path under one mutex; starting sets both and stopping
 * clears both, and either call may be repeated and returns 0.
 */
#include "libpvxcore/libpvxcore.h"

#include <mutex>
#include <string>

#include "common/log.h"

namespace {

constexpr bb::LogModule kLog{"[PVX] ", "BB_DEBUG_PVX"};
std::mutex g_mu;
bool g_running = false;
std::string g_cache;

}  // namespace

int pvx_init(const char* cache_path) {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_running) {
    kLog.Print(1, "pvx_init: already running\n");
    return 0;
  }
  // A null path is kept as an empty one and logged as "(none)".
  g_cache = cache_path ? cache_path : "";
  g_running = true;
  kLog.Print(1, "pvx_init: plug-in cache %s\n", g_cache.empty() ? "(none)" : g_cache.c_str());
  return 0;
}

int pvx_deinit() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_running) kLog.Print(1, "pvx_deinit\n");
  g_running = false;
  g_cache.clear();
  return 0;
}

int pvx_is_running() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_running ? 1 : 0;
}
