// The posts to the state machine on the controller's private queue (type
// 100), as the drivers and the controller's own threads send them.
//
// Results: 1 when the message was queued, 0 when it was refused (logged) or
// could not be queued. No caller has to check them.
#pragma once

#include <cstdint>

struct GPS_GPRMC;
struct NETDEVICE_CONFIG;
struct SDCARD_MASSAGE;
struct SPEEDCAM_INFO;

// (100, id, 0, 0); log "APP_MSG_TYPE_UI - %d\n" at level 3.
int AppUiCommand(int32_t id);
// (100, id, p, 0); log "APP_MSG_TYPE_UI param - %d, %d\n" at level 3.
int AppUiParamCommand(int32_t id, int32_t p);
// (100, id, p1, p2); log "APP_MSG_TYPE_UI param - %d, %d, %d\n" at level 3.
int AppUi2ParamCommand(int32_t id, int32_t p1, int32_t p2);
// (100, id, 0, size) with a copy of the record as payload.
int AppUiSDStatusCommand(int32_t id, const SDCARD_MASSAGE& status);
int AppUiGpsRMCCommand(int32_t id, const GPS_GPRMC& fix);
int AppUiSpeedCamCommand(int32_t id, const SPEEDCAM_INFO& camera);
// (100, id, 0, length of name) with the name and its NUL as payload; without
// a name (null) length 0 and no payload.
int AppUiRecDoneCommand(int32_t id, const char* name);
int AppUiFirmUpCommand(int32_t id, const char* name);
// (100, id, 0, 264) with a 265-byte payload that starts with the record;
// without a record (null) 0 and no payload.
int AppUiNetConfigCommand(int32_t id, const NETDEVICE_CONFIG* config);
