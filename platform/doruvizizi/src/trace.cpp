#include <stdlib.h>

#include <cstring>
#include <mutex>

#include "doruvizizi/doruvizizi.h"

namespace {

constexpr size_t kFilterMax = 255;

struct TraceState {
  std::mutex lock;
  bool started = false;
  int flags = 0;
  int color = 0;
  char filter[kFilterMax + 1] = "";
};

TraceState& State() {
  static TraceState* state = new TraceState;  // kept for threads still tracing at exit
  return *state;
}

}  // namespace

int JNX_TraceInit(int flags) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.started = true;
  s.flags = flags;
  s.color = 0;
  s.filter[0] = '\0';
  return 1;
}

int JNX_TraceSet(const char* filter) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started) return 0;
  size_t n = filter ? strnlen(filter, kFilterMax) : 0;
  if (n > 0) memcpy(s.filter, filter, n);
  s.filter[n] = '\0';
  return 1;
}

int JNX_TraceColor(int on) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started) return 0;
  s.color = on ? 1 : 0;
  return 1;
}

int JNX_TraceDeinit(void) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started) return 0;
  s.started = false;
  s.color = 0;
  s.filter[0] = '\0';
  return 1;
}

const char* JNX_GetEnv(const char* name) { return name && *name ? getenv(name) : nullptr; }

int JNX_TraceIsStarted(void) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.started ? 1 : 0;
}

int JNX_TraceGetFilter(char* out, int size) {
  if (!out || size <= 0) return 0;
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  size_t n = strnlen(s.filter, static_cast<size_t>(size) - 1);
  memcpy(out, s.filter, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

int JNX_TraceGetColor(void) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.color;
}
