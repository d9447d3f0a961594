// CAudio: the voice-prompt player (id 0, "Audio Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CAudio {
 public:
  // The prompt being played, -1 when idle.
  int GetPlayID();
};
