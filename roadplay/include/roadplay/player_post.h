// Requests of the playback process to its own queue (3000): the wrapper's
// event callback, the timer callback and the process's own wake-up use them.
#pragma once

#include <cstdint>

// The bare request {3000, id, size 0}.
void PlayerVRCommand(int32_t id);
// A request with one 32-bit value {3000, id, size 4, value}.
void PlayerVRParamCommand(int32_t id, int32_t value);
