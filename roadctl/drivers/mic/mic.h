// CMic: the microphone (id 14, "Mic Driver"), no thread. Keeps the volume
// and the mute flag and switches the codec's capture path through the mixer
// functions: any volume above 0 turns it on at its fixed levels, 0 off. The
// recorded sound itself is the recording process's.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/base/driver.h"

class CMic : public CDriver {
 public:
  // Volume 100 (the path on), unmuted.
  CMic(int id, const char* name);
  ~CMic() override { Destroy(); }
  int Init() override;
  int Exit() override { return 1; }
  void SetVolume(int volume);
  void Mute();
  void Unmute();
  // The microphone volume (0-100) and mute state (1 muted).
  int GetVolume();
  int GetMute();

 private:
  std::atomic<int32_t> volume_{0};
  std::atomic<int32_t> mute_{0};
};
