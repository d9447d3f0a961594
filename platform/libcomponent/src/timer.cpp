// The timer service: periodic timers on one thread, on the monotonic clock.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "component_log.h"
#include "libcomponent/libcomponent.h"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: wall-clock jumps do not move it

// due is an absolute time on the monotonic clock; it and period count only while running is true.
struct TimerSlot {
  bool running = false;
  Clock::duration period{};
  Clock::time_point due{};
};

// lock guards the slots, quit and firing. The callback, the name and the number of slots are set
// before the thread starts and stay fixed, so they are read without it.
struct TimerService {
  std::mutex lock;
  std::condition_variable changed;  // a timer changed, or the service ends
  std::condition_variable idle;     // a callback returned
  std::vector<TimerSlot> slots;
  TimerCallback callback = nullptr;
  char name[32] = "?";
  bool quit = false;
  int firing = -1;  // id whose callback runs now, or -1
  pthread_t thread{};
};

// Guards only the g_service pointer. Callers copy the pointer, let go of this lock and then take
// the service's own, so a service stays valid for a call that overlaps TimerDestroy.
std::mutex g_service_lock;
std::shared_ptr<TimerService> g_service;

std::atomic<TimerTestObserver> g_observer{nullptr};
std::atomic<bool> g_hold{false};

void Observe(const char* call, int id, int period_ms) {
  if (TimerTestObserver observer = g_observer.load()) observer(call, id, period_ms);
}

std::shared_ptr<TimerService> Current() {
  std::lock_guard<std::mutex> lock(g_service_lock);
  return g_service;
}

bool OnTimerThread(const TimerService& s) { return pthread_equal(pthread_self(), s.thread) != 0; }

// Waits until no callback of id (or of any id, for -1) runs, unless the caller
// is that callback itself.
void WaitIdle(TimerService& s, std::unique_lock<std::mutex>& lock, int id) {
  // firing is reset only after the callback returns, so a callback waiting for itself would never
  // wake.
  if (OnTimerThread(s)) return;
  // With timer 5 firing, a wait for id 2 ends at once, while one for 5 or -1 sleeps. The lock is
  // released meanwhile, so callers must expect changed state afterwards.
  s.idle.wait(lock, [&] { return s.firing < 0 || (id >= 0 && s.firing != id); });
}

// The earliest running timer (lowest id on a tie), or -1.
int NextDue(const TimerService& s) {
  int next = -1;
  for (int id = 0; id < static_cast<int>(s.slots.size()); ++id) {
    const TimerSlot& t = s.slots[id];
    // The strict comparison keeps the lower id when two timers are due at the same moment.
    if (t.running && (next < 0 || t.due < s.slots[next].due)) next = id;
  }
  return next;
}

void RunService(TimerService& s) {
  std::unique_lock<std::mutex> lock(s.lock);
  while (!s.quit) {
    // While held, the thread acts as if no timer ran and sleeps until it is notified.
    int id = g_hold.load() ? -1 : NextDue(s);
    if (id < 0) {
      s.changed.wait(lock);
      continue;
    }
    Clock::time_point now = Clock::now();
    TimerSlot& t = s.slots[id];
    if (t.due > now) {
      // Ends at the due time or on a change. Either way the choice starts over, since this timer
      // may have been stopped or an earlier one started.
      s.changed.wait_until(lock, t.due);
      continue;
    }
    // Fires once however late it is; the next expiry keeps the phase.
    t.due += t.period;
    // Skips the missed expiries. With period 100, due 1000 and now 1350, the line above gives
    // 1100, and this adds 100 * (250 / 100 + 1) = 300, so the next is 1400, still on the original
    // grid.
    if (t.due <= now) t.due += t.period * ((now - t.due) / t.period + 1);
    // Set before unlocking, so a KillTimer that gets the lock during the callback knows it has to
    // wait.
    s.firing = id;
    lock.unlock();
    // Called without the lock, because a callback may itself start or stop timers, and those calls
    // take it.
    s.callback(id);
    lock.lock();
    s.firing = -1;
    s.idle.notify_all();
  }
}

// Owns the heap-allocated pointer passed as arg. The local copy keeps the service alive until
// RunService returns, even after TimerDestroy has dropped the global one.
void* ServiceThread(void* arg) {
  auto* held = static_cast<std::shared_ptr<TimerService>*>(arg);
  std::shared_ptr<TimerService> service = *held;
  delete held;
  RunService(*service);
  return nullptr;
}

// The service and the slot of id, or null (logged).
std::shared_ptr<TimerService> ServiceFor(const char* caller, int id) {
  std::shared_ptr<TimerService> s = Current();
  if (!s) {
    kComponentLog.Print(-1, "%s(%d): timer service not initialised\n", caller, id);
    return nullptr;
  }
  if (id < 0 || id >= static_cast<int>(s->slots.size())) {
    kComponentLog.Print(-1, "%s(%d): %s has timers 0 to %zu only\n", caller, id, s->name, s->slots.size() - 1);
    return nullptr;
  }
  return s;
}

}  // namespace

int TimerInit(const char* name, int count, TimerCallback callback) {
  const char* label = name ? name : "?";
  if (count <= 0 || !callback) {
    kComponentLog.Print(-1, "TimerInit(%s): needs a count above 0 and a callback (count %d)\n", label, count);
    return 0;
  }
  // Held to the end, so that two simultaneous calls cannot both find no service and start two
  // threads.
  std::lock_guard<std::mutex> guard(g_service_lock);
  if (g_service) {
    kComponentLog.Print(-1, "TimerInit(%s): timer service %s already runs\n", label, g_service->name);
    return 0;
  }
  auto service = std::make_shared<TimerService>();
  service->slots.resize(static_cast<size_t>(count));
  service->callback = callback;
  snprintf(service->name, sizeof(service->name), "%s", label);
  // The thread gets its own reference through this heap copy and deletes it. If no thread starts,
  // the error branch deletes it; a failed allocation takes the same branch as ENOMEM.
  auto* held = new (std::nothrow) std::shared_ptr<TimerService>(service);
  int error = held ? pthread_create(&service->thread, nullptr, ServiceThread, held) : ENOMEM;
  if (error != 0) {
    delete held;
    kComponentLog.Print(-1, "TimerInit(%s): cannot start the timer thread: %s\n", label, strerror(error));
    return 0;
  }
  // Linux allows 15 characters and a terminator for a thread name, and pthread_setname_np rejects
  // longer ones. After "timer-", 9 characters of the label fit and the rest is cut off.
  char thread_name[16];
  snprintf(thread_name, sizeof(thread_name), "timer-%s", label);
  pthread_setname_np(service->thread, thread_name);
  g_service = service;
  return 1;
}

namespace {

int Start(int id, int period_ms) {
  std::shared_ptr<TimerService> s = ServiceFor("StartTimer", id);
  if (!s) return 0;
  if (period_ms <= 0) {
    kComponentLog.Print(-1, "StartTimer(%d): %s: period %d ms refused\n", id, s->name, period_ms);
    return 0;
  }
  {
    std::unique_lock<std::mutex> lock(s->lock);
    // Lets a callback of this id that is already running finish before the timer is set anew.
    WaitIdle(*s, lock, id);
    // The wait may have released the lock, so TimerDestroy can have run in between.
    if (s->quit) return 0;
    TimerSlot& t = s->slots[id];
    t.running = true;
    t.period = std::chrono::milliseconds(period_ms);
    // Counted from now, so restarting a running timer pushes its next expiry a full period away.
    t.due = Clock::now() + t.period;
  }
  // The thread may be sleeping towards a later due time and must choose again.
  s->changed.notify_all();
  return 1;
}

}  // namespace

int StartTimer(int id, int period_ms) {
  int r = Start(id, period_ms);
  // Reported after the locks are released, and for refused starts too.
  Observe("StartTimer", id, period_ms);
  return r;
}

int KillTimer(int id) {
  std::shared_ptr<TimerService> s = ServiceFor("KillTimer", id);
  if (s) {
    std::unique_lock<std::mutex> lock(s->lock);
    // Cleared before the wait, which releases the lock; otherwise the thread could fire the timer
    // again in that gap. No notify is needed: the thread wakes at the old due time at the latest
    // and finds the timer stopped.
    s->slots[id].running = false;
    WaitIdle(*s, lock, id);
  }
  Observe("KillTimer", id, 0);
  return s ? 1 : 0;
}

int KillAllTimer(void) {
  std::shared_ptr<TimerService> s = Current();
  if (s) {
    std::unique_lock<std::mutex> lock(s->lock);
    for (TimerSlot& t : s->slots) t.running = false;
    WaitIdle(*s, lock, -1);
  }
  Observe("KillAllTimer", -1, 0);
  return s ? 1 : 0;
}

int IsTimerStart(int id) {
  std::shared_ptr<TimerService> s = Current();
  if (!s || id < 0 || id >= static_cast<int>(s->slots.size())) return 0;
  std::lock_guard<std::mutex> lock(s->lock);
  return s->slots[id].running ? 1 : 0;
}

int TimerDestroy(void) {
  std::shared_ptr<TimerService> s;
  {
    std::lock_guard<std::mutex> guard(g_service_lock);
    // Taking the pointer out under the lock means that only one of several callers gets the
    // service and ends its thread; the others return 0.
    s.swap(g_service);
  }
  if (!s) return 0;
  {
    std::lock_guard<std::mutex> lock(s->lock);
    s->quit = true;
    for (TimerSlot& t : s->slots) t.running = false;
  }
  s->changed.notify_all();
  // From a callback the thread cannot wait for itself: it ends once the
  // callback returns, holding its own reference to the service.
  if (OnTimerThread(*s))
    pthread_detach(s->thread);
  else
    pthread_join(s->thread, nullptr);
  return 1;
}

void TimerTestSetObserver(TimerTestObserver observer) { g_observer.store(observer); }

void TimerTestHold(int hold) {
  g_hold.store(hold != 0);
  if (std::shared_ptr<TimerService> s = Current()) {
    // Under the lock, so the thread cannot miss the change between its check and its wait.
    { std::lock_guard<std::mutex> lock(s->lock); }
    s->changed.notify_all();
  }
}

// Runs the callback at once on the calling thread, without the lock and without moving the due
// time. A stopped or unknown timer gives 0 and no call.
int TimerTestFire(int id) {
  std::shared_ptr<TimerService> s = Current();
  if (!s || id < 0 || id >= static_cast<int>(s->slots.size())) return 0;
  {
    std::lock_guard<std::mutex> lock(s->lock);
    if (!s->slots[id].running) return 0;
  }
  s->callback(id);
  return 1;
}

// The period in milliseconds, or 0 when the timer is stopped, unknown or there is no service.
int TimerTestPeriod(int id) {
  std::shared_ptr<TimerService> s = Current();
  if (!s || id < 0 || id >= static_cast<int>(s->slots.size())) return 0;
  std::lock_guard<std::mutex> lock(s->lock);
  const TimerSlot& t = s->slots[id];
  return t.running ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t.period).count()) : 0;
}
