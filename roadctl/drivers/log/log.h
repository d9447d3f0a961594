// CLog: the diagnostic logs and the boot log (id 20, "Log Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CBattery;
class CTemp;

class CLog : public CDriver {
 public:
  CLog(int id, const char* name, CBattery* battery, CTemp* temp);
  ~CLog() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // One boot-log row of that event type with its value (a); last = 1 makes
  // it the last row saved until restart.
  int BootLogPush(int last, int type, int a);
  // Non-zero blocks the card logs (the card is taken as faulty).
  int LogProtect(int on);
  // Non-zero once the boot log is open.
  int BootLogReady();
  // One row of the G-sensor log (the g values of a sample).
  int GSensorLogPush(float x, float y, float z);
  // The raw NMEA text of one read of the GPS port (length bytes).
  int GpsLogPush(const char* text, int length);
};
