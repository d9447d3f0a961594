// Stand-in of the message receiver: it shows no screen and takes no message.
#include <unistd.h>

#include <cstdint>

#include "gui_pending.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_receiver.h"

namespace {
constexpr int kIdleSleepUs = 10 * 1000;
}

void* IPCGuiInterfaceThread(void* startMode) {
  GuiPendingCallArgs("IPCGuiInterfaceThread", 0, "%d", static_cast<int>(reinterpret_cast<intptr_t>(startMode)));
  while (IPCGuiThreadRunFlag() == 1) usleep(kIdleSleepUs);
  GuiDebugPrint(0, "stand-in IPCGuiInterfaceThread ends\n");
  return nullptr;
}
