#include "gui_pending.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "roadui/gui_log.h"

namespace {

std::mutex g_lock;
std::map<std::string, int>& Scripts() {
  // Never freed, so threads still running at exit find it intact.
  static std::map<std::string, int>* scripts = new std::map<std::string, int>;
  return *scripts;
}

int Result(const char* name, int result) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Scripts().find(name);
  return it == Scripts().end() ? result : it->second;
}

}  // namespace

int GuiPendingCall(const char* name, int result) {
  GuiDebugPrint(0, "stand-in %s\n", name);
  return Result(name, result);
}

int GuiPendingCallArgs(const char* name, int result, const char* format, ...) {
  // Longer argument text is cut to 255 characters.
  char args[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(args, sizeof(args), format, ap);
  va_end(ap);
  GuiDebugPrint(0, "stand-in %s(%s)\n", name, args);
  return Result(name, result);
}

void GuiPendingScript(const char* name, int result) {
  std::lock_guard<std::mutex> lock(g_lock);
  Scripts()[name] = result;
}
