// Stand-in of what the pipeline set-up and start hand over until the layers
// that own it exist: the pipeline's callbacks (they do nothing; the stop
// callback reports to the control layer), the overlay line (empty) and the
// card check (no card error).
#include "roadrec/record_control.h"
#include "roadrec/record_seams.h"

int RECORD_VVR_UserDataCallBack(void) { return 0; }
int RECORD_VVR_Motion_Callback(void*, int, unsigned int) { return 0; }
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
int RECORD_VVR_StopCallback(void*, int code, const char* text) { return RecordStopCallBack(code, text); }
