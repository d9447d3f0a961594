// CSpeaker: the speaker (id 13, "Speaker Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CSpeaker : public CDriver {
 public:
  CSpeaker(int id, const char* name);
  ~CSpeaker() override { Destroy(); }
  // 1 when muted now, 0 when it already was.
  int Mute();
};
