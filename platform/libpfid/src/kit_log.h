// The kit's log module: "[PFID] " lines at the level of BB_DEBUG_PFID.
#pragma once

#include "common/log.h"

namespace pfid {
inline constexpr bb::LogModule kLog("[PFID] ", "BB_DEBUG_PFID");
}  // namespace pfid
