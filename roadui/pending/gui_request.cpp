// Stand-ins of the request thread and the timer callback.
#include <unistd.h>

#include "gui_pending.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_request.h"

namespace {
constexpr int kIdleSleepUs = 10 * 1000;
}

// Takes no request; runs until its flag is cleared.
void* GuiThread(void*) {
  GuiPendingCall("GuiThread", 0);
  while (GuiThreadRunFlag() == 1) usleep(kIdleSleepUs);
  GuiDebugPrint(0, "stand-in GuiThread ends\n");
  return nullptr;
}

int GuiTimerCallback(long timerId) { return GuiPendingCallArgs("GuiTimerCallback", 1, "%ld", timerId); }
