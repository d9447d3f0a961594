// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/sdcard.h"

#include "drivers/driver_trace.h"

namespace {
constexpr int kPeriodMs = 100;
}

CSDcard::CSDcard(int id, const char* name, const char* model) : CDriver(id, name, "BB_DEBUG_SDCARD") {
  DrvTrace("CSDcard(%d, %s, %s)", id, name, model ? model : "-");
  PrintIdentity();
  Init();
}

int CSDcard::Init() { return StartThread<CSDcard>(kPeriodMs); }

void CSDcard::Pass() {}

int CSDcard::GetDiskSize(int, SD_INFO* info) {
  if (info) *info = SD_INFO{};
  return 1;
}
int CSDcard::SDReady(int) { return 0; }
int CSDcard::Format(int) { return 0; }
void CSDcard::SetStrength() {}
