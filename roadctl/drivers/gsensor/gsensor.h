// CGsensor: the G-sensor (id 2, "Gsensor Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CLog;

class CGsensor : public CDriver {
 public:
  CGsensor(int id, const char* name);
  ~CGsensor() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // 0 drive, 1 park.
  int SetRecordMode(int mode);
  int SetLogDrv(CLog* log);
  // Stops the sensor (de-initialisation).
  int Stop();
};
