// CPowerCtrl: the power hold (id 18, "PowerCtrl Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"
#include "libcomponent/libcomponent.h"

class CPowerCtrl : public CDriver {
 public:
  CPowerCtrl(int id, const char* name);
  ~CPowerCtrl() override;
  int Init() override;
  // The power-hold line high / low; 0 without the line.
  int TurnOn();
  int TurnOff();
  int SensorOff();

 private:
  BB_GPIO* hold_ = nullptr;
};
