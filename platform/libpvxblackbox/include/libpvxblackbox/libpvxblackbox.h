// The recorder pipeline: cameras, overlay, encoders, sound, data samples and
// the recording files, behind one handle per process.
//
// Every call takes the handle and returns 0 for success or a negative code:
// -1 general failure, -2 invalid argument or null handle, -3 wrong state
// (not started, already running, handle ended), -4 I/O. A null handle never
// crashes.
//
// Channel numbers: calls and callbacks of the media side are 0-based
// (0 = front: overlay, motion, lane, stop-and-go, PVXBB_SetVBitRate, the
// streaming channel); the file side is 1-based (1 = front: file names,
// file opened, file done, snapshot names and snapshot done). One recording is
// one AVI file holding every channel as its own video stream, front first;
// a snapshot is one JPEG file per channel.
//
// Callbacks run on the pipeline's own threads, never with a lock of the
// library held, so they may call the library again. The video file-name
// callback runs on the writer thread (which it must not stop); the overlay
// callbacks run on the channel threads; the others on one worker thread.
//
// The records keep the field order of the board's 32-bit layout; fields known
// only by their offset are named after it (f52 is the word at offset 52).
// Offsets are checked where pointers have 4 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

struct PVXBB_Context;
typedef PVXBB_Context* PVXBB_HANDLE;

constexpr int PVXBB_MAX_CHANNELS = 4;

// ---- Results ----
constexpr int PVXBB_OK = 0;
constexpr int PVXBB_ERR_GENERAL = -1;
constexpr int PVXBB_ERR_INVALID = -2;
constexpr int PVXBB_ERR_STATE = -3;
constexpr int PVXBB_ERR_IO = -4;

// ---- Recording kinds (status bits, rtype bits) and start types ----
constexpr int PVXBB_KIND_NORMAL = 1;
constexpr int PVXBB_KIND_EVENT = 2;
constexpr int PVXBB_KIND_PARK = 4;
constexpr int PVXBB_KIND_MANUAL = 8;
constexpr int PVXBB_STATUS_READY = 16;
constexpr int PVXBB_STATUS_LIVE = 64;

// ---- Callbacks of the media configuration ----
// (context, channel 0-3, level 0-255): at most five a second per channel,
// when the level reaches the channel's threshold of PVXBB_AdasControl.
typedef int (*PvxMotionCallback)(void* context, int channel, unsigned int level);
// (context, NV21 frame, channel, width, height): draws into the picture before
// it is encoded. With ISP debug mode on, the front's context is a text with
// the picture's statistics.
typedef int (*PvxTextOverlayCallback)(void* context, unsigned char* frame, int channel, int width, int height);
// (buffer, size, channel): fills the overlay line, which the pipeline draws
// with the font of the channel block.
typedef int (*PvxFontOverlayCallback)(char* buffer, int size, int channel);
// (frame, text, x, y, width, height): the OPD debug text of the front.
typedef int (*PvxOpdDebugCallback)(unsigned char* frame, char* text, int x, int y, int width, int height);
// (context, channel, result 1 left, 2 right, other).
typedef int (*PvxLaneCallback)(void* context, int channel, int result);
// (context, info, result 0 stop, 1 go, 2 wait, channel).
typedef int (*PvxStopNGoCallback)(void* context, void* info, int result, int channel);
// (data, length): each captured sound block while peeking.
typedef int (*PvxAudioDumpCallback)(void* data, int length);

// ---- Callbacks of Recordparam ----
// (file manager of the card entry, channel 1-based, kind, local time of the
// first picture or null, output of PVXBB_PATH_MAX bytes): writes the path
// (board path), or leaves it empty for no file.
constexpr int PVXBB_PATH_MAX = 256;
typedef int (*PvxFileNameCallback)(void* fileman, int channel, int kind, struct tm* start, char* output);
// (file manager, kind, channel, path): the new file exists.
typedef int (*PvxFileOpenedCallback)(void* fileman, int kind, int channel, const char* path);
// (file manager, kind, path, channel, bad): the file is closed. bad 0 good,
// 1 under a second of video, 2 an event file shorter than its pre-time, -1 a
// continuous file that reached its size limit before its duration.
typedef int (*PvxFileDoneCallback)(void* fileman, int kind, const char* path, int channel, int bad);
// Card check at every start: 0, or -1 to leave the card out.
typedef int (*PvxCardCheckCallback)(void);
// (context = Recordparam.handle, code, text): the pipeline stopped writing:
// an errno of a failed write ("write error"), 105 when the writer's queue
// overflowed.
typedef int (*PvxStopCallback)(void* context, int code, const char* text);

struct VvrJpegRequest;
// (database value, JPEG, length, request): the request's JPEG; the data and
// the request are valid during the call only.
typedef int (*PvxJpegDoneCallback)(int value, unsigned char* jpeg, int length, VvrJpegRequest* request);
// (index): the file of a play list at index, or null at its end.
typedef const char* (*PvxListCallback)(int index);

// ---- Media configuration (PVXBB_SetMedia) ----

// One channel (1140 bytes on the board).
struct VvrChannelConfig {
  const char* captureDevice;      // 0
  int32_t f4;                     // 4
  const char* displayDevice;      // 8 (dispdev)
  int32_t f12;                    // 12
  int32_t f16;                    // 16
  int32_t captureWidth;           // 20
  int32_t captureHeight;          // 24
  int32_t encodeWidth;            // 28
  int32_t encodeHeight;           // 32
  int32_t previewWidth;           // 36
  int32_t previewHeight;          // 40
  int32_t channel;                // 44
  int32_t bitrate;                // 48 bit/s
  int32_t f52;                    // 52
  int32_t f56;                    // 56
  int32_t f60;                    // 60
  int32_t f64;                    // 64
  int32_t captureEncodeBuffers;   // 68
  int32_t captureDisplayBuffers;  // 72
  int32_t captureFramerate;       // 76
  int32_t encodeFramerate;        // 80
  int32_t f84;                    // 84
  int32_t gop;                    // 88 frames between key frames, 0: one a second
  int32_t gopOverride;            // 92 non-zero: used as the GOP
  int32_t f96;                    // 96
  char captureFormat[4];          // 100 "NV21"
  char encodeFormat[4];           // 104 "H264"
  int32_t f108[129];              // 108
  int32_t f624;                   // 624
  int32_t f628;                   // 628
  int32_t codecClock;             // 632
  int32_t codecTrick;             // 636
  uint8_t f640;                   // 640
  uint8_t f641;                   // 641
  PvxMotionCallback motionCallback;  // 644
  int32_t f648[4];                // 648
  uint8_t eventjpeg;              // 664
  uint8_t userjpeg;               // 665
  uint8_t jpeg;                   // 666 the channel takes part in snapshots
  int32_t f668;                   // 668
  uint8_t textoverlay;            // 672 0: no overlay
  int32_t f676;                   // 676
  PvxTextOverlayCallback textCallback;      // 680
  PvxFontOverlayCallback fontCallback;      // 684
  PvxOpdDebugCallback opdCallback;          // 688
  uint8_t f692;                   // 692
  int32_t f696;                   // 696
  PvxLaneCallback laneCallback;   // 700
  uint8_t f704;                   // 704
  int32_t f708;                   // 708
  PvxStopNGoCallback stopngoCallback;  // 712
  int32_t f716;                   // 716
  int32_t f720[44];               // 720
  int32_t ispDebugMode;           // 896
  const char* opdPath;            // 900
  const char* fontPath;           // 904 board path, null: no font line
  int32_t fontSize;               // 908
  uint32_t textX;                 // 912 (a line too wide for the picture: drawn from 0)
  int32_t textY;                  // 916
  uint8_t drawDirect;             // 920
  int32_t f924[49];               // 924
  int32_t f1120;                  // 1120
  int32_t f1124;                  // 1124
  int32_t frontWDR;               // 1128
  int32_t f1132;                  // 1132
  int32_t f1136;                  // 1136
};

// The sound block (at 5712 on the board).
struct VvrAudioConfig {
  const char* device;             // 5712 "default"
  int32_t f4;                     // 5716
  int32_t sampleRate;             // 5720 16000
  int32_t bits;                   // 5724 16
  int32_t channels;               // 5728 1
  int32_t bitrate;                // 5732
  int32_t f24;                    // 5736
  int32_t f28;                    // 5740
  PvxAudioDumpCallback dumpCallback;  // 5744
  int32_t f36;                    // 5748
  int32_t f40;                    // 5752
  int32_t f44;                    // 5756
  int32_t f48[3];                 // 5760
};

// 5772 bytes on the board.
struct VvrMediaConfig {
  int32_t totalvideo;             // 0 channels, 1-4
  int32_t f4;                     // 4
  int32_t f8;                     // 8
  VvrChannelConfig channels[5];   // 12 (front, rears; only totalvideo used)
  VvrAudioConfig audio;           // 5712
};

// ---- Display (PVXBB_SetDisplay), 68 bytes ----
struct VvrDisplayEntry {
  int32_t f0;          // 0
  int32_t f4;          // 4
  int32_t startx;      // 8
  int32_t starty;      // 12
  int32_t width;       // 16
  int32_t height;      // 20
  int32_t toporder;    // 24
  int32_t enable;      // 28
  int32_t rotation;    // 32 (270)
  int32_t flip;        // 36
  int32_t channel;     // 40
  int32_t zoomX;       // 44
  int32_t zoomY;       // 48
  int32_t zoomWidth;   // 52
  int32_t zoomHeight;  // 56
  int32_t framerate;   // 60
  uint8_t f64;         // 64
};

// ---- Image tuning (PVXBB_SetISP) ----
struct VvrIspConfig {
  const char* path;  // tuning file (board path), may be empty
  int32_t version;
};

// ---- Start (PVXBB_Start) ----

// One card entry (188 bytes on the board).
struct RecordStorageParam {
  char name[12];                  // 0 "SD-1", "SD-2"
  int32_t f12;                    // 12
  int32_t enable;                 // 16
  int32_t infdur;                 // 20 ms
  int32_t prvevt;                 // 24 ms
  int32_t evtdur;                 // 28 ms
  int32_t prvprk;                 // 32 ms
  int32_t prkdur;                 // 36 ms
  int32_t prvusr;                 // 40 ms
  int32_t usrdur;                 // 44 ms
  int32_t margin;                 // 48
  int32_t fileformat;             // 52
  PvxFileNameCallback getFileName[4];     // 56 by kind 1, 2, 4, 8
  PvxFileNameCallback jpgGetFileName[2];  // 72 kinds 2 and 4, kind 8
  PvxFileOpenedCallback fileOpened;       // 80
  PvxFileDoneCallback recDone[6];         // 84 by kind 1, 2, 4, 8
  PvxFileDoneCallback jpegDone[2];        // 108 kinds 2 and 4, kind 8
  int32_t f116;                   // 116
  void* fileman;                  // 120 handed to the file callbacks
  int32_t rtype;                  // 124 kind bits this card records
  int32_t startrtype;             // 128 1 drive, 4 park time-lapse, 16 ready, 64 live
  uint8_t f132;                   // 132
  int32_t timelapse;              // 136 park time-lapse
  int32_t timelapse_fps;          // 140 play rate
  int32_t timelapse_pcnt;         // 144
  int32_t timelapse_dur;          // 148 ms of real time per file
  int32_t inf_timelapse;          // 152 drive time-lapse
  int32_t inf_timelapse_fps;      // 156
  int32_t inf_timelapse_pcnt;     // 160
  int32_t timeinfdur;             // 164
  int32_t f168;                   // 168 size limit of a file that is not pre-allocated
  uint8_t nooverfile;             // 172 1: an existing recording is never overwritten
  uint8_t delshortinf;            // 173
  char brand[8];                  // 174
  PvxCardCheckCallback startCallback;  // 184
};

// 1776 bytes on the board.
struct Recordparam {
  RecordStorageParam storage[3];  // 0
  int32_t parkcontrol;            // 564
  int32_t usemd;                  // 568 motion files from ready (status 4)
  PvxStopCallback stopCallback;   // 572
  void* handle;                   // 576 context of the stop callback
  int32_t network;                // 580
  int32_t f584[294];              // 584
  int32_t integrity;              // 1760
  int32_t f1764;                  // 1764
  int32_t f1768;                  // 1768
  int32_t f1772;                  // 1772
};

// ---- Thumbnail request (PVXBB_CaptureJpegCustom) ----
struct VvrJpegRequest {
  int32_t width;                  // 320
  int32_t height;                 // 180
  int32_t quality;                // 50, lowered until the JPEG fits
  int32_t maxSize;                // 16,384 bytes
  char path[128];                 // the recording it belongs to
  int32_t f144;                   // 144
  uint8_t f148;                   // 148
  PvxJpegDoneCallback callback;   // 152
};

// ---- Analysis switch (PVXBB_AdasControl), 520 bytes ----
struct VvrLaneControl {
  uint8_t enable;                 // 0
  int32_t ldwsDebug;              // 4
  int32_t framerate;              // 8
  int32_t width;                  // 12
  int32_t height;                 // 16
  int32_t ldwsLeftAngle;          // 20
  int32_t ldwsRightAngle;         // 24
  int32_t centerX;                // 28
  int32_t f32;                    // 32
  int32_t heightOffset_init;      // 36
  int32_t vertex_box_vgap;        // 40
  int32_t vertex_box_hgap;        // 44
  int32_t f48;                    // 48
  int32_t f52[52];                // 52
};

struct VvrStopNGoControl {
  uint8_t enable;                 // 260
  const char* weights;            // 264
  int32_t f268;                   // 268
  int32_t stopngoDebug;           // 272
  int32_t f276;                   // 276
  int32_t width;                  // 280
  int32_t height;                 // 284
  int32_t bonnetY;                // 288
  int32_t centerX;                // 292
  int32_t f296;                   // 296
  int32_t f300[40];               // 300
};

struct VvrMotionControl {
  uint8_t enable;                 // +0
  int32_t level;                  // +4 threshold
  int32_t f8;                     // +8
};

// A part whose bytes are not all zero starts that analysis (a motion part
// replaces the motion set-up of all four channels); a record of zeros only
// stops all of them.
struct VvrAdasControl {
  VvrLaneControl lane;            // 0
  VvrStopNGoControl stopngo;      // 260
  VvrMotionControl motion[4];     // 460
  int32_t f508[3];                // 508
};

// ---- Streaming (PVXBB_StreamingControl) ----
struct StreamingRequest {
  int32_t command;                // 0: 1 live start, 2 file start, 3 change channel or track, 4 stop
  const char* mount;              // 4
  int32_t port;                   // 8
  char interface[16];             // 12
  uint8_t video;                  // 28 live video selection
  int32_t f32;                    // 32
  uint8_t audio;                  // 36 live audio switch
  const char* file;               // 40
  PvxListCallback list;           // 44
  int32_t fileVideo;              // 48 file-stream video selection; command 3: channel or track
  uint8_t fileAudio;              // 52
  uint8_t f53;                    // 53
  uint8_t f54;                    // 54
};

#if UINTPTR_MAX == 0xffffffffu
static_assert(offsetof(VvrChannelConfig, f108) == 108 && offsetof(VvrChannelConfig, f624) == 624 &&
                  offsetof(VvrChannelConfig, motionCallback) == 644 && offsetof(VvrChannelConfig, eventjpeg) == 664 &&
                  offsetof(VvrChannelConfig, textoverlay) == 672 && offsetof(VvrChannelConfig, textCallback) == 680 &&
                  offsetof(VvrChannelConfig, laneCallback) == 700 && offsetof(VvrChannelConfig, stopngoCallback) == 712 &&
                  offsetof(VvrChannelConfig, ispDebugMode) == 896 && offsetof(VvrChannelConfig, drawDirect) == 920 &&
                  offsetof(VvrChannelConfig, f1120) == 1120 && offsetof(VvrChannelConfig, frontWDR) == 1128 &&
                  sizeof(VvrChannelConfig) == 1140,
              "channel block layout");
static_assert(offsetof(VvrMediaConfig, channels) == 12 && offsetof(VvrMediaConfig, audio) == 5712 &&
                  offsetof(VvrMediaConfig, audio.dumpCallback) == 5744 && sizeof(VvrMediaConfig) == 5772,
              "media configuration layout");
static_assert(offsetof(VvrIspConfig, version) == 4, "image tuning record layout");
static_assert(offsetof(RecordStorageParam, getFileName) == 56 && offsetof(RecordStorageParam, fileOpened) == 80 &&
                  offsetof(RecordStorageParam, recDone) == 84 && offsetof(RecordStorageParam, jpegDone) == 108 &&
                  offsetof(RecordStorageParam, fileman) == 120 && offsetof(RecordStorageParam, f132) == 132 &&
                  offsetof(RecordStorageParam, f168) == 168 && offsetof(RecordStorageParam, nooverfile) == 172 &&
                  offsetof(RecordStorageParam, brand) == 174 && offsetof(RecordStorageParam, startCallback) == 184 &&
                  sizeof(RecordStorageParam) == 188,
              "card entry layout");
static_assert(offsetof(Recordparam, parkcontrol) == 564 && offsetof(Recordparam, stopCallback) == 572 &&
                  offsetof(Recordparam, network) == 580 && offsetof(Recordparam, integrity) == 1760 &&
                  sizeof(Recordparam) == 1776,
              "start record layout");
static_assert(offsetof(VvrJpegRequest, path) == 16 && offsetof(VvrJpegRequest, f144) == 144 &&
                  offsetof(VvrJpegRequest, callback) == 152,
              "thumbnail request layout");
static_assert(offsetof(VvrAdasControl, stopngo) == 260 && offsetof(VvrAdasControl, stopngo.weights) == 264 &&
                  offsetof(VvrAdasControl, stopngo.f296) == 296 && offsetof(VvrAdasControl, motion) == 460 &&
                  sizeof(VvrMotionControl) == 12 && sizeof(VvrAdasControl) == 520,
              "analysis record layout");
static_assert(offsetof(StreamingRequest, video) == 28 && offsetof(StreamingRequest, audio) == 36 &&
                  offsetof(StreamingRequest, file) == 40 && offsetof(StreamingRequest, fileVideo) == 48 &&
                  offsetof(StreamingRequest, fileAudio) == 52,
              "streaming request layout");
#endif
static_assert(sizeof(VvrDisplayEntry) == 68 && offsetof(VvrDisplayEntry, framerate) == 60, "display entry layout");
static_assert(offsetof(VvrLaneControl, f48) == 48 && sizeof(VvrLaneControl) == 260, "lane part layout");

// ---- Calls ----

// The handle, or null on failure.
PVXBB_HANDLE PVXBB_Init(int flags);
// Stops what runs and ends the handle; later calls with it fail (-3).
int PVXBB_Deinit(PVXBB_HANDLE h);
// Channel set for the next start: totalvideo 1-4, each channel's encode size
// (even, 16-4096), capture rate 1-120 and bit rate; only while stopped.
int PVXBB_SetMedia(PVXBB_HANDLE h, const VvrMediaConfig* config);
// Four entries; stored (the development machine has no screen).
int PVXBB_SetDisplay(PVXBB_HANDLE h, const VvrDisplayEntry layout[4], int totalvideo);
int PVXBB_SetDisplayReverse(PVXBB_HANDLE h, int reverse);
int PVXBB_SetISP(PVXBB_HANDLE h, const VvrIspConfig* config);
// One channel's bit rate from the next picture on; only while running.
int PVXBB_SetVBitRate(PVXBB_HANDLE h, int channel, int bitrate);
// Calls each enabled card's start callback (-1 leaves the card out; none left
// gives -3), then records in the cards' startrtype.
int PVXBB_Start(PVXBB_HANDLE h, const Recordparam* param);
// 0: closes every file now (an event file ends early) and reports each;
// 1: as fast as possible, queued snapshot and thumbnail work is dropped.
int PVXBB_Stop(PVXBB_HANDLE h, int fast);
// 1 drive, 2 event, 4 park (a motion file from ready; in time-lapse: the next
// file), 8 manual, 16 ready; applied at the next picture.
int PVXBB_SetStatus(PVXBB_HANDLE h, int status);
// 1: a continuous change closes the file and opens the next without a gap;
// 0: in time-lapse the current file completes and no next one starts.
int PVXBB_SetSeamless(PVXBB_HANDLE h, int seamless);
// kind 2, 4 or 8: one JPEG per channel whose jpeg flag is set.
int PVXBB_CaptureJpeg(PVXBB_HANDLE h, int kind, int flags);
// The front picture as the request asks, to its callback with value.
int PVXBB_CaptureJpegCustom(PVXBB_HANDLE h, int value, const VvrJpegRequest* request);
int PVXBB_AdasControl(PVXBB_HANDLE h, const VvrAdasControl* control);
// One 72-byte data sample for the open recordings (and the pre-record ring).
int PVXBB_PutData(PVXBB_HANDLE h, int flags, const void* sample, int size);
// 1: every sound block to the media configuration's dump callback; 0: stop.
int PVXBB_PeekAudio(PVXBB_HANDLE h, int on);
// The RTSP stream "rtsp://<address>:<port>/<mount>" on the request's
// interface: 1 the running camera `video` (1-based) with its sound when
// `audio`; 2 a finished recording on a card, track `fileVideo` (1-based, 0 the
// front) with its sound when `fileAudio`, then the files `list` gives from
// index 1 on; 3 camera or track `fileVideo` (0-based) from its next key
// frame; 4 ends the stream (also when none runs). A start replaces the stream
// that runs. >= 0 success, -1 refused (bad mount, port, interface, file or
// selection) or failed.
int PVXBB_StreamingControl(PVXBB_HANDLE h, const StreamingRequest* request);
// size[0], size[1]: width and height of the stream that runs (the front's
// encode size when none).
int PVXBB_StreamingGetInfo(PVXBB_HANDLE h, int32_t size[2]);
