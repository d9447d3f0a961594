// Recording fake of the pipeline.
#include <string>

#include "fake_seams.h"
#include "roadrec/record_seams.h"

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  FakeRecord("RECORD_VVR_PutUserData", {}, std::string(reinterpret_cast<const char*>(record), sizeof *record));
  return 0;
}

int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char*)) {
  FakeRecord("RECORD_VVR_AudioDump", {done ? 1 : 0}, fileName ? fileName : "(null)");
  return 0;
}
