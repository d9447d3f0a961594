// The "[WIFI] " log of the Wi-Fi process.
//
// A message of level n prints on standard output when n is at most the level
// read from BB_DEBUG_WIFI (decimal, 0 when unset). Levels used: -1 errors,
// 0 events, 3 the configuration read. A line is at most 2,048 bytes; a longer
// one is cut.
#pragma once

#include <cstdarg>

#include "common/log.h"

namespace roadlink {
// The module behind WifiDebug, for code that wants Enabled() or VPrint().
const bb::LogModule& WifiLog();
}  // namespace roadlink

// Reads the level from BB_DEBUG_WIFI (again, when called a second time). Returns 1.
int WifiDebugInit();

void WifiDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
