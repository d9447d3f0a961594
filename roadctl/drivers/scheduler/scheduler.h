// CScheduler: one timed item that posts an app message when it expires
// (never created in this configuration).
#pragma once

#include "drivers/base/driver.h"

#include <pthread.h>
#include <stdint.h>

struct SCHEDULER_ITEM {
  int64_t interval;  // period, ms
  int64_t target;    // next expiry, ms of the monotonic clock (0: no item)
  uint8_t active;    // 1 while the item runs
  uint8_t repeat;    // 1: re-armed after expiry
  uint8_t expired;   // 1 once a one-shot item has fired
  uint8_t always;    // 1: fires while the driver is disabled too
  int32_t eventId;   // app message posted on expiry; 0 posts nothing
};
static_assert(sizeof(SCHEDULER_ITEM) == 24, "SCHEDULER_ITEM is 24 bytes");

class CScheduler : public CDriver {
 public:
  CScheduler(int id, const char* name);
  ~CScheduler() override;
  int Init() override;
  // One pass of the thread: the item checked against the monotonic clock.
  void Pass();

  // Every operation takes an item id; any but 0 is refused with 0.
  int SetScheduler(int itemId, SCHEDULER_ITEM item);
  int GetScheduler(int itemId, SCHEDULER_ITEM* out);
  int GetSchedulerExpire(int itemId);
  int ClearScheduler(int itemId);
  // ms by which now lies past a set target that has passed; 0 otherwise.
  int64_t GetSchedulerRemainTime(int itemId);
  int StopScheduler(int itemId);

  // The post of an expired item (AppUiCommand); null restores it.
  using PostFn = int (*)(int32_t id);
  static void SetPostForTest(PostFn fn);
  // 1 while another thread holds the item lock.
  int ItemLockedForTest();

 private:
  void LogItem(const char* what, int itemId);

  SCHEDULER_ITEM* item = nullptr;
  pthread_mutex_t itemLock;
};
