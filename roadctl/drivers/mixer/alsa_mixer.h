// The mixer functions: the speaker's level and the microphone's capture path
// on the simple mixer of card "default" (alsa-lib). One mixer handle for the
// process opens at the first set and stays open; a failure closes it, and
// the next call opens it again. Results: 0 done, 1 another device (not the
// speaker or the microphone), 2 open failed, 3 attach failed, 4 element
// registration failed, 5 load failed, 6 control not found, 7 range query or
// switch failed (or switch missing), 8 value set failed.
//
// The calls are serialised, so the prompt player's thread and the state
// machine's may set levels at once.
#pragma once

constexpr int kAlsaDeviceMic = 0;
constexpr int kAlsaDeviceSpeaker = 2;

// Opens the mixer (a no-op when open): 0, or 2..5.
int SetAlsaMixerOpen();
// Prints the close line, closes the mixer; the handle is empty afterwards.
void SetAlsaMixerClose();
// Speaker (2) and microphone (0) go to SetAlsaMixerVolume; another device: 1.
int SetAlsaVolume(int device, long percent);
// Device 0: the microphone path on (percent > 0) at its fixed levels, or off
// (0). Another device: "lineout volume" at max x percent / 100 (percent taken
// within 0..100).
int SetAlsaMixerVolume(int device, long percent);
// The control's playback switch (device non-zero) or capture switch (0): 1
// when on is non-zero, else 0.
int SetAlsaMixerMute(int device, const char* control, int on);
// SetAlsaMixerMute(2, "Line", on) when enable is non-zero, else 1.
int SetAlsaMute(int enable, int on);

// 1 while the handle is open.
int AlsaMixerIsOpen();
// The 10 ms pauses of the microphone path; null restores the real pause.
using AlsaMixerPauseFn = void (*)(int ms);
void AlsaMixerSetPauseForTest(AlsaMixerPauseFn fn);
