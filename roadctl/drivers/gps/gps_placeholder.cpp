// Placeholder of the driver's device side until it is built (the data side
// is gps_data.cpp): identity, enable state and a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/gps/gps.h"

#include <cstring>

#include "drivers/base/driver_trace.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/log/log.h"

namespace {
constexpr int kPeriodMs = 100;
}

CGps::CGps(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GPS") {
  DrvTrace("CGps(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CGps::Init() { return StartThread<CGps>(kPeriodMs); }

void CGps::Pass() {}

int CGps::Power(int on, int mode, int option) {
  DrvTrace("CGps::Power(%d, %d, %d)", on, mode, option);
  return 1;
}

int CGps::SetSpeedCamEnable(int on) {
  DrvTrace("CGps::SetSpeedCamEnable(%d)", on);
  return 1;
}

int CGps::SetCyclopsEnable(int on) {
  DrvTrace("CGps::SetCyclopsEnable(%d)", on);
  return 1;
}

int CGps::SetLogDrv(CLog* log) {
  DrvTrace("CGps::SetLogDrv(%s)", DrvTraceName(log));
  logDriver = log;
  return 1;
}

int CGps::SetGSensorDrv(CGsensor* gsensor) {
  DrvTrace("CGps::SetGSensorDrv(%s)", DrvTraceName(gsensor));
  gsensorDriver = gsensor;
  return 1;
}

int CGps::CyclopsDBVersion(char* out) {
  if (out) memset(out, 0, kCyclopsVersionSize);
  return 1;
}
