// The recorder program with the recording fakes of the pipeline, the mode
// changes, the network layer and the services, for scenarios that drive a
// whole process: the fakes write their journal to the file named by
// ROADREC_FAKE_JOURNAL. ROADREC_FAKE_START_RESULT, when set and not 0, makes
// every pipeline start fail with that result after the pipeline's error
// report, as the real pipeline does.
#include <cstdlib>

#include "fake_seams.h"
#include "roadrec/record_control.h"
#include "roadrec/record_main.h"

int main(int argc, char** argv) {
  const char* start = getenv("ROADREC_FAKE_START_RESULT");
  int result = start ? atoi(start) : 0;
  if (result != 0) {
    FakeSetValue("RECORD_VVR_Start", result);
    FakeSetAction("RECORD_VVR_Start", [] { RecordErrorReport(-1); });
  }
  return RecordMain(argc, argv);
}
