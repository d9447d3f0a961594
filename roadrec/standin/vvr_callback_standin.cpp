// Stand-in of what the pipeline set-up and start hand over until the layers
// that own it exist: the pipeline's callbacks (they do nothing; the stop
// callback reports to the control layer), the overlay line (empty), the card
// check (no card error) and the file layer's callbacks, handles, end and
// per-kind handlers (no files, no file manager).
#include "roadrec/record_control.h"
#include "roadrec/record_log.h"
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

int RECORD_VVR_FileMan_DeInit(void) {
  RecordLog(1, "RECORD_VVR_FileMan_DeInit (stand-in)\n");
  return 0;
}

namespace {

int NoName(char* output) {
  if (output) output[0] = 0;
  return -1;
}

}  // namespace

int RECORD_VVR_FileMan_InfGetFileName(void*, int, int, struct tm*, char* output, int) { return NoName(output); }
int RECORD_VVR_FileMan_EvtGetFileName(void*, int, int, struct tm*, char* output, int) { return NoName(output); }
int RECORD_VVR_FileMan_ParkGetFileName(void*, int, int, struct tm*, char* output, int) { return NoName(output); }
int RECORD_VVR_FileMan_ParkEvtGetFileName(void*, int, int, struct tm*, char* output, int) { return NoName(output); }
int RECORD_VVR_FileMan_UserGetFileName(void*, int, int, struct tm*, char* output, int) { return NoName(output); }
int RECORD_VVR_FileMan_UserJpgGetFileName(void*, int, int, struct tm*, char* output, int) { return NoName(output); }
int RECORD_VVR_FileMan_InfRecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_FileMan_EvtRecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_FileMan_ParkRecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_FileMan_ParkEvtRecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_FileMan_UserRecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_FileMan_UserJpgRecDone(void*, int, const char*, int, int) { return 0; }

int RECORD_VVR_GetFileName(void*, int, int, struct tm*, char* output) { return NoName(output); }
int RECORD_VVR_JPGGetFileName(void*, int, int, struct tm*, char* output) { return NoName(output); }
int RECORD_VVR_NewFileOpened(void*, int, int, const char*) { return 0; }
int RECORD_VVR_RecDone(void*, int, const char*, int, int) { return 0; }
int RECORD_VVR_JPEGEncDone(void*, int, const char*, int, int) { return 0; }
JNX_FILEMAN* RECORD_VVR_FileMan_GetHandle(int) { return nullptr; }
int RECORD_VVR_SDStatusCheck(void) { return 0; }
int RECORD_VVR_StopCallback(void*, int code, const char* text) { return RecordStopCallBack(code, text); }
