/*
 * Sets the microphone level through the mixer and keeps the wanted volume apart from the mute
 * flag, so Mute can send 0 and Unmute can send back the level of the last SetVolume.
 */
#include "drivers/mic/mic.h"

#include "drivers/base/driver_trace.h"
#include "drivers/mixer/alsa_mixer.h"

CMic::CMic(int id, const char* name) : CDriver(id, name, "BB_DEBUG_MIC") {
  flagOnly = true;
  DrvTrace("CMic(%d, %s)", id, name);
  PrintIdentity();
  SetVolume(100);
}

int CMic::Init() {
  SetVolume(100);
  return 1;
}

void CMic::SetVolume(int volume) {
  volume_ = volume;
  int r = SetAlsaVolume(kAlsaDeviceMic, volume);
  DrvDebug(1, "SetVolume(%d). Volume - %d \n", r, volume);
}

void CMic::Mute() {
  DrvTrace("CMic::Mute()");
  mute_ = 1;
  int r = SetAlsaVolume(kAlsaDeviceMic, 0);
  DrvDebug(1, "Mute(%d)\n", r);
}

void CMic::Unmute() {
  mute_ = 0;
  int r = SetAlsaVolume(kAlsaDeviceMic, volume_);
  DrvDebug(1, "Unmute(%d)\n", r);
}

// While muted this still gives the kept level, not 0.
int CMic::GetVolume() { return volume_; }
int CMic::GetMute() { return mute_; }
