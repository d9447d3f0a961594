// The tests' view of the power, park and status services' calls.
#include "roadctl/app_service_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
// Both hooks are atomic, so a test can set or clear them while another thread is tracing. Null,
// the initial value, means that no hook is called.
std::atomic<AppServiceTraceFn> g_trace{nullptr};
std::atomic<AppServiceResultFn> g_result{nullptr};
}  // namespace

void AppServiceSetTrace(AppServiceTraceFn trace) { g_trace.store(trace); }

void AppTraceCall(AppServiceTraceFn trace, const char* format, va_list ap) {
  if (!trace) return;
  // A longer text is cut to 95 characters and the terminator.
  char call[96];
  vsnprintf(call, sizeof(call), format, ap);
  trace(call);
}

void AppServiceTrace(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  AppTraceCall(g_trace.load(), format, ap);
  va_end(ap);
}

void AppServiceSetResult(AppServiceResultFn fn) { g_result.store(fn); }

int AppServiceResult(int result, const char* format, ...) {
  // Loaded once into a local, so a hook cleared after the test below can't turn into a call
  // through null. Without a hook the result passes through and no text is formatted.
  AppServiceResultFn fn = g_result.load();
  if (!fn) return result;
  char call[96];
  va_list ap;
  va_start(ap, format);
  vsnprintf(call, sizeof(call), format, ap);
  va_end(ap);
  return fn(call, result);
}
