// Stand-in of the ADAS gating, replaced by [adas]: the preparation and
// clean-up do nothing; the thread reads its private queue and drops every
// message as unknown; the gating step and the debug value only report their
// calls.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "common/log.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_services.h"
#include "roadctl/app_stub.h"

namespace {

// Runs one polling thread on the private ADAS queue and answers the ADAS service calls. g_adas_run
// tells the loop to go on, while g_adas_thread_set tells create and destroy whether a thread
// exists to be joined. That second flag and the handle have no lock, so create and destroy must
// not overlap.
constexpr bb::LogModule kAdasLog{"[ADAS] ", "BB_DEBUG_ADAS"};
constexpr int kAdasPollMs = 30;

std::atomic<int> g_adas_run{0};
pthread_t g_adas_thread;
bool g_adas_thread_set = false;

void* AppAdasThread(void*) {
  kAdasLog.Print(0, "run App Adas Thread\n");
  while (g_adas_run.load()) {
    SYSTEM_MESSAGE message;
    if (SystemMessageReceive(&message, APP_MSG_TYPE_ADAS, 1) > 0) {
      bbMemFree(message.payload);
      kAdasLog.Print(-1, "app adas msg : Unknown msg - %ld\n", static_cast<long>(message.id));
      // Skips the pause, so a backlog drains at full speed; the run flag is still tested between
      // messages.
      continue;
    }
    usleep(kAdasPollMs * 1000);
  }
  kAdasLog.Print(0, "stop App Adas Thread\n");
  return nullptr;
}

}  // namespace

int AppAdasDebugInit() {
  kAdasLog.Reload();
  return 1;
}

int AppAdasCreateMem() { return 1; }
int AppAdasPreInit() { return 1; }
int AppAdasDeInit() { return 1; }

int AppAdasCreateThread() {
  if (g_adas_thread_set) return 1;
  // Must precede the creation: the new thread tests this flag first and would end at once on 0.
  g_adas_run.store(1);
  int r = pthread_create(&g_adas_thread, nullptr, AppAdasThread, nullptr);
  // pthread_create returns its error number, so strerror takes r and not errno.
  if (r != 0) {
    g_adas_run.store(0);
    kAdasLog.Print(-1, "App Adas Interface - create error:%d(%s)\n", r, strerror(r));
    return 0;
  }
  // Set only on success, so a failed creation can be tried again.
  g_adas_thread_set = true;
  kAdasLog.Print(0, "App Adas Interface - create ok : pid - %d, tid - %ld\n", r, static_cast<long>(g_adas_thread));
  return 1;
}

int AppAdasDestroyThread() {
  if (!g_adas_thread_set) return 1;
  g_adas_run.store(0);
  usleep(1000);
  // The loop may be in its 30 ms pause, longer than the 1 ms above, so the join does the real
  // waiting.
  AppJoinThread(g_adas_thread, "App Adas Interface");
  g_adas_thread_set = false;
  kAdasLog.Print(0, "App Adas Destroy\n");
  return 1;
}

// Zero until the ADAS set-up exists.
ADAS_INFO* AppGetAdasInfo() {
  // Static, so the returned pointer stays valid and every caller shares one record.
  static ADAS_INFO info{};
  AppStubCall(0, "AppGetAdasInfo()");
  return &info;
}

int AppSetAdasSpeed(const ADAS_SPEED_STATE* s) {
  if (!s) return AppStubCall(0, "AppSetAdasSpeed(null)");
  return AppStubCall(0, "AppSetAdasSpeed(%d, %d, %d, %d, %d, %d, %d)", s->gpsConnected, s->gpsValid, s->gpsSpeed,
                     s->gsensorConnected, s->gsensorSpeed, s->obdConnected, s->obdSpeed);
}

int AppAdasDebugCheck() { return AppStubCall(0, "AppAdasDebugCheck()"); }

void AppAdasRefresh() { AppStubCall(0, "AppAdasRefresh()"); }

void AppAdasCmdRefresh() { AppStubCall(0, "AppAdasCmdRefresh()"); }

int AppAdasInit(const ADAS_INIT* init) {
  if (!init) return AppStubCall(1, "AppAdasInit(null)");
  return AppStubCall(1, "AppAdasInit(%d, %d, %d)", init->debug, init->cameraWidth, init->cameraHeight);
}
