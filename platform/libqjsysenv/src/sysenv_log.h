/*
 * Gives the settings code one shared log module for its messages.
 */
#pragma once

#include "common/log.h"

inline constexpr bb::LogModule kSysenvLog{"[SYSENV] ", "BB_DEBUG_SYSENV"};
