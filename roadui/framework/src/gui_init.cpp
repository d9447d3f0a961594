// GuiInit and GuiDestroy: the display, the settings backup, the shared
// blocks, the recording lists, the applications and the two worker threads.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui.h"
#include "roadui/gui_app.h"
#include "roadui/gui_display.h"
#include "roadui/gui_file_list.h"
#include "roadui/gui_log.h"
#include "roadui/gui_receiver.h"
#include "roadui/gui_request.h"
#include "roadui/gui_signal.h"
#include "roadui/gui_status_block.h"

namespace {

// One worker thread: its run flag, its handle while started.
struct Worker {
  const char* name;
  std::atomic<int> run{0};
  pthread_t thread{};
  bool started = false;
};

Worker g_request{"GuiThread"};
Worker g_receiver{"IPCGuiInterfaceThread"};

// The main loop and the signal thread may both tear down.
std::mutex g_teardown;

void Start(Worker& w, void* (*body)(void*), void* arg, const char* okText, const char* errorText, int startMode) {
  w.run.store(1);
  int r = pthread_create(&w.thread, nullptr, body, arg);
  if (r != 0) {
    w.run.store(0);
    GuiDebugPrint(-1, errorText, r, strerror(r));
    return;
  }
  w.started = true;
  GuiDebugPrint(0, okText, static_cast<int>(getpid()), static_cast<long>(w.thread), startMode);
}

// Clears the flag, gives the thread its 1 ms and joins it, unless it is the
// calling thread or one held in the fatal-signal handler.
bool Stop(Worker& w) {
  if (!w.started) return false;
  w.run.store(0);
  w.started = false;
  usleep(1000);
  if (pthread_equal(w.thread, pthread_self())) {
    GuiDebugPrint(-1, "GuiDestroy: %s is the calling thread; not joined\n", w.name);
  } else if (GuiSignalIsCrashedThread(w.thread)) {
    GuiDebugPrint(-1, "GuiDestroy: %s stopped in the fatal-signal handler; not joined\n", w.name);
  } else {
    int r = pthread_join(w.thread, nullptr);
    if (r != 0) GuiDebugPrint(-1, "GuiDestroy: %s: %s\n", w.name, strerror(r));
  }
  return true;
}

}  // namespace

int GuiThreadRunFlag() { return g_request.run.load(); }
int IPCGuiThreadRunFlag() { return g_receiver.run.load(); }

void GuiInit(int startMode) {
  std::lock_guard<std::mutex> lock(g_teardown);
  GuiDispLayerInit();
  KillAllTimer();
  if (SettingBackupLoad() > 0)
    GuiDebugPrint(0, "GUI backup config load Success.\n");
  else
    GuiDebugPrint(0, "GUI backup config load Fail.\n");
  if (SDLInit() == 0) {
    GuiDebugPrint(-1, "SDLInit fail\n");
    return;
  }
  GuiStatusBlocksClear();
  FileListInit();
  GuiAppInit();
  Start(g_request, GuiThread, nullptr, "GuiInit - create ok : pid - %d, tid - %ld, param:%d\n",
        "GuiInit - create error:%d(%s)\n", startMode);
  Start(g_receiver, IPCGuiInterfaceThread, reinterpret_cast<void*>(static_cast<intptr_t>(startMode)),
        "IPC Gui Interface - create ok : pid - %d, tid - %ld, param:%d\n", "IPC Gui Interface - create error:%d(%s)\n",
        startMode);
}

int GuiRequestThreadStart() {
  std::lock_guard<std::mutex> lock(g_teardown);
  if (g_request.started) return 0;
  Start(g_request, GuiThread, nullptr, "GuiInit - create ok : pid - %d, tid - %ld, param:%d\n",
        "GuiInit - create error:%d(%s)\n", -1);
  return g_request.started ? 1 : 0;
}

void GuiRequestThreadStop() {
  std::lock_guard<std::mutex> lock(g_teardown);
  Stop(g_request);
}

void GuiDestroy() {
  std::lock_guard<std::mutex> lock(g_teardown);
  if (Stop(g_request)) GuiDebugPrint(0, "GuiDestroy\n");
  if (Stop(g_receiver)) GuiDebugPrint(0, "IPC Gui Destroy\n");
  GuiAppDestroy();
  FileListDeinit();
  GuiDispLayerDeInit();
  SDLDestroy();
}

void DeInit() {
  GuiDestroy();
  TimerDestroy();
  SystemMessageRemove();
}

int GuiKmsg() { return 0; }
