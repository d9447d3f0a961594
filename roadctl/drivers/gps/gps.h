// CGps: the GPS receiver and the camera alerts (id 3, "GPS Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

#include <cstdint>

#include "roadctl/posts/post_records.h"

// Size of the camera database's version text.
constexpr int kCyclopsVersionSize = 12;

class CLog;
class CGsensor;

class CGps : public CDriver {
 public:
  CGps(int id, const char* name);
  ~CGps() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // Receiver power: on, mode (2 drive, 3 park), option.
  int Power(int on, int mode, int option);
  int SetSpeedCamEnable(int on);
  int SetCyclopsEnable(int on);
  int SetLogDrv(CLog* log);
  int SetGSensorDrv(CGsensor* gsensor);
  // The camera database's version text into out (kCyclopsVersionSize bytes,
  // zeros when the database is not loaded). 1.
  int CyclopsDBVersion(char* out);
};
