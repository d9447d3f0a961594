// Shared inside the process frame.
#pragma once

#include <signal.h>

// The fatal signals, in the order their handler is installed (SIGKILL cannot
// be caught; it is asked for all the same).
inline constexpr int kAppFatalSignals[] = {SIGKILL, SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// A line of 40 "-", as the boxes of the usage, the end banner and the signal handler use.
inline constexpr const char kAppDashLine[] = "----------------------------------------";

// printf to standard output, flushed at once, so that its lines keep their
// place among the log lines (which are written directly).
void AppPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The fatal-signal handler (the default of AppSeam::CatchSignal/IgnoreSignal).
int AppSignalCatch(int signal);
int AppSignalIgnore(int signal);
// True for the thread that is stuck in the fatal-signal handler.
bool AppSignalIsCrashedThread(pthread_t thread);

// The CPU-usage thread.
void AppCpuUsageStart();
void AppCpuUsageStop();
