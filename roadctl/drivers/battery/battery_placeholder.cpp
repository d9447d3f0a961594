// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/battery/battery.h"

#include "drivers/base/driver_trace.h"

namespace {
constexpr int kPeriodMs = 100;
}

CBattery::CBattery(int id, const char* name, CMicom* micom, CObd* obd) : CDriver(id, name, "BB_DEBUG_BATTERY") {
  DrvTrace("CBattery(%d, %s, %s, %s)", id, name, micom ? "micom" : "-", obd ? "obd" : "-");
  PrintIdentity();
  Init();
}

int CBattery::Init() { return StartThread<CBattery>(kPeriodMs); }

void CBattery::Pass() {}

int CBattery::GetReady() { return 1; }

int CBattery::SetRecordMode(int mode) {
  DrvTrace("CBattery::SetRecordMode(%d)", mode);
  return 1;
}

int CBattery::GetAccStatusRaw() { return 0; }
