/*
 * Puts an open flag in front of kRecordLog, so that RecordLog prints only between RecordDebugInit
 * and RecordDebugDeinit, and then only at an enabled level.
 */
#include "roadrec/record_log.h"

#include <atomic>
#include <cstdarg>

namespace {

std::atomic<bool> g_open{false};

}  // namespace

int RecordDebugInit(void) {
  kRecordLog.Reload();
  kRecordLog.Level();
  // Set last, so other threads start printing only after the reload.
  g_open.store(true);
  return 1;
}

void RecordDebugDeinit(void) { g_open.store(false); }

int RecordDebugLevel(void) { return kRecordLog.Level(); }

void RecordLog(int level, const char* format, ...) {
  if (!g_open.load(std::memory_order_relaxed) || !kRecordLog.Enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  kRecordLog.VPrint(level, format, ap);
  va_end(ap);
}
