// CLcd: the display backlight (id 12, "Lcd Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CLcd : public CDriver {
 public:
  CLcd(int id, const char* name);
  ~CLcd() override { Destroy(); }
  int Reset();
  int TurnOn();
  int TurnOff();
  // Non-zero while the display is off.
  int IsTurnOff();
};
