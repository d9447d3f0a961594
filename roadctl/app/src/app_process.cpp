// The threads started at start-up and the shut-down steps.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app_internal.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_seam.h"

namespace {

// AppStart, AppDestroy and DeInit run one at a time: the main thread and the
// signal thread may both shut down.
std::mutex g_teardown;

// Run flag of the IPC thread: 1 from AppStart, 0 from a full AppDestroy. It is atomic because it
// is read without the g_teardown lock.
std::atomic<int> g_ipc_run{0};
pthread_t g_ipc_thread;
// A pthread_t has no portable "no thread" value, so this flag says whether g_ipc_thread may be
// joined. It is changed only under g_teardown.
bool g_ipc_thread_set = false;

constexpr const char kPlayerLines[] = "++++++++++++++++++++++++++++++++++";  // 34, as the text
constexpr const char kSettingLines[] = "+++++++++++++++++++++++++++++++++++++++++++";  // 43

}  // namespace

bool AppIpcThreadShouldRun() { return g_ipc_run.load(std::memory_order_acquire) != 0; }

// Returns 1 only after a real join. The 0 results are logged and let the shut-down go on.
int AppJoinThread(pthread_t thread, const char* name) {
  // A thread that joins itself would wait for its own end.
  if (pthread_equal(thread, pthread_self())) {
    AppDebug(-1, "AppJoinThread: %s is the calling thread; not joined\n", name);
    return 0;
  }
  // A thread held in the signal handler does not return to its start routine, so a join could
  // block the shut-down for good.
  if (AppSignalIsCrashedThread(thread)) {
    AppDebug(-1, "AppJoinThread: %s stopped in the fatal-signal handler; not joined\n", name);
    return 0;
  }
  // pthread_join returns its error number and does not set errno, hence strerror(r).
  int r = pthread_join(thread, nullptr);
  if (r != 0) {
    AppDebug(-1, "AppJoinThread: %s: %s\n", name, strerror(r));
    return 0;
  }
  return 1;
}

void AppStart() {
  std::lock_guard<std::mutex> lock(g_teardown);
  // Raised before the thread is created, so AppIpcThreadShouldRun() is already true when the
  // thread begins.
  g_ipc_run.store(1, std::memory_order_release);
  AppPrivateState& state = AppGetPrivateState();
  state.parkTimeoutActive = 0;
  state.parkTimeoutValue = 0;
  // A repeated AppStart keeps the existing thread; a failed create leaves the flag false, so a
  // later call tries again.
  if (!g_ipc_thread_set) {
    int r = pthread_create(&g_ipc_thread, nullptr, IPCAppInterfaceThread, nullptr);
    if (r == 0) {
      g_ipc_thread_set = true;
      AppDebug(0, "IPC App Interface - create ok : pid - %d, tid - %ld\n", r, static_cast<long>(g_ipc_thread));
    } else {
      AppDebug(-1, "IPC App Interface - create error:%d(%s)\n", r, strerror(r));
    }
  }
  Seam().AppAdasCreateThread();
  AppCpuUsageStart();
}

// With full equal to 1 the prompts, the IPC thread and the ADAS thread are ended too; other values
// do only the common steps after that block.
void AppDestroy(int full) {
  std::lock_guard<std::mutex> lock(g_teardown);
  AppSeam& seam = Seam();
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  if (full == 1) {
    seam.AppPlayStopWait(0);
    if (g_ipc_thread_set) {
      g_ipc_run.store(0, std::memory_order_release);
      usleep(1000);
      AppJoinThread(g_ipc_thread, "IPC App Interface");
      // Dropped whatever the join returned, so a second AppDestroy does not join the same thread
      // twice.
      g_ipc_thread_set = false;
      AppDebug(0, "IPC App Destroy\n");
    }
    seam.AppAdasDestroyThread();
  }
  AppCpuUsageStop();
  if (info->play) {
    AppDebug(0, "%s\n", kPlayerLines);
    AppDebug(0, " Player Run. Kill player process. \n");
    AppDebug(0, "%s\n", kPlayerLines);
    info->play = 0;
    AppKillProgram(kProgRoadPlay);
  }
  if (info->setting) {
    AppDebug(0, "Gui Setting.\n");
    info->setting = 0;
    // A settings update still pending while the settings screen is open is cancelled, not applied
    // half-done.
    if (IsSettingUpdate()) {
      ClearSettingUpdate();
      AppDebug(0, "%s\n", kSettingLines);
      AppDebug(0, " App Setting Crash. Setting Update Cancel. \n");
      AppDebug(0, " (Power off(or reset) on Gui Setting)      \n");
      AppDebug(0, "%s\n", kSettingLines);
    }
  }
  if (AppIsCard1Ready()) CloseSetting(1);
  seam.AppAdasDeInit();
  seam.AppRecordDeinit();
}

void DeInit() {
  // std::mutex is not recursive, so none of the three lock holders may call another.
  std::lock_guard<std::mutex> lock(g_teardown);
  AppSeam& seam = Seam();
  AppPrint("ROADCTL kill ROADPLAY.\n");
  AppKillProgram(kProgRoadPlay);
  AppPrint("ROADCTL kill ROADLINK.\n");
  AppKillProgram(kProgRoadLink);
  seam.DeviceDrvDestroy();
  seam.TimerDestroy();
  seam.SystemMessageRemove();
  // Last: the other programs may use the shared queue until the end.
  seam.IPCMessageRemove();
}
