// The manager's wait for a driver's first readiness, and its pause, which
// tests replace to step the test clock.
#pragma once

#include <functional>

// Polls ready every 100 ms until it is non-zero (1) or 10000 ms of wall clock
// have passed since the start (0); a clock set back only prolongs the wait.
// Prints "[<tag>] Wait Ready ...", "[<tag>] Wait Ready...time out." and,
// unless completeLine is false, "[<tag>] Wait Ready Complete(%d).\n".
int DeviceDrvWaitReady(const char* tag, const std::function<int()>& ready, bool completeLine = true);

using DeviceDrvPauseFn = void (*)(int ms);
// Null restores the real pause.
void DeviceDrvSetPauseForTest(DeviceDrvPauseFn fn);
void DeviceDrvPause(int ms);

struct DeviceDrvLinks;
// The links the drivers see without DeviceDrvInit (tests of single drivers).
void DeviceDrvSetLinksForTest(const DeviceDrvLinks& links);

// Deletes every driver (the power-hold driver too) and clears the entries and
// the named references: the end of a test or of drvprobe.
void DeviceDrvDeleteAll();
