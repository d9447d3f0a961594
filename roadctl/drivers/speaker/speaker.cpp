/*
 * Turns volume and mute requests into mixer levels, keeping the user's volume, the last applied
 * volume and the mute flag in atomics. SetVolume stores both volumes first, because Unmute reads
 * volume_, then sets the level itself even where Mute or Unmute skipped. The temporary calls leave
 * volume_ and mute_ alone, so a later Unmute returns to the user's volume. Mixer results are
 * logged and never change the stored state.
 */
#include "drivers/speaker/speaker.h"

#include "drivers/base/driver_trace.h"
#include "drivers/mixer/alsa_mixer.h"

CSpeaker::CSpeaker(int id, const char* name) : CDriver(id, name, "BB_DEBUG_SPEAKER") {
  flagOnly = true;
  DrvTrace("CSpeaker(%d, %s)", id, name);
  PrintIdentity();
  SetVolume(50);
}

int CSpeaker::Init() {
  // With the flag set first, Unmute inside SetVolume cannot skip, so the driver ends unmuted from
  // either earlier state.
  mute_ = 1;
  SetVolume(50);
  return 1;
}

int CSpeaker::Level(int volume) { return SetAlsaVolume(kAlsaDeviceSpeaker, volume); }

void CSpeaker::SetVolume(int volume) {
  volume_ = volume;
  tempVolume_ = volume;
  if (volume <= 0) {
    Mute();
  } else {
    Unmute();
  }
  int r = Level(volume);
  DrvDebug(1, "SetVolume(%d). Volume - %d \n", r, volume);
}

void CSpeaker::SetVolumeWithoutMute(int volume) {
  volume_ = volume;
  tempVolume_ = volume;
  int r = Level(volume);
  DrvDebug(1, "SetVolumeWithoutMute(%d). Volume - %d \n", r, volume);
}

int CSpeaker::Mute() {
  DrvTrace("CSpeaker::Mute()");
  if (mute_) {
    DrvDebug(1, "Mute. skip. already mute(%d).\n", mute_.load());
    return 0;
  }
  int r = Level(0);
  mute_ = 1;
  DrvDebug(1, "Mute(%d). mute:%d\n", r, mute_.load());
  return 1;
}

int CSpeaker::Unmute() {
  if (volume_ <= 0 || !mute_) {
    DrvDebug(1, "Unmute. skip. volume(%d) is zero or already unmute(%d)\n", volume_.load(), mute_.load());
    return 0;
  }
  int r = Level(volume_);
  mute_ = 0;
  DrvDebug(1, "Unmute(%d)\n", r);
  return 1;
}

int CSpeaker::GetVolume() { return volume_; }
int CSpeaker::GetMute() { return mute_; }

int CSpeaker::SetTempVolume(int volume) {
  // While muted the level may be 0 although tempVolume_ equals the request, so the shortcut
  // applies only when unmuted.
  if (!mute_ && volume == tempVolume_) return 0;
  tempVolume_ = volume;
  if (volume <= 0) {
    TempMute();
  } else {
    TempUnmute();
  }
  int r = Level(volume);
  DrvDebug(1, "SetTempVolume(%d). Volume - %d \n", r, volume);
  return mute_;
}

void CSpeaker::TempMute() {
  int r = Level(0);
  DrvDebug(1, "TempMute(%d). mute:%d\n", r, 1);
}

void CSpeaker::TempUnmute() {
  int r = Level(tempVolume_);
  DrvDebug(1, "TempUnmute(%d)\n", r);
}
