// Clock calls of the utility library.
//
// Wall-clock readings are the board's clock (board/board_clock.h: under a
// board root the host clock plus the board's offset); the elapse calls use the
// monotonic clock, which no clock setting moves. The board's clock holds local
// time, and board programs run with TZ=UTC0, so the local time is the clock's
// own reading.
#pragma once

#include <stdint.h>
#include <sys/time.h>
#include <time.h>

// Seconds of the board's wall clock.
time_t Clock_GetSystemTime();

// The board's wall clock as local time (localtime_r). 1, or -1 without output.
int Clock_GetSystemTimeTM(struct tm* out);

// Seconds and milliseconds of the monotonic clock (since boot).
int64_t Clock_GetSystemElapseSEC();
int64_t Clock_GetSystemElapseMSEC();

// The board's wall clock with microseconds. 1, or -1 without output.
int Clock_GetTimeVal(struct timeval* out);

// out = to - from, with the microseconds normalised to 0..999999 (a negative
// difference has negative seconds: -1.5 s is {-2, 500000}). The inputs need
// not be normalised. 1, or -1 when a pointer is missing.
int Clock_GetElapseTimeVal(const struct timeval* from, const struct timeval* to, struct timeval* out);
