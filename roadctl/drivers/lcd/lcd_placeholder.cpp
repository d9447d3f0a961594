// Placeholder of the driver until it is built: identity and enable state
// (no thread); the operations record their call (driver_trace.h) and give
// neutral answers.
#include "drivers/lcd/lcd.h"

#include "drivers/base/driver_trace.h"

CLcd::CLcd(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LCD") {
  flagOnly = true;
  DrvTrace("CLcd(%d, %s)", id, name);
  PrintIdentity();
  Init();
}

int CLcd::TurnOn() { return 1; }

int CLcd::TurnOff() {
  DrvTrace("CLcd::TurnOff()");
  return 1;
}

int CLcd::IsTurnOff() { return 0; }

int CLcd::Reset() {
  DrvTrace("CLcd::Reset()");
  return 1;
}
