// CSpeaker: the speaker (id 13, "Speaker Driver"), no thread. Keeps the
// user's volume, the volume last applied for playback (the user's or a
// prompt's temporary one) and the mute flag, and sets the speaker's level
// through the mixer functions (drivers/mixer/alsa_mixer.h). The stored
// values stay whatever the mixer answers, so a later call retries.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/base/driver.h"

class CSpeaker : public CDriver {
 public:
  // Volume 50, unmuted; Init is not called.
  CSpeaker(int id, const char* name);
  ~CSpeaker() override { Destroy(); }
  // Muted, then volume 50.
  int Init() override;
  int Exit() override { return 1; }

  // The user's volume (0-100): 0 or less mutes, more unmutes; the level follows.
  void SetVolume(int volume);
  // The same without touching the mute flag.
  void SetVolumeWithoutMute(int volume);
  // 1 when muted now, 0 when it already was.
  int Mute();
  // 1 when unmuted now, 0 when the volume is 0 or it was not muted.
  int Unmute();
  int GetVolume();
  int GetMute();
  // A prompt's volume, applied even while muted; the user's volume and the
  // mute flag stay. 0 without a change (unmuted at that volume already),
  // else the mute flag (1: muted, so the caller calls TempMute afterwards).
  int SetTempVolume(int volume);
  // Level 0 / the temporary volume; the flags stay.
  void TempMute();
  void TempUnmute();

 private:
  // The mixer's result.
  int Level(int volume);

  std::atomic<int32_t> volume_{0};
  std::atomic<int32_t> tempVolume_{0};
  std::atomic<int32_t> mute_{1};
};
