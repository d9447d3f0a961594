// Tests: the calls of the power, park, status and settings services as
// "Name(args)" ("AppInfoUpdate()"), before they act, and a result a test
// scripted for one of them. Off (null) in the program.
#pragma once

#include <cstdarg>

using AppServiceTraceFn = void (*)(const char* call);
void AppServiceSetTrace(AppServiceTraceFn trace);
void AppServiceTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One call as "Name(args)" from format to trace (nothing when trace is null);
// the prompt wrappers' trace uses it too.
void AppTraceCall(AppServiceTraceFn trace, const char* format, va_list ap);

// The result of a service's call ("AppNewSettingApply(1)"): what the test
// scripted for it, else result. Nothing is traced.
using AppServiceResultFn = int (*)(const char* call, int result);
void AppServiceSetResult(AppServiceResultFn fn);
int AppServiceResult(int result, const char* format, ...) __attribute__((format(printf, 2, 3)));
