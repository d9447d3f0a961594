/*
 * Turns a stubbed call into text, logs it and lets a listener choose the result; without a
 * listener the caller's neutral value comes back. The listener can be changed from another thread,
 * because it is published with release and read with acquire.
 */
#include "roadctl/app_stub.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "roadctl/app.h"

namespace {

std::atomic<AppStubListener> g_listener{nullptr};

}  // namespace

int AppStubCall(int neutral, const char* format, ...) {
  char call[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(call, sizeof(call), format, ap);
  va_end(ap);
  AppDebug(3, "stub %s\n", call);
  AppStubListener listener = g_listener.load(std::memory_order_acquire);
  return listener ? listener(call, neutral) : neutral;
}

void AppStubSetListener(AppStubListener listener) { g_listener.store(listener, std::memory_order_release); }
