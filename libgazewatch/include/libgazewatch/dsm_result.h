// What the "dsmfilter" plug-in hands the pipeline's owner for every frame:
// the driver's state with the face-analysis kit's measures, through the data
// callback set as the plug-in's "data-callback" property {function, user}.
//
// The callback runs on the pipeline's streaming thread, before the frame is
// passed on; the record and the buffer are lent for the call only.
#pragma once

#include <stdint.h>

#include "libpvxcore/libpvxcore.h"

#ifdef __cplusplus
extern "C" {
#endif

// Driver states besides the kit's direction codes (which are never 0, 7 or 255).
#define DSM_STATE_AHEAD 0         // eyes open (or one of them), gaze within 9 degrees
#define DSM_STATE_EYES_CLOSED 7   // both eyes closed
#define DSM_STATE_NO_FACE 255     // no face, or the detection failed

// Eye states.
#define DSM_EYE_CLOSED 0
#define DSM_EYE_OPEN 1
#define DSM_EYE_UNKNOWN 2

// 1,916 bytes, little-endian as on the board. On frames without a usable face
// everything from byte 4 on is zero except the time stamp and the second word.
typedef struct DsmFrameResult {
  int32_t state;            //    0: DSM_STATE_ or the kit's direction code
  uint8_t face[60];         //    4: the kit's face result from its byte 4 (the face boxes)
  uint32_t time_stamp;      //   64: the frame buffer's time stamp (ms)
  uint32_t second_word;     //   68: the frame buffer's second word (its sequence number)
  uint8_t gaze[88];         //   72: the kit's gaze part
  int32_t angle;            //  160: gaze angle, degrees
  int32_t gaze_value[2];    //  164: two further gaze values of the kit (yaw, pitch)
  int32_t eye0_a, eye0_b;   //  172: first eye's measures a and b
  int32_t eye1_a, eye1_b;   //  180: second eye's measures a and b
  uint8_t kit_more[104];    //  188: the kit's result from its byte 116 (direction code first)
  uint8_t kit_block[1624];  //  292: the kit's face-parts and gaze result as it wrote it
} DsmFrameResult;

// An eye is closed when both its measures are positive and b / a (single
// precision) is below 0.15; a = 0 or a negative measure counts as open.
static inline int DsmEyeClosed(int32_t a, int32_t b) { return a > 0 && b > 0 && (float)b / (float)a < 0.15f; }

// The eye state (DSM_EYE_) of eye 0 or 1 as the plug-in counts it:
// unknown without a usable face.
static inline int DsmEyeState(const DsmFrameResult* r, int eye) {
  if (r->state == DSM_STATE_NO_FACE) return DSM_EYE_UNKNOWN;
  return eye == 0 ? (DsmEyeClosed(r->eye0_a, r->eye0_b) ? DSM_EYE_CLOSED : DSM_EYE_OPEN)
                  : (DsmEyeClosed(r->eye1_a, r->eye1_b) ? DSM_EYE_CLOSED : DSM_EYE_OPEN);
}

// The data callback: (instance, user word, record, buffer). Its result is not used.
typedef int (*DsmDataCallback)(void* instance, void* user, DsmFrameResult* result, pvx_buffer* buffer);

#ifdef __cplusplus
}  // extern "C"
#endif
