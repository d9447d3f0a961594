/*
 * Defines the log module that the simulator's messages go through.
 */
#pragma once

#include "common/log.h"

inline constexpr bb::LogModule kSimLog{"[SIM] ", "BB_DEBUG_SIM"};
