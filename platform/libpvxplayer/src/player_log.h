// The player library's log lines.
#pragma once

#include "common/log.h"

namespace pvxplayer {

inline constexpr bb::LogModule kPlayerLog{"[PVXPLAYER] ", "BB_DEBUG_PVXPLAYER"};

// Sends libav's own messages to the player's log (errors at level 2, the
// rest at 4), once per process.
void RouteAvLog();

}  // namespace pvxplayer
