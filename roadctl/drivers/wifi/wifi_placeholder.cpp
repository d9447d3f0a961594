// Placeholder of the driver until it is built: identity and enable state
// (no thread); the operations record their call (driver_trace.h) and give
// neutral answers.
#include "drivers/wifi/wifi.h"

#include "drivers/base/driver_trace.h"

CWifi::CWifi(int id, const char* name) : CDriver(id, name, "BB_DEBUG_WIFI") {
  DrvTrace("CWifi(%d, %s)", id, name);
  PrintIdentity();
  Init();
}
