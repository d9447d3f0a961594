/*
 * Millisecond tick and sleep on top of clock_gettime and nanosleep.
 */
#include <errno.h>
#include <time.h>

#include "doruvizizi/doruvizizi.h"

uint32_t JNX_GetSystemTick(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void JNX_ThreadSleep(uint32_t ms) {
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ms / 1000u);
  left.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
  // nanosleep writes the unslept time back into left, so a retry after a signal sleeps only the
  // rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
