// The player pipeline: up to four recordings (or the video streams of one)
// opened, decoded and presented on the monotonic clock, with pause, seek,
// jumps and events.
//
// Every call takes the handle and returns 0 for success or a negative code:
// -1 general failure (the file is no playable recording), -2 invalid argument
// or null handle, -3 wrong state (no media, not playing, or a call from the
// player's own thread that would have to wait for itself), -4 I/O (a file
// cannot be opened or read). Durations and positions are milliseconds.
//
// Tracks: with one file (count 1 or less) each of its video streams is a
// track (the first four); with two to four files, file i's first video
// stream is track i. A frame's time is its index x scale / rate of its
// stream, since the recordings carry no time stamps.
//
// Events come through the callback on the player's play thread, or on the
// caller's thread for STOP and for a still picture's START and ERR, never
// with a lock of the library held: the
// callback may call the library again (Stop, Reset, SetMedia and Deinit
// excepted: from the play thread they refuse with -3).
//
// The records keep the board's 32-bit little-endian layout; fields known only
// by their offset are named after it (f278 is the byte at offset 278).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PVXPLAYER_Context* PVXPLAYER_HANDLE;

#define PVXPLAYER_MAX_TRACK 4
#define PVXPLAYER_PATH_SIZE 64
// Largest picture side a track may have.
#define PVXPLAYER_MAX_SIDE 4096

// ---- Results ----
#define PVXPLAYER_OK 0
#define PVXPLAYER_ERR_GENERAL (-1)
#define PVXPLAYER_ERR_INVALID (-2)
#define PVXPLAYER_ERR_STATE (-3)
#define PVXPLAYER_ERR_IO (-4)

// ---- Events (the callback's fourth argument) ----
#define PVX_EVT_NONE 0
#define PVX_EVT_START 1   // play began; before its first frame
#define PVX_EVT_STOP 2    // a running play was stopped (Stop, Reset, SetMedia)
#define PVX_EVT_EOS 3     // the shortest track ended; once per play
#define PVX_EVT_POS 4     // a seek or jump reached its target; value: the position
#define PVX_EVT_DFLOW 64  // reserved for a display that falls behind; not sent
#define PVX_EVT_ERR 99    // reading or decoding failed during play; at most once a second

// (user, handle, value, event). value: the position in ms for POS and EOS,
// the negative result for ERR, 0 otherwise.
typedef void (*PVXPLAYER_CALLBACK)(void* user, PVXPLAYER_HANDLE handle, int64_t value, int event);

// ---- Records ----

// What to play (280 bytes).
typedef struct PVXPLAYER_MEDIA {
  char path[PVXPLAYER_MAX_TRACK][PVXPLAYER_PATH_SIZE];  // 0: board paths, NUL-terminated; entry i < count
  int32_t count;                                        // 256: files, 0 or 1 for the streams of path 0
  int32_t f260;                                         // 260: 0
  int32_t multiDecoder;                                 // 264: 1 for more than one track
  uint8_t still;                                        // 268: 1 for a still picture (JPEG at path 0)
  uint8_t f269[7];                                      // 269
  uint8_t reuseDecoder;                                 // 276: 1
  uint8_t zoomSupport;                                  // 277: 1
  uint8_t f278;                                         // 278: 1
  uint8_t f279;                                         // 279: 0
} PVXPLAYER_MEDIA;

// Placement of one track on the screen (64 bytes, sixteen words).
typedef struct PVXPLAYER_DISPLAY {
  int32_t f0;            // 0
  int32_t screenWidth;   // 4: 480
  int32_t screenHeight;  // 8: 320
  int32_t f12, f16, f20, f24;
  int32_t x;             // 28
  int32_t y;             // 32
  int32_t width;         // 36
  int32_t height;        // 40
  int32_t top;           // 44: a higher value lies above a lower one
  int32_t enable;        // 48: 1 shown
  int32_t rotation;      // 52: degrees
  int32_t flip;          // 56
  int32_t track;         // 60
} PVXPLAYER_DISPLAY;

// Zoom window in source pixels of the zoomed track; four zeros: no zoom.
typedef struct PVXPLAYER_ZOOM {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} PVXPLAYER_ZOOM;

// Frame extraction request (184 bytes).
typedef struct PVXPLAYER_FRAME_REQUEST {
  int32_t track;       // 0
  int32_t positionMs;  // 4: -1 for the picture shown now
  int32_t width;       // 8: output size, 0 for the track's own
  int32_t height;      // 12
  int32_t quality;     // 16: JPEG quality 1-100
  char path[152];      // 20: output file (board path)
  uint8_t f172;        // 172: set to 1 by the player wrapper
  uint8_t f173[11];    // 173
} PVXPLAYER_FRAME_REQUEST;

// One video stream of a file (596 bytes).
typedef struct PVXPLAYER_STREAM_INFO {
  uint32_t codec;       // 0: FourCC, "H264" or "H265"
  int32_t width;        // 4
  int32_t height;       // 8
  int32_t rate;         // 12: frames per second = rate / scale
  int32_t scale;        // 16
  int32_t frames;       // 20: whole frames in the file
  int32_t keyFrames;    // 24
  uint8_t f28[524];     // 28
  uint32_t duration;    // 552: ms, frames x scale / rate
  uint8_t f556[40];     // 556
} PVXPLAYER_STREAM_INFO;

// One file (2,980 bytes).
typedef struct PVXPLAYER_MEDIA_INFO {
  int32_t index;          // 0: file index
  uint32_t duration;      // 4: ms, the shortest of the video streams taken
  int32_t indexed;        // 8: 1 with an index; 0 for a cut file, measured from its chunks
  int32_t hasAudio;       // 12: 1 when the file holds sound
  int32_t videoCount;     // 16: video streams taken (at most 4)
  char path[PVXPLAYER_PATH_SIZE];  // 20
  uint8_t f84[492];       // 84
  uint32_t audioDuration; // 576: ms
  int32_t audioRate;      // 580: samples per second
  int32_t audioChannels;  // 584
  int32_t audioBits;      // 588
  uint8_t f592[4];        // 592
  PVXPLAYER_STREAM_INFO stream[PVXPLAYER_MAX_TRACK];  // 596 + 596 i
} PVXPLAYER_MEDIA_INFO;

// ---- Calls ----

// A player whose events go to callback (may be null) with user. Null when it
// cannot be made.
PVXPLAYER_HANDLE PVXPLAYER_Init(PVXPLAYER_CALLBACK callback, void* user);
// Stops, joins every thread and frees the player; no callback comes after it.
int PVXPLAYER_Deinit(PVXPLAYER_HANDLE handle);

// Opens the files at once (a running play is stopped first). On failure no
// media are kept.
int PVXPLAYER_SetMedia(PVXPLAYER_HANDLE handle, const PVXPLAYER_MEDIA* media);
// The information of file index (0 to files - 1) of the current media.
int PVXPLAYER_GetMediaInfo(PVXPLAYER_HANDLE handle, int index, PVXPLAYER_MEDIA_INFO* info);

// Plays from 0; START, then the frames, then EOS at the end of the shortest
// track. -3 without media or while a play runs.
int PVXPLAYER_Play(PVXPLAYER_HANDLE handle);
int PVXPLAYER_Pause(PVXPLAYER_HANDLE handle);   // -3 unless playing
int PVXPLAYER_Resume(PVXPLAYER_HANDLE handle);  // -3 unless paused
// mode 0: stops at once and sends STOP; the media stay.
int PVXPLAYER_Stop(PVXPLAYER_HANDLE handle, int mode);
// Stops and forgets the media.
int PVXPLAYER_Reset(PVXPLAYER_HANDLE handle);

// type 1: to ms from the start. The key frame at or before the target is
// decoded and the frames before the target are dropped; then POS. A target at
// or past the end gives EOS. While paused the target's picture is shown and
// the play stays paused. -3 when no play runs.
int PVXPLAYER_Seek(PVXPLAYER_HANDLE handle, int type, uint64_t ms);
// Relative to the position (or to a seek not done yet), clamped to 0.
int PVXPLAYER_Forward(PVXPLAYER_HANDLE handle, uint64_t ms);
int PVXPLAYER_Rewind(PVXPLAYER_HANDLE handle, uint64_t ms);

// The shortest track's length; -3 without media.
int PVXPLAYER_GetDuration(PVXPLAYER_HANDLE handle, uint64_t* ms);
// The time of the last presented frame of track 0 (0 when stopped), or the
// target of a seek or jump not yet presented; -3 without media.
int PVXPLAYER_GetPlayPos(PVXPLAYER_HANDLE handle, uint64_t* ms);

// ---- Display side ----
// The enabled tracks' latest frames, lowest top first, scaled into their
// rectangles of the 480x320 screen (video layer 0 of the simulated display).
// A still picture (media byte 268 = 1): path 0 is a JPEG of at most
// 8192x8192, read and shown as track 0 by Play (-1 and ERR when it cannot be);
// START, never EOS; duration and position 0; no pause or seek.

// One record per track, keyed by its track field (0-3, else -2). A record
// for a track the media lack, with enable 0, or a size <= 0 draws nothing.
// While paused the play resumes.
int PVXPLAYER_SetDisplay(PVXPLAYER_HANDLE handle, const PVXPLAYER_DISPLAY* display);
// The window of the zoom track (the shown track with the largest area, the
// highest top among equals), clamped to its picture, over the whole screen;
// the other tracks are not drawn. Four zeros: no zoom. A width or height <= 0
// otherwise: -1, the zoom stays. It stays across Play.
int PVXPLAYER_Zoom(PVXPLAYER_HANDLE handle, const PVXPLAYER_ZOOM* zoom);
// A JPEG (quality 1-100) of the zoom track's current frame at its own size,
// without the zoom, at path (board path): through a temporary file in the
// same folder, synced and renamed. 0, or -1 when nothing is shown or the file
// cannot be written (nothing is left then).
int PVXPLAYER_Capture(PVXPLAYER_HANDLE handle, const char* path, int quality);
// Not offered: always -1 (logged). Nothing in the system sends the request.
int PVXPLAYER_ExtractFrame(PVXPLAYER_HANDLE handle, const PVXPLAYER_FRAME_REQUEST* request);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(PVXPLAYER_MEDIA) == 280 && offsetof(PVXPLAYER_MEDIA, count) == 256 &&
                  offsetof(PVXPLAYER_MEDIA, multiDecoder) == 264 && offsetof(PVXPLAYER_MEDIA, still) == 268 &&
                  offsetof(PVXPLAYER_MEDIA, reuseDecoder) == 276 && offsetof(PVXPLAYER_MEDIA, zoomSupport) == 277 &&
                  offsetof(PVXPLAYER_MEDIA, f278) == 278,
              "media description layout");
static_assert(sizeof(PVXPLAYER_DISPLAY) == 64 && offsetof(PVXPLAYER_DISPLAY, screenWidth) == 4 &&
                  offsetof(PVXPLAYER_DISPLAY, x) == 28 && offsetof(PVXPLAYER_DISPLAY, top) == 44 &&
                  offsetof(PVXPLAYER_DISPLAY, enable) == 48 && offsetof(PVXPLAYER_DISPLAY, rotation) == 52 &&
                  offsetof(PVXPLAYER_DISPLAY, track) == 60,
              "display record layout");
static_assert(sizeof(PVXPLAYER_ZOOM) == 16, "zoom window layout");
static_assert(sizeof(PVXPLAYER_FRAME_REQUEST) == 184 && offsetof(PVXPLAYER_FRAME_REQUEST, path) == 20 &&
                  offsetof(PVXPLAYER_FRAME_REQUEST, f172) == 172,
              "frame request layout");
static_assert(sizeof(PVXPLAYER_STREAM_INFO) == 596 && offsetof(PVXPLAYER_STREAM_INFO, width) == 4 &&
                  offsetof(PVXPLAYER_STREAM_INFO, height) == 8 && offsetof(PVXPLAYER_STREAM_INFO, duration) == 552,
              "stream information layout");
static_assert(sizeof(PVXPLAYER_MEDIA_INFO) == 2980 && offsetof(PVXPLAYER_MEDIA_INFO, duration) == 4 &&
                  offsetof(PVXPLAYER_MEDIA_INFO, hasAudio) == 12 && offsetof(PVXPLAYER_MEDIA_INFO, videoCount) == 16 &&
                  offsetof(PVXPLAYER_MEDIA_INFO, audioDuration) == 576 && offsetof(PVXPLAYER_MEDIA_INFO, stream) == 596,
              "media information layout");
#endif
