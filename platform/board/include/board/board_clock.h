// The board's wall clock.
//
// On the board it is the system clock. Under a board root it is the host's
// clock plus an offset that the board root keeps in <root>/sim/clock, so that
// setting the board's time (real-time clock, GPS time) never touches the
// host's clock. The file holds one line: the offset in nanoseconds as a signed
// decimal number ("-3600000000000\n"); a missing file means no offset. Both
// the board layer and the simulator replace it atomically (temporary file,
// then rename), so a reader never sees half a value. The monotonic clock is
// always the host's.
#pragma once

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

#include <string>

// Host path of the offset file ("" on the board).
std::string BoardClockFile();

// The board clock's offset from the host clock in nanoseconds: 0 on the board,
// without a root, when the file is missing, or when it does not hold a number
// (logged once per process).
int64_t BoardClockOffsetNs();

// The board's wall clock (CLOCK_REALTIME plus the offset). 1, or -1.
int BoardClockNow(struct timespec* ts);

// Sets the board's wall clock; caller names the calling function in logs.
// On the board: settimeofday. Under a board root: rewrites the offset so that
// the board clock reads *tv now. A development machine without a board root
// refuses (BoardGuardSetClock: logged, errno EPERM). A time with microseconds
// outside 0..999999 is refused (EINVAL). 1, or 0 when refused, -1 on failure.
int BoardSetClock(const char* caller, const struct timeval* tv);

// The offset file of a board root as the simulator reads it: the offset in
// nanoseconds, 0 when the file is missing or holds no number.
int64_t BoardClockReadOffset(const std::string& root);

// Writes the offset file of a board root (the simulator's side of the same
// file): 1, or -1 (logged).
int BoardClockWriteOffset(const std::string& root, int64_t offset_ns);
