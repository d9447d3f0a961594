// Stand-in of the recorder pipeline until it exists: it takes nothing.
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  RecordLog(4, "RECORD_VVR_PutUserData: %s (stand-in)\n", record ? "no pipeline" : "no record");
  return -2;
}

int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char*)) {
  (void)done;
  RecordLog(-1, "RECORD_VVR_AudioDump [%s]: no pipeline (stand-in)\n", fileName ? fileName : "");
  return -1;
}
