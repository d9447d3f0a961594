// The board's wall clock.
//
// On the board it is the system clock. Under a board root it is the host's
// clock plus an offset kept in <root>/sim/clock, so that setting the board's
// time (RTC, GPS time sync) never touches the host clock. The file holds one
// line: the offset in nanoseconds as a signed decimal integer ("-1500000000\n"
// puts the board 1.5 s behind the host). A missing file means offset 0.
// The monotonic clock is always the host's.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>

// The board path of the offset file (under the root).
extern const char kBoardClockFile[];

// Offset file of a root given as a host folder (for the simulator).
std::string BoardClockFileOf(const std::string& host_root);

// Reads the offset of the root host_root. 1: read; 0: no file (offset 0);
// -1: the file holds no offset (logged; offset 0).
int BoardClockReadOffsetAt(const std::string& host_root, int64_t* offset_ns);
// Replaces the offset file of host_root atomically. 1, or -1 (logged).
int BoardClockWriteOffsetAt(const std::string& host_root, int64_t offset_ns);

// The current board root's offset (0 without a root). Same results as above.
int BoardClockReadOffset(int64_t* offset_ns);

// The board's wall clock: CLOCK_REALTIME, plus the offset under a root. 1.
int BoardClockGetTime(struct timespec* ts);

// Sets the board's wall clock. Under a root: rewrites the offset (never the
// host clock). On the board: clock_settime. On a development machine without
// a root: refused (logged, errno EPERM). 1, or -1.
int BoardClockSetTime(const struct timespec& ts);
