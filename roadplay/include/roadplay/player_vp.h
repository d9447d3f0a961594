// The player wrapper: the playback process's one player of libpvxplayer, the
// records it hands to the library, the display layouts and the library's
// events turned into requests on the process's own queue (3000).
//
// Every operation but the event callback runs on the process's inter-process
// thread. Results follow the library (0 success) unless said otherwise.
// Without a player (a failed PLAYER_VP_Init) every operation logs
// "No player handle!" (PLAYER_VP_Reset excepted) and fails.
#pragma once

#include <cstdint>

#include "common/records_player.h"
#include "libpvxplayer/libpvxplayer.h"

// The screen the layouts are made for.
constexpr int kPlayerVpScreenWidth = 480;
constexpr int kPlayerVpScreenHeight = 320;
// Degrees the display record asks for.
constexpr int kPlayerVpRotation = 270;

// Placement of one track in a layout.
struct VIDEO_SETTING {
  int32_t startx;
  int32_t starty;
  int32_t width;
  int32_t height;
  int32_t enable;  // 1 shown
  int32_t flip;
  int32_t top;  // a higher value lies above a lower one
  int32_t lr;
  int32_t zoom;
};
static_assert(sizeof(VIDEO_SETTING) == 36, "nine 32-bit values");

// Fills settings[0..3] with layout for trackCount tracks (a count below 0 is
// 0, above 4 is 4). A layout outside 1..13 is layout 0; with one track every
// layout shows track 0 on the whole screen. Entries past the count are zero.
void GetPlayPipPositionValue(int trackCount, int layout, VIDEO_SETTING settings[PVXPLAYER_MAX_TRACK]);

// Reads BB_DEBUG_PLAYER_VP, takes the log buffer, starts the trace, the
// framework and the player: 1 with a player, 0 without.
int PLAYER_VP_Init();
// Ends the player, the trace and the framework and frees the log buffer;
// nothing is logged afterwards.
void PLAYER_VP_DeInit();

// Describes what to play: up to four paths (null or "" is none), the file
// count (1 or less: the streams of path0) and the still flag (1: path0 is a
// picture). 0; -1 without a player or for a path of 64 characters or more
// (then nothing is called).
int PLAYER_VP_SetParam(const char* path0, const char* path1, const char* path2, const char* path3, int fileCount,
                       int imageFlag);
// Hands the layout's display records to the library: 1 (0 without a player).
int PLAYER_VP_SetDisplay(int trackCount, int layout);
// Sets the layout first when display > 0, then plays.
int PLAYER_VP_Play(int trackCount, int layout, int display);
int PLAYER_VP_Stop();
int PLAYER_VP_Reset();
int PLAYER_VP_Pause();
int PLAYER_VP_Resume();
// To ms from the start (a negative position is the start).
int PLAYER_VP_Seek(int ms);
// By the magnitude of ms; type and sync are only logged.
int PLAYER_VP_FF(int type, int ms, int sync);
int PLAYER_VP_Rewind(int type, int ms, int sync);
// The length: 1 and ms set, or 0 with ms untouched.
int PLAYER_VP_GetLen(int* ms);
// The position: 0 and ms set, or 1 with ms untouched.
int PLAYER_VP_GetPos(int* ms);
// Zooms to {x, y, lw, lh} when step > 0, else removes the zoom: 1 (0 without
// a player or a record).
int PLAYER_VP_Zoom(const ROADPLAY_ZOOM* zoom);
int PLAYER_VP_Capture(const char* path, int quality);
// A frame request of the library's 184 bytes: 1 when the library took it,
// else 0 (also for another size or no request).
int PLAYER_VP_GetThumbnail(const void* request, int size);
// Tracks, their sizes and the length of the described media: 1, or 0
// without a player or when the library fails. widths and heights hold four.
int PLAYER_VP_GetInfo(int fileCount, int* trackCount, int* widths, int* heights, int* duration);

// The library's event callback: posts (PlayerVRCommand) or logs only.
void PLAYER_VP_Cb(void* user, PVXPLAYER_HANDLE handle, int64_t value, int event);
// Not used.
void PLAYER_VP_RawCallback(void* user, const void* data, int size);

// A "[PLAYER VP] " line of that level, from the level of BB_DEBUG_PLAYER_VP.
void PLAYER_VP_Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
