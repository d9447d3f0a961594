// CPowerCtrl: the power hold (id 18, "PowerCtrl Driver").
// Drives line 228 high from creation; the board stays powered while it is
// high, and the controller drives it low as its very last act. No thread.
#pragma once

#include "drivers/base/driver.h"

struct BB_GPIO;

class CPowerCtrl : public CDriver {
 public:
  CPowerCtrl(int id, const char* name);
  ~CPowerCtrl() override;
  // Opens line 228 and drives it high.
  int Init() override;
  // Releases the line (it keeps its level).
  int Exit() override;
  // The power-hold line high / low; 0 without the line.
  int TurnOn();
  int TurnOff();
  int SensorOff();

 private:
  BB_GPIO* hold_ = nullptr;
};
