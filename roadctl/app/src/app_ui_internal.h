// Shared inside the state machine's frame.
#pragma once

#include "roadctl/app_ui.h"

// The handler of 223: one timer expiry, by the timer table.
AppUiAction AppUiTimer(const SYSTEM_MESSAGE& message, POWER_OFF* result);

// True for a timer whose expiry is left to a handler of another part.
bool AppTimerIsHookRow(int32_t id);
