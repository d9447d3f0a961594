/*
 * Gives the board sources one shared log module and prefix.
 */
#pragma once

#include "common/log.h"

inline constexpr bb::LogModule kBoardLog{"[BOARD] ", "BB_DEBUG_BOARD"};
