/*
 * Defines the one log module that the server's sources share.
 */
#pragma once

#include "common/log.h"

inline constexpr bb::LogModule kHttpLog{"[HTTP] ", "BB_DEBUG_HTTP"};
