// The entry of roadui: banner, command line, signals, settings, queues and
// timers, GuiInit, then the control loop of the main thread.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_request.h"
#include "roadui/gui_signal.h"

namespace {

constexpr int kControlPollUs = 1000;

GUI_COMMAND_LINE g_line;

void TimerThunk(int id) { GuiTimerCallback(id); }

void PrintBanner() {
  GuiPrint("%s\n", kGuiDashLine);
  GuiPrint(" Rivozedi Gui Info\n");
  GuiPrint("%s\n", kGuiDashLine);
  GuiPrint(" Build   - %s, %s\n", __DATE__, __TIME__);
  GuiPrint(" Version - %d.%d%d\n", 0, 2, 0);
  GuiPrint("%s\n", kGuiDashLine);
}

const char* ControlName(int id) {
  switch (id) {
    case GUI_MSG_ID_SYSTEM_EXIT: return "GUI_MSG_ID_SYSTEM_EXIT";
    case GUI_MSG_ID_SYSTEM_RESET: return "GUI_MSG_ID_SYSTEM_RESET";
    case GUI_MSG_ID_SYSTEM_POWER_OFF: return "GUI_MSG_ID_SYSTEM_POWER_OFF";
    default: return nullptr;
  }
}

// Waits for 101, 102 or 103 on private type 100; drops every other id.
int ControlLoop() {
  for (;;) {
    SYSTEM_MESSAGE m{};
    if (SystemMessageReceive(&m, GUI_MSG_TYPE_SYSTEM, 1) <= 0) {
      usleep(kControlPollUs);
      continue;
    }
    if (m.payload) bbMemFree(m.payload);
    const char* name = ControlName(m.id);
    if (!name) continue;
    GuiPrint("Gui control msg : %s\n", name);
    break;
  }
  DeInit();
  GuiPrint("%s\n               gui stoppped             \n%s\n", kGuiDashLine, kGuiDashLine);
  return 1;
}

}  // namespace

const char* GetGuiModelName() { return g_line.model; }
int GetGuiStartMode() { return g_line.startMode; }

int GuiMain(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // pipes and files read it line by line
  BoardInit();
  GuiDebugInit();
  PrintBanner();
  SetCurrPath(argc > 0 && argv[0] ? argv[0] : "");
  int read = GuiParseCommandLine(argc, argv, &g_line);
  if (read == 0) return 0;
  if (read < 0) return 2;
  GuiSignalInstall();
  SettingSetDebeg(0, g_line.model, "Gui-Config");
  // Unchecked: a failure shows as messages that never arrive.
  IPCMessageInit(0, kIpcNameRoadUi);
  SystemMessageInit(kPrivateKeyRoadUi, kIpcNameRoadUi);
  TimerInit(kGuiTimerName, kGuiTimerCount, TimerThunk);
  GuiPrint("Gui start. type:%d\n", g_line.startMode);
  GuiInit(g_line.startMode);
  return ControlLoop();
}
