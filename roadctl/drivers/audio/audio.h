// CAudio: the voice-prompt player (id 0, "Audio Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CSpeaker;

class CAudio : public CDriver {
 public:
  CAudio(int id, CSpeaker* speaker, const char* name);
  ~CAudio() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // The prompt being played, -1 when idle.
  int GetPlayID();
};
