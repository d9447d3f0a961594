// Stand-in of what the pipeline set-up and start hand over until the layers
// that own it exist: the pipeline's callbacks (they do nothing; the stop
// callback reports to the control layer, the motion callback to the mode
// layer), the overlay line (empty) and the
// card check (no card error).
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_run.h"

int RECORD_VVR_UserDataCallBack(void) { return 0; }

// A level at or over the channel's threshold goes to the motion report; a
// threshold of 0 turns the channel off. Runs on the recorder's threads.
int RECORD_VVR_Motion_Callback(void*, int channel, unsigned int level) {
  if (channel < 0 || channel >= kRecordChannels) return 0;
  const unsigned threshold = static_cast<unsigned>(RECORD_VVR_MotionParam(channel).mdParam1);
  if (threshold != 0 && level >= threshold)
    RECORD_VVR_Callbacks().motionEventCheck(channel, static_cast<int>(level));
  return 0;
}

int RECORD_VVR_TextOverlayCallBack(void*, unsigned char*, int, int, int) { return 0; }

int RECORD_VVR_FontOverlayCallBack(char* buffer, int size, int channel) {
  return RECORD_OSD_MakeString(buffer, size, channel, 0, 0, 0);
}

int RECORD_VVR_TextISPDebugCallBack(void*, unsigned char*, int, int, int) { return 0; }
int RECORD_VVR_TextOPDDebugCallBack(unsigned char*, char*, int, int, int, int) { return 0; }
int RECORD_VVR_RawCallback(void*, int, int) { return 0; }
int RECORD_VVR_StopNGoCallback(void*, void*, int, int) { return 0; }
int RECORD_VVR_AudioDumpCallBack(void*, int) { return 0; }

int RECORD_OSD_MakeString(char* buffer, int size, int, int, int, int) {
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}

int RECORD_VVR_SDStatusCheck(void) { return 0; }
int RECORD_VVR_StopCallback(void*, int code, const char* text) {
  return RECORD_VVR_Callbacks().stopCallback(code, text);
}
