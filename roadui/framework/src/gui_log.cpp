/*
 * Sends levelled GUI messages through one log module and plain text straight to standard output.
 * GuiDebugPrint drops its messages until GuiDebugInit has run, so that call must come first;
 * GuiPrint works without it.
 */
#include "roadui/gui_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr bb::LogModule kGuiLog{"[GUI] ", "BB_DEBUG_GUI"};
std::atomic<bool> g_ready{false};

}  // namespace

const bb::LogModule& GuiLogModule() { return kGuiLog; }

void GuiDebugInit() {
  kGuiLog.Reload();
  kGuiLog.Level();
  // Set last, so a thread that sees the flag finds the level already reloaded.
  g_ready.store(true);
}

void GuiDebugPrint(int level, const char* format, ...) {
  if (!g_ready.load() || !kGuiLog.Enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  kGuiLog.VPrint(level, format, ap);
  va_end(ap);
}

int GuiDebugLevel() { return kGuiLog.Level(); }

void GuiPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stdout, format, ap);
  va_end(ap);
  fflush(stdout);
}
