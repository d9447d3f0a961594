/*
 * Drives the speaker volume, the microphone's capture path and named switches through alsa-lib's
 * simple mixer, behind one handle for the process. A setter takes the lock, gets the handle
 * through Ready, looks its control up by name and writes it. When the lookup or the write fails,
 * Fail logs the step, drops the handle and passes the result code back, so the following setter
 * works on a freshly loaded mixer. Opening and closing take the same lock, because they are called
 * both from outside and from within the setters.
 */
#include "drivers/mixer/alsa_mixer.h"

#include <alsa/asoundlib.h>
#include <mutex>

#include "board/board_sound.h"
#include "common/log.h"
#include "drivers/base/driver_pause.h"

namespace {

constexpr bb::LogModule kAlsaLog{"", "BB_DEBUG_ALSA"};
constexpr char kCard[] = "default";
constexpr char kSpeakerControl[] = "lineout volume";

enum Result { kDone = 0, kOpen = 2, kAttach = 3, kRegister = 4, kLoad = 5, kNotFound = 6, kRange = 7, kSet = 8 };

// Recursive because Ready and Fail run with the lock held and call SetAlsaMixerOpen and
// SetAlsaMixerClose, which take it again.
std::recursive_mutex g_lock;
snd_mixer_t* g_mixer = nullptr;
DriverPause g_pause;

// Null when no control has this name at index 0. The element belongs to g_mixer, so the pointer
// must not be used after Fail or SetAlsaMixerClose. The id lives on this function's stack and
// serves the search alone.
snd_mixer_elem_t* FindControl(const char* name) {
  snd_mixer_selem_id_t* sid;
  snd_mixer_selem_id_alloca(&sid);
  snd_mixer_selem_id_set_index(sid, 0);
  snd_mixer_selem_id_set_name(sid, name);
  return snd_mixer_find_selem(g_mixer, sid);
}

// The handle, opened when empty: 0 or the open's result.
int Ready() { return g_mixer ? kDone : SetAlsaMixerOpen(); }

// A failed step: the line, the mixer closed, the result.
int Fail(int result, const char* fmt, const char* control) {
  kAlsaLog.Print(0, fmt, control);
  SetAlsaMixerClose();
  return result;
}

struct MicStep {
  const char* control;
  bool playbackSwitch;  // else a capture volume
  long on;              // its setting with the path on
  bool pause;           // 10 ms after switching it on
};

// The capture path in its order; the walk stops after these four.
const MicStep kMicPath[] = {
    {"LADC input Mixer LINEINL", true, 1, false},
    {"ADC volume", false, 160, true},
    {"ADC input gain control", false, 3, false},
    {"AIF1 ADC timeslot 0 volume", false, 160, true},
};

// The position of "ADC input gain control" in kMicPath. SetMicPath picks the result code by it, so
// reordering the table means changing this too.
constexpr size_t kGainStep = 2;

// Switching off walks the same order with 0 for each control and no pauses. A failure ends the
// walk, and the controls before it keep their new values.
int SetMicPath(bool on) {
  for (size_t i = 0; i < sizeof(kMicPath) / sizeof(kMicPath[0]); ++i) {
    const MicStep& step = kMicPath[i];
    snd_mixer_elem_t* e = FindControl(step.control);
    if (!e) return Fail(kNotFound, "[ALSA MIC] selem id find failed.........\n", step.control);
    long value = on ? step.on : 0;
    int err = step.playbackSwitch ? snd_mixer_selem_set_playback_switch_all(e, static_cast<int>(value))
                                  : snd_mixer_selem_set_capture_volume_all(e, value);
    if (err < 0) {
      return Fail(i == kGainStep && on ? kSet : kRange, "[ALSA MIC] %s set error........\n", step.control);
    }
    if (on && step.pause) g_pause(10);
  }
  return kDone;
}

// Integer division rounds down: with a maximum of 31, 50 percent is 1550 / 100 = 15 and 1 percent
// is 0. The caller has already brought percent into 0..100.
int SetSpeakerLevel(long percent) {
  snd_mixer_elem_t* e = FindControl(kSpeakerControl);
  if (!e) return Fail(kNotFound, "[ALSA SPK] selem id find failed.........\n", kSpeakerControl);
  long min = 0, max = 0;
  if (snd_mixer_selem_get_playback_volume_range(e, &min, &max) < 0)
    return Fail(kRange, "[ALSA SPK] %s set error........\n", kSpeakerControl);
  // The minimum is ignored: the codec's ranges start at 0.
  if (snd_mixer_selem_set_playback_volume_all(e, max * percent / 100) < 0)
    return Fail(kSet, "[ALSA SPK] %s set error........\n", kSpeakerControl);
  return kDone;
}

}  // namespace

int SetAlsaMixerOpen() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_mixer) return kDone;
  // Asked before alsa-lib is touched; a refusal shares its result with a failed snd_mixer_open.
  if (!BoardGuardSound("SetAlsaMixerOpen")) return kOpen;
  // The handle stays local until attach, register and load have all passed, so g_mixer never holds
  // a half-prepared mixer.
  snd_mixer_t* m = nullptr;
  int err = snd_mixer_open(&m, 0);
  if (err < 0) {
    kAlsaLog.Print(0, "[ALSA] snd_mixer_open error: %s\n", snd_strerror(err));
    return kOpen;
  }
  int result = kDone;
  if ((err = snd_mixer_attach(m, kCard)) < 0) {
    kAlsaLog.Print(0, "[ALSA] snd_mixer_attach %s error: %s\n", kCard, snd_strerror(err));
    result = kAttach;
  } else if ((err = snd_mixer_selem_register(m, nullptr, nullptr)) < 0) {
    kAlsaLog.Print(0, "[ALSA] snd_mixer_selem_register error: %s\n", snd_strerror(err));
    result = kRegister;
  } else if ((err = snd_mixer_load(m)) < 0) {
    kAlsaLog.Print(0, "[ALSA] snd_mixer_load error: %s\n", snd_strerror(err));
    result = kLoad;
  }
  if (result != kDone) {
    snd_mixer_close(m);
    return result;
  }
  g_mixer = m;
  return kDone;
}

void SetAlsaMixerClose() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  kAlsaLog.Print(0, "\33[1;37;44m[ALSA] snd_mixer close !!!!\33[1;37;40m\n");
  // Clearing the pointer lets a second close pass without effect and makes Ready open again.
  if (g_mixer) snd_mixer_close(g_mixer);
  g_mixer = nullptr;
}

int SetAlsaVolume(int device, long percent) {
  // Checked ahead of the open, so an unknown device leaves the mixer as it was. SetAlsaMixerVolume
  // has no such check and treats every device but 0 as the speaker.
  if (device != kAlsaDeviceSpeaker && device != kAlsaDeviceMic) return 1;
  return SetAlsaMixerVolume(device, percent);
}

int SetAlsaMixerVolume(int device, long percent) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  int r = Ready();
  if (r != kDone) return r;
  // Decided before the range check: for the microphone 150 just means on and -5 off, with no log
  // line.
  if (device == kAlsaDeviceMic) return SetMicPath(percent > 0);
  if (percent < 0 || percent > 100) {
    long taken = percent < 0 ? 0 : 100;
    kAlsaLog.Print(-1, "SetAlsaMixerVolume: %ld %% is outside 0-100, taken as %ld\n", percent, taken);
    percent = taken;
  }
  return SetSpeakerLevel(percent);
}

int SetAlsaMixerMute(int device, const char* control, int on) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  int r = Ready();
  if (r != kDone) return r;
  if (!control) control = "";
  snd_mixer_elem_t* e = FindControl(control);
  if (!e) return Fail(kNotFound, "[ALSA MUTE] %s selem id find failed.........\n", control);
  bool playback = device != 0;
  // A control without the wanted switch is turned down here, before any write, and closes the
  // mixer like other failures.
  if (playback ? !snd_mixer_selem_has_playback_switch(e) : !snd_mixer_selem_has_capture_switch(e))
    return Fail(kRange, "[ALSA MUTE] %s has no such switch........\n", control);
  int err = playback ? snd_mixer_selem_set_playback_switch_all(e, on ? 1 : 0)
                     : snd_mixer_selem_set_capture_switch_all(e, on ? 1 : 0);
  if (err < 0) return Fail(kSet, "[ALSA MUTE] %s set error........\n", control);
  return kDone;
}

int SetAlsaMute(int enable, int on) { return enable ? SetAlsaMixerMute(kAlsaDeviceSpeaker, "Line", on) : 1; }

int AlsaMixerIsOpen() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_mixer ? 1 : 0;
}

void AlsaMixerSetPauseForTest(AlsaMixerPauseFn fn) { g_pause.Set(fn); }
