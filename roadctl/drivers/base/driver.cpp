/*
 * Runs a driver's worker thread and controls it through two shared words, alive and enable.
 * StartWorker sets alive and creates the thread; its loop calls the class's pass while enabled,
 * then waits, and ends when the wait returns 0 or alive is cleared. Exit clears both words and
 * joins the thread, after which Enable and Disable are refused unless flagOnly is set. The loop
 * calls into the derived class, so a derived destructor has to call Destroy while its own members
 * still exist.
 */
#include "drivers/base/driver.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "common/log.h"
#include "drivers/base/driver_trace.h"
#include "libcomponent/libcomponent.h"

namespace {

constexpr size_t kNameBlock = 128;

std::atomic<DriverThreadCreateFn> g_create{nullptr};

int CreateThread(pthread_t* t, void* (*fn)(void*), void* arg) {
  DriverThreadCreateFn create = g_create.load();
  if (create) return create(t, nullptr, fn, arg);
  int rc = pthread_create(t, nullptr, fn, arg);
  // pthread_create returns its error and does not promise to set errno, which StartWorker reads
  // for the log.
  if (rc != 0) errno = rc;
  return rc;
}

// Single words shared between the caller's thread and the worker.
int32_t LoadFlag(const int32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void StoreFlag(int32_t* p, int32_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

}  // namespace

void DriverSetThreadCreateForTest(DriverThreadCreateFn fn) { g_create.store(fn); }

CDriver::CDriver(int driverId, const char* driverName, const char* debugVariable, bool useBaseAlive)
    : aliveFlag(useBaseAlive ? &alive : &ownAlive), useBaseAlive_(useBaseAlive) {
  debugLevel = bb::ReadDebugLevel(debugVariable);
  id = driverId;
  name = static_cast<char*>(bbMemAlloc(kNameBlock));
  if (driverName) strncpy(name, driverName, kNameBlock - 1);
}

CDriver::~CDriver() { bbMemFree(name); }

void CDriver::PrintIdentity() { DrvDebug(0, "%s, ID:%d, Dbg:%d\n", name, id, debugLevel); }

void CDriver::Destroy(int level) {
  DrvDebug(level, "~%s\n", name);
  if (LoadFlag(aliveFlag)) Exit();
}

int CDriver::StartWorker(int periodMs, bool passAlways, PassFn pass, WaitFn wait) {
  period = periodMs;
  passAlways_ = passAlways;
  pass_ = pass;
  wait_ = wait;
  // Set before the thread exists, or the loop could find 0 and end at once. A failed creation
  // leaves it at 1, so Enable still succeeds then.
  StoreFlag(aliveFlag, 1);
  threadError = CreateThread(&thread, &CDriver::ThreadMain, this);
  if (threadError != 0) {
    int err = errno;
    DrvDebug(-1, "thread - create error:%d(%s)\n", err, strerror(err));
    return 0;
  }
  threadStarted_ = true;
  DrvDebug(0, "thread - create ok : pid - %d, tid - %ld\n", threadError, static_cast<long>(thread));
  return 1;
}

void* CDriver::ThreadMain(void* driver) {
  static_cast<CDriver*>(driver)->Thread();
  pthread_exit(nullptr);
  return nullptr;
}

void CDriver::Thread() {
  DrvDebug(0, "start Thread\n");
  while (LoadFlag(aliveFlag)) {
    if (pass_ && (passAlways_ || __atomic_load_n(&enable, __ATOMIC_ACQUIRE))) pass_(this);
    if (!(wait_ ? wait_(this) : Sleep(period))) break;
  }
  DrvDebug(2, "end Thread\n");
}

int CDriver::Sleep(int ms) {
  // Sleeps in 1 ms slices so that Exit does not have to wait out a long period.
  for (int i = 0; i < ms; ++i) {
    if (!LoadFlag(aliveFlag)) return 0;
    usleep(1000);
  }
  return LoadFlag(aliveFlag) ? 1 : 0;
}

int CDriver::Enable() {
  DrvTrace("Enable(%s)", name);
  if (!flagOnly && !LoadFlag(aliveFlag)) {
    DrvDebug(-1, "thread enable error - already destroy\n");
    return 0;
  }
  __atomic_store_n(&enable, 1, __ATOMIC_RELEASE);
  DrvDebug(0, flagOnly ? "enable\n" : "thread enable\n");
  return 1;
}

int CDriver::Disable() {
  DrvTrace("Disable(%s)", name);
  if (!flagOnly && !LoadFlag(aliveFlag)) {
    DrvDebug(-1, "thread disable error - already destroy\n");
    return 0;
  }
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  DrvDebug(0, flagOnly ? "disable\n" : "thread disable\n");
  return 1;
}

int CDriver::Exit() {
  if (!LoadFlag(aliveFlag)) return 1;
  // Clearing alive under the mutex keeps a thread that checks it under the same mutex from missing
  // the broadcast before it waits.
  if (useBaseAlive_) pthread_mutex_lock(&mutex);
  StoreFlag(aliveFlag, 0);
  __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
  if (useBaseAlive_) {
    pthread_cond_broadcast(&cond);
    pthread_mutex_unlock(&mutex);
  }
  usleep(1000);
  // Alive may be 1 without a thread after a failed creation; joining then would use an invalid
  // handle.
  if (threadStarted_) {
    pthread_join(thread, nullptr);
    threadStarted_ = false;
  }
  DrvDebug(2, "thread - destroy\n");
  return 1;
}
