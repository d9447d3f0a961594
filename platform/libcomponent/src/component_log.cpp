/*
 * Limits repeated log lines with a monotonic deadline that competing threads try to move forward.
 */
#include "component_log.h"

#include <time.h>

int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int LogLimiter::Allow() {
  int64_t now = MonotonicMs();
  int64_t next = next_ms_.load(std::memory_order_relaxed);
  // Of several threads arriving together, one wins the exchange and collects the count; the others
  // are held back.
  if (now >= next && next_ms_.compare_exchange_strong(next, now + interval_ms_)) {
    return held_.exchange(0);
  }
  held_.fetch_add(1, std::memory_order_relaxed);
  return -1;
}
