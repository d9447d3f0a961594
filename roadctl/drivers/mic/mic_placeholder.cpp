// Placeholder of the driver until it is built: identity and enable state
// (no thread); the operations record their call (driver_trace.h) and give
// neutral answers.
#include "drivers/mic/mic.h"

#include "drivers/base/driver_trace.h"

CMic::CMic(int id, const char* name) : CDriver(id, name, "BB_DEBUG_MIC") {
  flagOnly = true;
  DrvTrace("CMic(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CMic::GetVolume() { return 100; }
int CMic::GetMute() { return 0; }
