// CMic: the microphone (id 14, "Mic Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CMic {
 public:
  // The microphone volume (0-100) and mute state (1 muted).
  int GetVolume();
  int GetMute();
};
