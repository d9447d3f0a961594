// Stand-in of the recorder pipeline until it exists: every call is logged
// and succeeds, so the recorder's commands run from start to stop; nothing
// is recorded. The user-data and audio-dump calls take nothing.
#include <mutex>

#include "roadrec/record_info.h"
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

namespace {

int Done(const char* name) {
  RecordLog(1, "%s (stand-in)\n", name);
  return 0;
}

}  // namespace

int RECORD_VVR_DebugInit(void) { return Done("RECORD_VVR_DebugInit"); }
int RECORD_VVR_DebugDeinit(void) { return Done("RECORD_VVR_DebugDeinit"); }
int RECORD_VVR_Init(VvrRearStatus) {
  Done("RECORD_VVR_Init");
  return 1;
}
int RECORD_VVR_ChReconfig(VvrRearStatus) { return Done("RECORD_VVR_ChReconfig"); }
int RECORD_VVR_StorageInit(void) { return Done("RECORD_VVR_StorageInit"); }
int RECORD_VVR_SetDisplay(int) { return Done("RECORD_VVR_SetDisplay"); }

int RECORD_VVR_SDInit(int mode, WIRE_TM, int* fileCount) {
  RecordLog(1, "RECORD_VVR_SDInit(%d): no card manager, 0 files (stand-in)\n", mode);
  if (fileCount) *fileCount = 0;
  return 0;
}

int RECORD_VVR_TextOverlay_TempOn(int) { return Done("RECORD_VVR_TextOverlay_TempOn"); }

int RECORD_VVR_Start(int type, VvrStartParam) {
  RecordLog(1, "RECORD_VVR_Start(%d) (stand-in)\n", type);
  return 0;
}

int RECORD_VVR_Stop(void) { return Done("RECORD_VVR_Stop"); }
int RECORD_VVR_FastStop(void) { return Done("RECORD_VVR_FastStop"); }
int RECORD_VVR_Set_MD_Param(ROADREC_MOTION) {
  Done("RECORD_VVR_Set_MD_Param");
  return 1;
}
int RECORD_VVR_MD_Start(void) { return Done("RECORD_VVR_MD_Start"); }
int RECORD_VVR_MD_Stop(void) { return Done("RECORD_VVR_MD_Stop"); }
int RECORD_VVR_EventStop(void) { return Done("RECORD_VVR_EventStop"); }
int RECORD_VVR_EventFlush(void) { return Done("RECORD_VVR_EventFlush"); }
int RECORD_VVR_Live_Display_Stop(int) { return Done("RECORD_VVR_Live_Display_Stop"); }
int RECORD_VVR_SetAudioEncoder(int) {
  Done("RECORD_VVR_SetAudioEncoder");
  return 1;
}
int RECORD_VVR_ClockChange(int) {
  Done("RECORD_VVR_ClockChange");
  return 1;
}
int RECORD_VVR_SetParkTimelapseLoopRecord(int) { return Done("RECORD_VVR_SetParkTimelapseLoopRecord"); }
int RECORD_VVR_Drive_Stop(void) { return Done("RECORD_VVR_Drive_Stop"); }
int RECORD_VVR_Drive_Start(void) { return Done("RECORD_VVR_Drive_Start"); }
int RECORD_VVR_TimelapseSaveStart(void) {
  Done("RECORD_VVR_TimelapseSaveStart");
  return 1;
}
int RECORD_VVR_RecParkEvtTypeIsAI(void) { return Done("RECORD_VVR_RecParkEvtTypeIsAI"); }
int RECORD_VVR_RecRemove(REMOVE_FILE_INFO) { return Done("RECORD_VVR_RecRemove"); }
int RECORD_VVR_SetLiveChannel(int) { return Done("RECORD_VVR_SetLiveChannel"); }

// The front camera's capture size stands for the stream's.
int RECORD_VVR_NetStreamGetInfo(StreamInfo* info) {
  if (!info) return -2;
  std::lock_guard<std::mutex> guard(RecordInfoMutex());
  info->width = GetRecordInfo()->resolution.captureWidth[0];
  info->height = GetRecordInfo()->resolution.captureHeight[0];
  return Done("RECORD_VVR_NetStreamGetInfo");
}

// The cameras of the board: full HD on channels 0 and 1, none on 2 and 3.
int RECORD_VVR_GetResolution(int channel, int* width, int* height) {
  if ((channel == 0 || channel == 1) && width && height) {
    *width = 1920;
    *height = 1080;
  }
  return 3;
}

int RECORD_VVR_DeInit(void) { return Done("RECORD_VVR_DeInit"); }

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  RecordLog(4, "RECORD_VVR_PutUserData: %s (stand-in)\n", record ? "no pipeline" : "no record");
  return -2;
}

int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char*)) {
  (void)done;
  RecordLog(-1, "RECORD_VVR_AudioDump [%s]: no pipeline (stand-in)\n", fileName ? fileName : "");
  return -1;
}
