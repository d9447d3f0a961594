// The ADAS gating as the rest of the controller calls it: the speed state
// handed to the gating step, and the ids of the ADAS thread's queue.
#pragma once

#include <cstdint>

// The speed sources, as the caller sees them (28 bytes, i32 each).
struct ADAS_SPEED_STATE {
  int32_t gpsConnected;
  int32_t gpsValid;
  int32_t gpsSpeed;  // km/h
  int32_t gsensorConnected;
  int32_t gsensorSpeed;
  int32_t obdConnected;
  int32_t obdSpeed;
};
static_assert(sizeof(ADAS_SPEED_STATE) == 28, "ADAS_SPEED_STATE is seven words");

// Ids of the ADAS thread's private queue (type 1000).
enum : int32_t {
  APP_ADAS_MSG_ID_RESULT = 1001,        // the recorder's ADAS result, (p1, p2)
  APP_ADAS_MSG_ID_DECODER_UPDATE = 1002,  // the decoder's speed state was given
  APP_ADAS_MSG_ID_DECODER_START = 1003,
  APP_ADAS_MSG_ID_DECODER_STOP = 1004,
};

// The gating step: arms or ends lane departure and stop-and-go by the speed.
int AppSetAdasSpeed(const ADAS_SPEED_STATE* state);
