// Tests: the calls of the power, park and status services as "Name(args)"
// ("AppInfoUpdate()"), before they act. Off (null) in the program.
#pragma once

#include <cstdarg>

using AppServiceTraceFn = void (*)(const char* call);
void AppServiceSetTrace(AppServiceTraceFn trace);
void AppServiceTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One call as "Name(args)" from format to trace (nothing when trace is null);
// the prompt wrappers' trace uses it too.
void AppTraceCall(AppServiceTraceFn trace, const char* format, va_list ap);
