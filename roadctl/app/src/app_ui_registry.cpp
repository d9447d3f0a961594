// The dispatch table: the handler of every message row and of the timer rows
// left to other parts. Filled by static registrations before main, so it is
// plain zero-initialised storage that needs no construction of its own.
#include <cstring>

#include "roadctl/app.h"
#include "app_ui_internal.h"

namespace {

constexpr int32_t kMaxId = 1006;  // ids run to 1005

AppUiHandler g_handlers[kMaxId];
AppTimerHandler g_timer_handlers[kAppTimerCount];
int g_errors;

bool InTable(int32_t id) { return id > 0 && id < kMaxId; }

// Sets the handler of every id in the row of first.
void SetRow(int32_t first, AppUiHandler handler) {
  const int32_t* ids = AppMsgIds();
  for (int i = 0; i < AppMsgIdCount(); ++i)
    if (AppMsgRowOf(ids[i]) == first) g_handlers[ids[i]] = handler;
}

}  // namespace

int AppUiRegister(int32_t id, AppUiHandler handler, const char* name) {
  int32_t first = AppMsgRowOf(id);
  const char* label = name ? name : "?";
  if (first < 0 || !handler) {
    AppDebug(-1, "AppUiRegister: %s for %d refused: %s\n", label, id, handler ? "no handler row" : "no handler");
    ++g_errors;
    return 0;
  }
  if (g_handlers[first] && g_handlers[first] != handler) {
    AppDebug(-1, "AppUiRegister: %s for %d refused: %s has a handler already\n", label, id, AppMsgIdName(id));
    ++g_errors;
    return 0;
  }
  SetRow(first, handler);
  return 1;
}

int AppTimerRegister(int32_t id, AppTimerHandler handler, const char* name) {
  const char* label = name ? name : "?";
  if (!AppTimerIsHookRow(id) || !handler) {
    AppDebug(-1, "AppTimerRegister: %s for timer %d refused: %s\n", label, id,
             handler ? "the row is not left to a handler" : "no handler");
    ++g_errors;
    return 0;
  }
  if (g_timer_handlers[id] && g_timer_handlers[id] != handler) {
    AppDebug(-1, "AppTimerRegister: %s for timer %d refused: %s has a handler already\n", label, id,
             AppTimerIdName(id));
    ++g_errors;
    return 0;
  }
  g_timer_handlers[id] = handler;
  return 1;
}

AppUiHandler AppUiHandlerOf(int32_t id) { return InTable(id) ? g_handlers[id] : nullptr; }

AppTimerHandler AppTimerHandlerOf(int32_t id) {
  return id >= 0 && id < kAppTimerCount ? g_timer_handlers[id] : nullptr;
}

int AppUiRegistrationErrors() { return g_errors; }

AppUiHandler AppUiReplaceHandler(int32_t id, AppUiHandler handler) {
  int32_t first = AppMsgRowOf(id);
  if (first < 0) return nullptr;
  AppUiHandler old = g_handlers[first];
  SetRow(first, handler);
  return old;
}

AppTimerHandler AppTimerReplaceHandler(int32_t id, AppTimerHandler handler) {
  if (!AppTimerIsHookRow(id)) return nullptr;
  AppTimerHandler old = g_timer_handlers[id];
  g_timer_handlers[id] = handler;
  return old;
}
