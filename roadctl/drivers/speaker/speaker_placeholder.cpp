// Placeholder of the driver until it is built: identity and enable state
// (no thread); the operations record their call (driver_trace.h) and give
// neutral answers.
#include "drivers/speaker/speaker.h"

#include "drivers/base/driver_trace.h"

CSpeaker::CSpeaker(int id, const char* name) : CDriver(id, name, "BB_DEBUG_SPEAKER") {
  flagOnly = true;
  DrvTrace("CSpeaker(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CSpeaker::Mute() {
  DrvTrace("CSpeaker::Mute()");
  return 1;
}
