// CLed: the indicator LEDs (id 5, "Led Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CLed {
 public:
  // The pattern of the status LED (modes 0-29).
  int SetStatusMode(int mode);
};
