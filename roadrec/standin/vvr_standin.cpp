// Stand-in of the recorder pipeline's overlay temperature switch, stream
// size, user data, audio dump and ADAS switches until they exist: every call
// is logged; the user-data and audio-dump calls take nothing.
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

int RECORD_VVR_TextOverlay_TempOn(int) { return Done("RECORD_VVR_TextOverlay_TempOn"); }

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

int RECORD_VVR_SetAdasScaleType(int type) {
  RecordLog(1, "RECORD_VVR_SetAdasScaleType(%d) (stand-in)\n", type);
  return type;
}

int RECORD_VVR_SetAdasStartStop(int type) {
  RecordLog(1, "RECORD_VVR_SetAdasStartStop(%d) (stand-in)\n", type);
  return 0;
}
