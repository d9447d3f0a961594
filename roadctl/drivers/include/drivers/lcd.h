// CLcd: the display backlight (id 12, "Lcd Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CLcd {
 public:
  int TurnOn();
  int TurnOff();
  // Non-zero while the display is off.
  int IsTurnOff();
};
