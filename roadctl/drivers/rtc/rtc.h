// CRtc: the real-time clock (id 10, "RTC Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

#include <ctime>

class CRtc : public CDriver {
 public:
  CRtc(int id, const char* name);
  ~CRtc() override { Destroy(); }
  // 1 while the clock chip had to be reset at start and no time source has
  // set the clock since.
  int CheckRTCReset();
  // Forgets that reset. 1.
  int ClearRTCReset();
  // Sets the system clock to the local time *time and, when writeChip > 0,
  // the clock chip. 1.
  int SetSystemRtcTime(struct tm* time, int writeChip);
  // The clock chip's time as local time, or the system's local time when the
  // chip cannot be read. 1.
  int GetTime(struct tm* time);
};
