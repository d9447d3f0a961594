// A test clock for the Clock_* calls: while it is on, the wall clock and the
// monotonic clock read the values set here and move only when a test moves
// them, so code that waits seconds can be stepped.
#pragma once

#include <stdint.h>

// Switches the test clock on at these readings (ms).
void Clock_TestStart(int64_t wall_ms, int64_t mono_ms);
// Back to the real clocks.
void Clock_TestStop();
// Both clocks forward by ms.
void Clock_TestAdvanceMs(int64_t ms);
// The wall clock alone by ms (negative: set back); the monotonic clock stays.
void Clock_TestStepWallMs(int64_t ms);
// 1 while the test clock is on.
int Clock_TestIsOn();
