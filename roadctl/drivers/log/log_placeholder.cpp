// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/log/log.h"

#include "drivers/battery/battery.h"
#include "drivers/base/driver_trace.h"
#include "drivers/temp/temp.h"

namespace {
constexpr int kPeriodMs = 100;
}

CLog::CLog(int id, const char* name, CBattery* battery, CTemp* temp) : CDriver(id, name, "BB_DEBUG_LOG") {
  DrvTrace("CLog(%d, %s, %s, %s)", id, name, DrvTraceName(battery), DrvTraceName(temp));
  PrintIdentity();
  Init();
}

int CLog::Init() { return StartThread<CLog>(kPeriodMs); }

void CLog::Pass() {}

int CLog::BootLogPush(int, int, int) { return 0; }
int CLog::LogProtect(int on) {
  DrvTrace("CLog::LogProtect(%d)", on);
  return 1;
}
int CLog::BootLogReady() { return 0; }
int CLog::GSensorLogPush(float, float, float) { return 0; }
int CLog::GpsLogPush(const char*, int) { return 0; }
