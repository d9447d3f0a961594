// The controller's voice-prompt wrappers: whether and how loud a prompt is
// queued on the prompt player (CAudio), and the waits and removals around
// it. Prompt ids are the table's (roadctl/posts/wav_table.h); for an id
// outside 0..270 every wrapper logs and returns 0 without queueing.
#pragma once

#include "roadctl/posts/wav_table.h"

// Queues id, then id2 and id3 (-1 for none) at volume: 1 when queued, else 0.
// In order: nothing during a quick power-off; the touch sound (52) only when
// nothing plays (and, once settings are loaded, at a volume above 0), always
// 0; at volume 0 only the prompts that must be heard, at the step-1 volume;
// a negative volume only before settings are loaded. priority > 0 puts them
// at the head of the queue.
int AppPlayWavFiles(int id, int id2, int id3, int volume, int priority);
// At the speaker's current volume.
int AppPlayWav(int id, int priority);
int AppPlayWavs(int id, int id2, int id3, int priority);
int AppPlayWavVolume(int id, int volume, int priority);
int AppPlayWavsVolume(int id, int id2, int id3, int volume, int priority);

// Until the queue has played out (the power-off form in 10 ms steps), or
// stopped at once; the speaker is muted afterwards when mute is not 0. 1.
int AppPlayStopWait(int mute);
int AppPowerOffPlayStopWait(int mute);
int AppPlayStopNoWait(int mute);
// The first / every queued entry of id / of first..last removed: the
// player's result (1, or -1 for an empty queue), 0 without a player.
int AppDeleteWav(int id);
int AppDeleteAllWav(int id);
int AppDeleteRangeWav(int first, int last);

// Not called by the controller.
int AppPlayStopWaitWithBatteryCheck(int mute);
int AppPlayAutoMute(int on);
// Until a prompt plays (at most 200 ms): 1 started, 0 not.
int AppPlayWait();
// True while the player has queued entries or plays.
bool AppPlayBusy();
// Plays id in the caller's thread at the speaker's volume (nothing while
// another plays); AppDirectPlayWav2 plays only prompt 1, with "aplay -t wav".
int AppDirectPlayWav(int id);
int AppDirectPlayWav2(int id);

// Tests: every wrapper call as "Name(args)" ("AppPlayWav(8, 0)"), before it
// acts. Off (null) in the program.
using AppWavTraceFn = void (*)(const char* call);
void AppWavSetTrace(AppWavTraceFn trace);
