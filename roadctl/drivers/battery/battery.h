// CBattery: battery, ignition and supply voltage (id 1, "Battery Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CMicom;
class CObd;

class CBattery : public CDriver {
 public:
  CBattery(int id, const char* name, CMicom* micom, CObd* obd);
  ~CBattery() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // Non-zero once the first ignition and supply decisions are made.
  int GetReady();
  // 0 drive, 1 park.
  int SetRecordMode(int mode);
  // The ignition input as read (no debounce).
  int GetAccStatusRaw();
};
