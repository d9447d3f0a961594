// Posts of the controller to its own state machine (private queue type 100).
#pragma once

#include <cstdint>

// (100, id, 0, 0); log "APP_MSG_TYPE_UI - %d\n" at level 3. The post's result.
int AppUiCommand(int32_t id);
// (100, id, p, 0); log "APP_MSG_TYPE_UI param - %d, %d\n" at level 3.
int AppUiParamCommand(int32_t id, int32_t p);
// (100, id, p1, p2); log "APP_MSG_TYPE_UI param - %d, %d, %d\n" at level 3.
int AppUi2ParamCommand(int32_t id, int32_t p1, int32_t p2);
