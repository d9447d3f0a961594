// Stand-in of the recorder pipeline's start, modes, events, files and data
// until they exist: every call is logged and succeeds, so the recorder's
// commands run from start to stop; a start sets the pipeline up (the real
// set-up layer) and records nothing. The user-data and audio-dump calls take
// nothing.
#include <mutex>

#include "roadrec/record_info.h"
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"

namespace {

int Done(const char* name) {
  RecordLog(1, "%s (stand-in)\n", name);
  return 0;
}

}  // namespace

int RECORD_VVR_SDInit(int mode, WIRE_TM, int* fileCount) {
  RecordLog(1, "RECORD_VVR_SDInit(%d): no card manager, 0 files (stand-in)\n", mode);
  if (fileCount) *fileCount = 0;
  return 0;
}

int RECORD_VVR_TextOverlay_TempOn(int) { return Done("RECORD_VVR_TextOverlay_TempOn"); }

// The set-up steps of a start run for real (media, display, image tuning);
// nothing is started.
int RECORD_VVR_Start(int type, VvrStartParam param) {
  ROADREC_INFO info = RecordInfoNow();
  VvrRearStatus rear = VvrRearStatusOf(info);
  RECORD_VVR_MediaReconfig(param.driveBitrate, param.parkBitrate);
  RECORD_VVR_MediaInit(type, &rear, &info.fps, &info.resolution, &param, &info.adasParam, param.frontMotionSense,
                       param.rearMotionSense, param.adas, param.volume | param.mute << 8);
  RECORD_VVR_SetDisplay(0);
  bool timelapse = (type == kVvrStartDrive && param.timelapse.timelapseDrive) ||
                   (type == kVvrStartPark && param.timelapse.timelapsePark);
  int isp = info.nightVision ? (timelapse ? kVvrIspTimelapseNv : kVvrIspNormalNv)
                             : (timelapse ? kVvrIspTimelapse : kVvrIspNormal);
  RECORD_VVR_ISPSetConfig(isp, info.frontWDR != 0);
  RecordLog(1, "RECORD_VVR_Start(%d): set up, nothing recorded (stand-in)\n", type);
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
int RECORD_VVR_SetParkTimelapseLoopRecord(int) { return Done("RECORD_VVR_SetParkTimelapseLoopRecord"); }
int RECORD_VVR_Drive_Stop(void) { return Done("RECORD_VVR_Drive_Stop"); }
int RECORD_VVR_Drive_Start(void) { return Done("RECORD_VVR_Drive_Start"); }
int RECORD_VVR_TimelapseSaveStart(void) {
  Done("RECORD_VVR_TimelapseSaveStart");
  return 1;
}
int RECORD_VVR_RecParkEvtTypeIsAI(void) { return Done("RECORD_VVR_RecParkEvtTypeIsAI"); }
int RECORD_VVR_RecRemove(REMOVE_FILE_INFO) { return Done("RECORD_VVR_RecRemove"); }

// The front camera's capture size stands for the stream's.
int RECORD_VVR_NetStreamGetInfo(StreamInfo* info) {
  if (!info) return -2;
  std::lock_guard<std::mutex> guard(RecordInfoMutex());
  info->width = GetRecordInfo()->resolution.captureWidth[0];
  info->height = GetRecordInfo()->resolution.captureHeight[0];
  return Done("RECORD_VVR_NetStreamGetInfo");
}

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  RecordLog(4, "RECORD_VVR_PutUserData: %s (stand-in)\n", record ? "no pipeline" : "no record");
  return -2;
}

int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char*)) {
  (void)done;
  RecordLog(-1, "RECORD_VVR_AudioDump [%s]: no pipeline (stand-in)\n", fileName ? fileName : "");
  return -1;
}
