// CTemp: the temperature (id 8, "Temp Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CMicom;
class CRtc;
class CGsensor;

class CTemp : public CDriver {
 public:
  CTemp(int id, const char* name, CMicom* micom, CRtc* rtc, CGsensor* gsensor);
  ~CTemp() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // Non-zero once a temperature has been read.
  int IsTempValid();
  // The last temperature in degrees C.
  int GetTemp();
};
