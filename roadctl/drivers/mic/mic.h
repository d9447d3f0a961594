// CMic: the microphone (id 14, "Mic Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/base/driver.h"

class CMic : public CDriver {
 public:
  CMic(int id, const char* name);
  ~CMic() override { Destroy(); }
  // The microphone volume (0-100) and mute state (1 muted).
  int GetVolume();
  int GetMute();
};
