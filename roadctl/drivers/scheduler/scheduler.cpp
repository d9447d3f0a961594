// CScheduler: the item under its lock, checked once a second by the thread.
#include "drivers/scheduler/scheduler.h"

#include <string.h>

#include <atomic>

#include "drivers/base/event_banner.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/posts/app_posts.h"

namespace {

// Runs a single timed item: callers fill it through the id-checked methods, and the driver thread
// calls Pass about once a second to compare its target with the monotonic clock. Both sides meet
// only in the item, under itemLock. An expiry re-arms or retires the item and posts its event
// while the lock is still held. A post function must therefore not call back into a method that
// takes the lock.
constexpr int kPeriodMs = 1000;
std::atomic<CScheduler::PostFn> g_post{nullptr};

int Post(int32_t id) {
  CScheduler::PostFn fn = g_post.load();
  return fn ? fn(id) : AppUiCommand(id);
}

}  // namespace

void CScheduler::SetPostForTest(PostFn fn) { g_post.store(fn); }

// Init comes last because the thread may enter Pass at once and needs the item and the mutex
// ready.
CScheduler::CScheduler(int id, const char* name) : CDriver(id, name, "BB_DEBUG_SCHEDULER") {
  PrintIdentity();
  item = static_cast<SCHEDULER_ITEM*>(bbMemAlloc(sizeof(SCHEDULER_ITEM)));
  if (item) memset(item, 0, sizeof(SCHEDULER_ITEM));
  pthread_mutex_init(&itemLock, nullptr);
  Init();
}

CScheduler::~CScheduler() {
  // Destroy has to precede the free and the mutex destruction, since Pass uses both.
  Destroy();
  bbMemFree(item);
  item = nullptr;
  pthread_mutex_destroy(&itemLock);
}

int CScheduler::Init() {
  DrvDebug(0, "start Thread(%llu)\n", static_cast<unsigned long long>(Clock_GetSystemElapseMSEC()));
  // The loop passes while disabled too: an `always` item fires then.
  return StartThread<CScheduler>(kPeriodMs, true);
}

void CScheduler::Pass() {
  if (!item) return;
  pthread_mutex_lock(&itemLock);
  if (item->active && (IsEnable() || item->always)) {
    int64_t now = Clock_GetSystemElapseMSEC();
    DrvDebug(3, "%d th schedule - cur:0x%x, target:0x%x\n", 0, static_cast<unsigned>(now),
             static_cast<unsigned>(item->target));
    if (item->target != 0 && now >= item->target) {
      // Counted from the old target, not from now, so late passes add no drift: 52000 with
      // interval 2000 becomes 54000 even if seen at 52900.
      item->target += item->interval;
      if (!item->repeat) {
        item->active = 0;
        item->expired = 1;
      }
      DrvEventBanner(this, "[EVENT] ID - %d, Event ID - %d", 0, item->eventId);
      if (item->eventId != 0) Post(item->eventId);
    }
  }
  pthread_mutex_unlock(&itemLock);
}

// Reads the item's fields directly: call it with itemLock held and item not null.
void CScheduler::LogItem(const char* what, int itemId) {
  DrvDebug(0, "%s. ID:%d, Current:%ld, Interval:%ld, Start:%d, Repeat:%d, Expire:%d, Event ID:%d\n", what, itemId,
           static_cast<long>(Clock_GetSystemElapseMSEC()), static_cast<long>(item->interval), item->active,
           item->repeat, item->expired, item->eventId);
}

int CScheduler::SetScheduler(int itemId, SCHEDULER_ITEM value) {
  if (itemId != 0 || !item) {
    DrvDebug(-1, "SetScheduler - ID error:%d\n", itemId);
    return 0;
  }
  pthread_mutex_lock(&itemLock);
  *item = value;
  // The caller's target is overwritten, but active and expired are taken as passed, so an item
  // with active 0 never fires.
  item->target = Clock_GetSystemElapseMSEC() + value.interval;
  LogItem("Add", itemId);
  pthread_mutex_unlock(&itemLock);
  return 1;
}

int CScheduler::GetScheduler(int itemId, SCHEDULER_ITEM* out) {
  if (itemId != 0 || !item) {
    DrvDebug(-1, "GetScheduler - ID error:%d\n", itemId);
    return 0;
  }
  pthread_mutex_lock(&itemLock);
  // A null out still logs the item and returns 1.
  if (out) *out = *item;
  LogItem("Get", itemId);
  pthread_mutex_unlock(&itemLock);
  return 1;
}

int CScheduler::GetSchedulerExpire(int itemId) {
  if (itemId != 0 || !item) {
    DrvDebug(-1, "GetSchedulerExpire - ID error : %d\n", itemId);
    return 0;
  }
  pthread_mutex_lock(&itemLock);
  int expired = item->expired;
  pthread_mutex_unlock(&itemLock);
  return expired;
}

int CScheduler::ClearScheduler(int itemId) {
  if (itemId != 0 || !item) {
    DrvDebug(-1, "ClearScheduler - ID error:%d\n", itemId);
    return 0;
  }
  pthread_mutex_lock(&itemLock);
  memset(item, 0, sizeof(SCHEDULER_ITEM));
  LogItem("Clear", itemId);
  pthread_mutex_unlock(&itemLock);
  return 1;
}

int64_t CScheduler::GetSchedulerRemainTime(int itemId) {
  if (itemId != 0 || !item) {
    DrvDebug(-1, "GetSchedulerRemainTime - ID error:%d\n", itemId);
    return 0;
  }
  pthread_mutex_lock(&itemLock);
  int64_t now = Clock_GetSystemElapseMSEC();
  // With target 53000, a clock of 53250 gives 250 and one of 52000 gives 0.
  int64_t past = item->target != 0 && now >= item->target ? now - item->target : 0;
  pthread_mutex_unlock(&itemLock);
  return past;
}

int CScheduler::StopScheduler(int itemId) {
  if (itemId != 0 || !item) {
    DrvDebug(-1, "StopScheduler - ID error:%d\n", itemId);
    return 0;
  }
  pthread_mutex_lock(&itemLock);
  // The target stays, so only the firing ends.
  item->active = 0;
  pthread_mutex_unlock(&itemLock);
  return 1;
}

int CScheduler::ItemLockedForTest() {
  // The trylock fails even for the thread that holds the lock, so a post function can call this
  // from inside Pass.
  if (pthread_mutex_trylock(&itemLock) != 0) return 1;
  pthread_mutex_unlock(&itemLock);
  return 0;
}
