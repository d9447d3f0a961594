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

// The ADAS state record (104 bytes, i32 each): the display and detector
// sizes, the lane lines scaled to the display, the switches, debug levels,
// angles, speeds and the detector's box set-up. The record-information block
// takes its lane set-up from it.
struct ADAS_INFO {
  int32_t reserved0;
  int32_t reserved1;
  int32_t displayWidth;
  int32_t displayHeight;
  int32_t frameWidth;   // detector frame
  int32_t frameHeight;
  int32_t horizonY;     // scaled to the display
  int32_t bonnetY;
  int32_t centerX;
  int32_t ldwsEnable;
  int32_t stopngoEnable;
  int32_t ldwsDebug;     // debug level
  int32_t stopngoDebug;
  int32_t ldwsLeftAngle;
  int32_t ldwsRightAngle;
  int32_t speedConnected;  // a speed source is connected
  int32_t speed;           // km/h
  int32_t speedReported;
  int32_t mode;  // 0 all off, 1 LDWS, 2 Stop&Go
  int32_t ldwsLimitSpeed;
  int32_t stopngoLimitSpeed;
  int32_t thirdLimitSpeed;
  int32_t carType;
  int32_t heightOffset;
  int32_t vertexBoxVgap;
  int32_t vertexBoxHgap;
};
static_assert(sizeof(ADAS_INFO) == 104, "ADAS_INFO is 26 words");

// The ADAS set-up from the settings (84 bytes, i32 each, in this order),
// handed to AppAdasInit.
struct ADAS_INIT {
  int32_t debug;          // the ADAS marker file's value
  int32_t cameraWidth;    // front camera
  int32_t cameraHeight;
  int32_t displayWidth;   // 800
  int32_t displayHeight;  // 480
  int32_t frameWidth;     // detector frame, 480
  int32_t frameHeight;    // 320
  int32_t horizonY;       // camera pixels
  int32_t bonnetY;
  int32_t centerX;
  int32_t ldwsLeftAngle;
  int32_t ldwsRightAngle;
  int32_t ldwsEnable;
  int32_t stopngoEnable;
  int32_t ldwsLimitSpeed;
  int32_t stopngoLimitSpeed;
  int32_t thirdLimitSpeed;
  int32_t carType;
  int32_t heightOffset;
  int32_t vertexBoxVgap;
  int32_t vertexBoxHgap;
};
static_assert(sizeof(ADAS_INIT) == 84, "ADAS_INIT is 21 words");

// Fills the set-up from the settings, the debug value and the front camera's
// resolution (1920 x 1080 when it cannot be read or is not above 0). 1.
int AppMakeAdasInit(ADAS_INIT* out);
// Builds the ADAS state record from the set-up. 1.
int AppAdasInit(const ADAS_INIT* init);

// The one ADAS state record (written by the main thread; others read single
// words of it).
ADAS_INFO* AppGetAdasInfo();

// Ids of the ADAS thread's private queue (type 1000).
enum : int32_t {
  APP_ADAS_MSG_ID_RESULT = 1001,        // the recorder's ADAS result, (p1, p2)
  APP_ADAS_MSG_ID_DECODER_UPDATE = 1002,  // the decoder's speed state was given
  APP_ADAS_MSG_ID_DECODER_START = 1003,
  APP_ADAS_MSG_ID_DECODER_STOP = 1004,
};

// The gating step: arms or ends lane departure and stop-and-go by the speed.
int AppSetAdasSpeed(const ADAS_SPEED_STATE* state);
// The Stop&Go refresh after a recording (re)start, and the recorder's ADAS
// command of the current mode sent again (drive mode).
void AppAdasRefresh();
void AppAdasCmdRefresh();
