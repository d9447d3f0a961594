// A pause of a driver that its tests can replace (to count the pauses or to
// step a test clock): the real pause sleeps.
#pragma once

#include <unistd.h>

#include <atomic>

class DriverPause {
 public:
  using Fn = void (*)(int ms);
  // Null restores the real pause.
  void Set(Fn fn) { fn_.store(fn); }
  void operator()(int ms) const {
    Fn fn = fn_.load();
    if (fn) {
      fn(ms);
      return;
    }
    usleep(static_cast<useconds_t>(ms) * 1000);
  }

 private:
  std::atomic<Fn> fn_{nullptr};
};
