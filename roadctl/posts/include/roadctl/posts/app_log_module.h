// The controller's log module ("[APP] ", level from BB_DEBUG_APP): the
// controller's AppDebug and the posts write through this one module, so one
// level set or reload holds for both.
#pragma once

#include "common/log.h"

const bb::LogModule& AppLogModule();
