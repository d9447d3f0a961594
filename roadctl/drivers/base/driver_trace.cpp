/*
 * Collects formatted call lines in one process-wide list while switched on; the flag is tested
 * without the lock, the list is touched only under it.
 */
#include "drivers/base/driver_trace.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>
#include <mutex>

#include "libcomponent/driver_base.h"

namespace {

std::atomic<bool> g_on{false};
std::mutex g_lock;
std::vector<std::string> g_calls;

}  // namespace

void DrvTraceOn(bool on) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_on.store(on);
  g_calls.clear();
}

void DrvTrace(const char* fmt, ...) {
  if (!g_on.load()) return;
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof(line), fmt, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.emplace_back(line);
}

std::vector<std::string> DrvTraceTake() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<std::string> out;
  // The swap empties the record under the same lock, so no line is lost or returned twice.
  out.swap(g_calls);
  return out;
}

const char* DrvTraceName(CDriverBase* driver) { return driver ? driver->GetName() : "-"; }
