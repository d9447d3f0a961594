// roadui with worker threads of a test in place of the stand-ins;
// GUI_PROBE says what they do:
//   abort      the receiver thread calls abort()
//   segv       the receiver thread raises SIGSEGV on itself
//   slow-stop  the request thread, once told to stop, waits until a second
//              SIGTERM is pending before it ends
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_receiver.h"
#include "roadui/gui_request.h"

namespace {

constexpr int kStepUs = 10 * 1000;
constexpr int kPendingWaitSteps = 2000;  // 20 s

bool Mode(const char* mode) {
  const char* probe = getenv("GUI_PROBE");
  return probe && strcmp(probe, mode) == 0;
}

bool TermPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGTERM) == 1;
}

}  // namespace

void* GuiThread(void*) {
  GuiDebugPrint(0, "probe GuiThread\n");
  while (GuiThreadRunFlag() == 1) usleep(kStepUs);
  if (Mode("slow-stop")) {
    GuiDebugPrint(0, "probe GuiThread stopping\n");
    for (int i = 0; i < kPendingWaitSteps && !TermPending(); ++i) usleep(kStepUs);
    GuiDebugPrint(0, "probe second SIGTERM %s\n", TermPending() ? "pending" : "missing");
  }
  return nullptr;
}

void* IPCGuiInterfaceThread(void*) {
  GuiDebugPrint(0, "probe IPCGuiInterfaceThread\n");
  if (Mode("abort")) abort();
  if (Mode("segv")) pthread_kill(pthread_self(), SIGSEGV);
  while (IPCGuiThreadRunFlag() == 1) usleep(kStepUs);
  return nullptr;
}

int main(int argc, char** argv) { return GuiMain(argc, argv); }
