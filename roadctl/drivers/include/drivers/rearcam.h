// CRearCam: the rear cameras (id 15, "RearCam Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/driver.h"

class CRearCam : public CDriver {
 public:
  CRearCam(int id, const char* name);
  ~CRearCam() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  int Power(bool on);
  // 1 when a camera is connected at input (0-2).
  int IsConnect(int input);
  // Non-zero once every input has been checked.
  int GetAllReady();
  // The width confirmed at the input's last check or event (1920, 2560), or
  // -1 without a camera; 0 for an input outside 0-2.
  int GetDetectRearResolution(int input);
};
