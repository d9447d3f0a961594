// CWifi: the Wi-Fi module power (id 17, "Wifi Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CWifi : public CDriver {
 public:
  CWifi(int id, const char* name);
  ~CWifi() override { Destroy(); }
};
