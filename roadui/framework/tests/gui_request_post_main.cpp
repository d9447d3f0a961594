// A board program for the acceptance test: attaches to the shared queues as
// the GUI does, runs GuiThread and posts the loading of the settings (353),
// the settings screen's entry (311) and a parking-event notice (250: 3, 4)
// through the GUI's posters; ends on SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "board/board.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_msg_ids.h"
#include "roadui/gui_request.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  BoardInit();
  GuiDebugInit();
  SetCurrPath(argc > 0 ? argv[0] : "");
  SettingSetDebeg(0, kGuiDefaultModel, "Gui-Config");
  if (IPCMessageInit(0, kIpcNameRoadUi) <= 0) {
    GuiDebugPrint(-1, "gui_request_post: no shared queue\n");
    return 1;
  }
  SystemMessageInit(kPrivateKeyRoadUi, kIpcNameRoadUi);
  if (GuiRequestThreadStart() != 1) return 1;
  GuiCommand(GUI_MSG_ID_UI_LOADSETTING_REQEUST);
  GuiCommand(GUI_MSG_ID_UI_ENTER_SETTING);
  Gui2ParamCommand(GUI_MSG_ID_UI_PARK_EVENT_NOTIFICATION, 3, 4);
  GuiDebugPrint(0, "gui_request_post: posted\n");
  int sig = 0;
  sigwait(&term, &sig);
  GuiRequestThreadStop();
  SystemMessageRemove();
  GuiDebugPrint(0, "gui_request_post: ended\n");
  return 0;
}
