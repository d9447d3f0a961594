// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/led/led.h"

#include "drivers/base/driver_trace.h"

namespace {
constexpr int kPeriodMs = 100;
}

CLed::CLed(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LED") {
  DrvTrace("CLed(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CLed::Init() { return StartThread<CLed>(kPeriodMs); }

void CLed::Pass() {}

int CLed::SetStatusMode(int mode) {
  DrvTrace("CLed::SetStatusMode(%d)", mode);
  DrvDebug(0, "SetStatusMode - %d\n", mode);
  return 1;
}

int CLed::SetSecurityMode(int mode) {
  DrvTrace("CLed::SetSecurityMode(%d)", mode);
  DrvDebug(0, "SetSecurityMode - %d\n", mode);
  return 1;
}

int CLed::SetRecordMode(int mode) {
  DrvTrace("CLed::SetRecordMode(%d)", mode);
  return 1;
}
