// Log lines of the process-services library.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/log.h"

inline constexpr bb::LogModule kComponentLog{"[COMPONENT] ", "BB_DEBUG_COMPONENT"};

// Lets through one line per interval and counts the ones held back, so that a
// failure that repeats on every call (a full queue, a missing device file)
// cannot flood the log. Lock-free: usable from any thread and signal handler.
class LogLimiter {
 public:
  explicit constexpr LogLimiter(int interval_ms = 5000) : interval_ms_(interval_ms) {}

  // -1 when this line is to be held back; otherwise the number held back since
  // the last line that went through.
  int Allow();

 private:
  int interval_ms_;
  std::atomic<int64_t> next_ms_{0};
  std::atomic<int> held_{0};
};

// Milliseconds of the monotonic clock.
int64_t MonotonicMs();
