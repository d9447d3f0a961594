// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/gsensor/gsensor.h"

#include "drivers/base/driver_trace.h"
#include "drivers/log/log.h"

namespace {
constexpr int kPeriodMs = 100;
}

CGsensor::CGsensor(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GSENSOR") {
  DrvTrace("CGsensor(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CGsensor::Init() { return StartThread<CGsensor>(kPeriodMs); }

void CGsensor::Pass() {}

int CGsensor::SetRecordMode(int mode) {
  DrvTrace("CGsensor::SetRecordMode(%d)", mode);
  return 1;
}

int CGsensor::SetLogDrv(CLog* log) {
  DrvTrace("CGsensor::SetLogDrv(%s)", DrvTraceName(log));
  return 1;
}

int CGsensor::Stop() {
  DrvTrace("CGsensor::Stop()");
  return 1;
}
