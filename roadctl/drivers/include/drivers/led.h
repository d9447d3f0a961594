// CLed: the indicator LEDs (id 5, "Led Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/driver.h"

class CLed : public CDriver {
 public:
  CLed(int id, const char* name);
  ~CLed() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  int SetSecurityMode(int mode);
  // 0 drive, 1 park.
  int SetRecordMode(int mode);
  // The pattern of the status LED (modes 0-29).
  int SetStatusMode(int mode);
};
