// Recording fake of the control layer.
#include "fake_seams.h"
#include "roadrec/record_seams.h"

int RecordInit(int waitMode, int recordMode, const int rearFlags[3], int timelapse, int factory) {
  FakeRecord("RecordInit", {waitMode, recordMode, rearFlags[0], rearFlags[1], rearFlags[2], timelapse, factory});
  // The hook runs after the call is journaled and before the result is read, so it can still
  // change that result.
  FakeRunInitHook();
  return FakeInitResult();
}

void RecordDestroy(void) {
  FakeRecord("RecordDestroy");
}
