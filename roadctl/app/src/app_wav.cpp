// The voice-prompt wrappers: the play rules in front of the prompt player.
#include "roadctl/app_wav.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <iterator>

#include "drivers/audio/audio.h"
#include "drivers/manager/device_drv.h"
#include "drivers/speaker/speaker.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_service_trace.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_state.h"

namespace {

constexpr int kTouch = APP_WAV_TOUCH;

// Played even with the speaker off (volume 0), at the step-1 volume.
constexpr int kHeardWhenOff[] = {1,   2,   3,   4,   5,   6,   8,   9,   10,  11,  12,  16,  24,  25,
                                 30,  31,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  49,  56,
                                 57,  62,  64,  68,  69,  70,  71,  72,  73,  75,  76,  77,  78,  79,
                                 96,  111, 112, 113, 114, 115, 120, 142, 173, 204, 237, 261, 262, 263};
// Checked while compiling: an id out of order or listed twice stops the build. Otherwise the
// binary search in PlayFiles could miss an id that is in the list and drop its prompt.
constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kHeardWhenOff); ++i)
    if (kHeardWhenOff[i - 1] >= kHeardWhenOff[i]) return false;
  return true;
}
static_assert(Ascending(), "ascending, for the search");

// Atomic because the hook may be exchanged by one thread while another is inside a wrapper.
std::atomic<AppWavTraceFn> g_trace{nullptr};

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments of each Trace call against its format string.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  AppTraceCall(g_trace.load(), format, ap);
  va_end(ap);
}

// An id that is a table entry, or -1 for none where none is allowed.
bool ValidIds(const char* fn, int id, int id2, int id3) {
  // The first id has to be in the table; -1 counts as "none" for the second and third only. All
  // three are looked at before the one log line is written.
  bool ok = GetWavPathByIndex(id) != nullptr;
  for (int more : {id2, id3})
    if (more != -1 && !GetWavPathByIndex(more)) ok = false;
  if (!ok) AppDebug(-1, "%s - invalid prompt id:%d, %d, %d\n", fn, id, id2, id3);
  return ok;
}

// Without a speaker driver the volume is 0, which PlayFiles takes as speaker off: then only the
// ids in kHeardWhenOff are let through.
int SpeakerVolume() { return speakerDrv ? speakerDrv->GetVolume() : 0; }

// The caller must have checked audioDrv. The result is 1 once the record is handed over, whatever
// the player does with it.
int Queue(int id, int id2, int id3, int volume, int priority) {
  WAV_FILE wav;
  wav.id = id;
  wav.id2 = id2;
  wav.id3 = id3;
  wav.volume = volume;
  AppDebug(3, "AppPlayWavFiles - id:%d, %d, %d, volume:%d, priority:%d\n", id, id2, id3, volume, priority);
  if (priority > 0) {
    audioDrv->HighPriorityPlay(wav);
  } else {
    audioDrv->Play(wav);
  }
  return 1;
}

// Holds the rules for all queued prompts. Refusals come in a fixed order: quick power-off, bad id,
// no player, then volume. 1 means handed to the player, 0 means refused, except for the touch
// sound, which gives 0 either way.
int PlayFiles(int id, int id2, int id3, int volume, int priority) {
  if (AppGetPrivateState().quickPowerOff) {
    AppDebug(0, "AppPlayWav Skipped. Set quick power off. id:%d, priority:%d\n", id, priority);
    return 0;
  }
  if (!ValidIds("AppPlayWavFiles", id, id2, id3)) return 0;
  if (!audioDrv) {
    AppDebug(1, "AppPlayWavFiles - no prompt player. id:%d\n", id);
    return 0;
  }
  // Before the settings are loaded a volume of 0 or less does not silence the touch sound, and a
  // negative volume goes on to the player for the other ids.
  int loaded = IsSystemSettingLoad();
  if (id == kTouch) {
    // Never queued behind another prompt.
    if ((loaded && volume <= 0) || audioDrv->Busy() || audioDrv->PlayStatus() != 0) return 0;
    Queue(id, id2, id3, volume, priority);
    // Gives 0 although the sound was handed over, so a caller cannot tell a played touch from a
    // dropped one.
    return 0;
  }
  // Also holds for an explicit 0 from AppPlayWavVolume. Example: id 8 is in the list and plays at
  // the volume of step 1; id 7 is not and is dropped without a log line.
  if (volume == 0) {
    if (!std::binary_search(std::begin(kHeardWhenOff), std::end(kHeardWhenOff), id)) return 0;
    volume = GetSpeakerVolumeValueParam(1);
  } else if (volume < 0 && loaded) {
    AppDebug(0, "AppPlayWav(id:%d, volume:%d) load:%d, ment:%d, s-volume:%d\n", id, volume, loaded,
             GetVoiceMentValue(), GetSpeakerVolumeValue());
    return 0;
  }
  return Queue(id, id2, id3, volume, priority);
}

// Deletes by record: the player's result, 0 without a player or for a bad id.
template <typename Op>
int Remove(const char* fn, int id, Op op) {
  // op uses audioDrv without a check of its own, so the test for a player has to stay in front of
  // it.
  if (!ValidIds(fn, id, -1, -1)) return 0;
  if (!audioDrv) return 0;
  WAV_FILE wav;
  wav.id = id;
  return op(wav);
}

// Logs "<name> - Mute:<mute>", waits or stops with op, then mutes when asked: 1.
int WaitOrStop(const char* name, int (CAudio::*op)(), int mute) {
  // The mute comes after the wait, so a waiting op lets the prompt finish before the speaker goes
  // silent. A missing player or speaker is skipped and the result is still 1.
  AppDebug(0, "%s - Mute:%d\n", name, mute);
  if (audioDrv) (audioDrv->*op)();
  if (mute && speakerDrv) speakerDrv->Mute();
  return 1;
}

}  // namespace

void AppWavSetTrace(AppWavTraceFn trace) { g_trace.store(trace); }

// As in the other wrappers that trace, the hook is called before any rule is applied, so it sees
// refused calls too.
int AppPlayWavFiles(int id, int id2, int id3, int volume, int priority) {
  Trace("AppPlayWavFiles(%d, %d, %d, %d, %d)", id, id2, id3, volume, priority);
  return PlayFiles(id, id2, id3, volume, priority);
}

int AppPlayWav(int id, int priority) {
  Trace("AppPlayWav(%d, %d)", id, priority);
  return PlayFiles(id, -1, -1, SpeakerVolume(), priority);
}

int AppPlayWavs(int id, int id2, int id3, int priority) {
  Trace("AppPlayWavs(%d, %d, %d, %d)", id, id2, id3, priority);
  return PlayFiles(id, id2, id3, SpeakerVolume(), priority);
}

// Takes the caller's volume in place of the speaker's, but the volume rules of PlayFiles still
// apply to it.
int AppPlayWavVolume(int id, int volume, int priority) {
  Trace("AppPlayWavVolume(%d, %d, %d)", id, volume, priority);
  return PlayFiles(id, -1, -1, volume, priority);
}

int AppPlayWavsVolume(int id, int id2, int id3, int volume, int priority) {
  Trace("AppPlayWavsVolume(%d, %d, %d, %d, %d)", id, id2, id3, volume, priority);
  return PlayFiles(id, id2, id3, volume, priority);
}

int AppPlayStopWait(int mute) {
  Trace("AppPlayStopWait(%d)", mute);
  return WaitOrStop("AppPlayStopWait", &CAudio::WaitEnd, mute);
}

int AppPowerOffPlayStopWait(int mute) {
  Trace("AppPowerOffPlayStopWait(%d)", mute);
  return WaitOrStop("AppPowerOffPlayStopWait", &CAudio::WaitPowerOffEnd, mute);
}

int AppPlayStopNoWait(int mute) {
  Trace("AppPlayStopNoWait(%d)", mute);
  return WaitOrStop("AppPlayStopNoWait", &CAudio::Stop, mute);
}

int AppDeleteWav(int id) {
  Trace("AppDeleteWav(%d)", id);
  return Remove("AppDeleteWav", id, [](WAV_FILE wav) { return audioDrv->Delete(wav); });
}

int AppDeleteAllWav(int id) {
  Trace("AppDeleteAllWav(%d)", id);
  return Remove("AppDeleteAllWav", id, [](WAV_FILE wav) { return audioDrv->DeleteAll(wav); });
}

int AppDeleteRangeWav(int first, int last) {
  Trace("AppDeleteRangeWav(%d, %d)", first, last);
  if (!ValidIds("AppDeleteRangeWav", first, last, -1)) return 0;
  if (!audioDrv) return 0;
  WAV_FILE from, to;
  from.id = first;
  to.id = last;
  return audioDrv->DeleteRange(from, to);
}

// The battery check needs the supply reading of the battery driver, which it
// does not offer yet: the wait is the plain one.
int AppPlayStopWaitWithBatteryCheck(int mute) {
  Trace("AppPlayStopWaitWithBatteryCheck(%d)", mute);
  // Logs under the name of the plain wait; only the trace call above tells the two apart.
  return WaitOrStop("AppPlayStopWait", &CAudio::WaitEnd, mute);
}

int AppPlayAutoMute(int on) {
  Trace("AppPlayAutoMute(%d)", on);
  if (!audioDrv) return 0;
  audioDrv->AutoMute(on);
  return 1;
}

int AppPlayWait() {
  Trace("AppPlayWait()");
  AppDebug(0, "AppPlayWait\n");
  return audioDrv ? audioDrv->WaitPlay() : 0;
}

// The same two conditions make PlayFiles drop a touch sound.
bool AppPlayBusy() { return audioDrv && (audioDrv->Busy() || audioDrv->PlayStatus() != 0); }

// Goes past PlayFiles: neither the quick power-off nor the speaker-off rule applies, and a volume
// of 0 is handed over unchanged.
int AppDirectPlayWav(int id) {
  Trace("AppDirectPlayWav(%d)", id);
  if (!ValidIds("AppDirectPlayWav", id, -1, -1) || !audioDrv) return 0;
  WAV_FILE wav;
  wav.id = id;
  wav.volume = SpeakerVolume();
  audioDrv->DirectPlay(wav);
  return 1;
}

int AppDirectPlayWav2(int id) {
  Trace("AppDirectPlayWav2(%d)", id);
  if (!ValidIds("AppDirectPlayWav2", id, -1, -1) || !audioDrv) return 0;
  audioDrv->DirectPlay2(id);
  return 1;
}
