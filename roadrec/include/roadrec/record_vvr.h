// The pipeline set-up layer: the pipeline configuration (recordVRParam)
// filled from roadrecInfo and the start request, and turned into the records
// of the recorder library (media, display, image tuning); the layer's log,
// the camera resolution table, the bit-rate switch and the end. What changes
// while the recorder runs is the run state of record_vvr_run.h.
//
// The calls the control layer makes are declared in record_seams.h; this
// header adds what the layer's other users (start, modes, callbacks) take.
// Results: 0 success, otherwise the library's code, unless a call says
// otherwise. No call locks: they all run on the record thread (or at process
// start) and never at the same time; recordVRParam is written only by the
// set-up and start steps and read by the recorder's threads afterwards.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "libpvxblackbox/libpvxblackbox.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callbacks.h"

// ---- Log: "[RECORD-VVR] " lines at the level of BB_DEBUG_RECORD_VVR ----
// Levels: -1 errors, 0 information, 1 per-file callbacks, 3 set-up steps and
// record dumps, 4 data samples. Printed between RECORD_VVR_DebugInit and
// RECORD_VVR_DebugDeinit; each line at most 1,023 bytes with the prefix.
// 1 when printed, else 0.
int RECORD_VVR_Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The level read by RECORD_VVR_DebugInit.
int RECORD_VVR_DebugLevel(void);

// ---- The pipeline configuration ----
constexpr int kVvrCards = 2;
constexpr int kVvrFileKinds = 7;  // Normal, Event, Motion, Parking, Camcorder, Jpg, Ejpg
constexpr int kVvrFileKindNormal = 0;
constexpr int kVvrFileKindEvent = 1;
constexpr int kVvrFileKindMotion = 2;
constexpr int kVvrFileKindParking = 3;
constexpr int kVvrFileKindCamcorder = 4;
constexpr int kVvrFileKindJpg = 5;
constexpr int kVvrFileKindEjpg = 6;
constexpr int kVvrFileNumMax = 9999;
constexpr int32_t kVvrStorageMargin = 10000;
constexpr int32_t kVvrStorageFileLimit = 209715200;  // 200 MiB

// The per-kind name builder and done handler of the file layer, kept with
// each kind (the recorder is driven by the start request's callbacks).
typedef int (*VvrKindFileName)(void* handle, int channel, int kind, struct tm* start, char* output, int temporary);
typedef int (*VvrKindFileDone)(void* handle, int kind, const char* path, int channel, int bad);
typedef int (*VvrUserDataCallback)(void);

struct VVR_FILE_PARAM {
  int32_t enable;
  int32_t duration;           // ms
  int32_t preDuration;        // ms
  int32_t timelapseDuration;  // ms
  int32_t ratio;
  int32_t fileSize[4];
  int32_t fileNum;
  char mountPath[32];
  char folderName[32];
  char extension[32];
  char prefix[32];
  VvrKindFileName getFileName;
  VvrKindFileDone recDone;
};

struct VVR_STORAGE_PARAM {
  int32_t enable;
  int32_t margin;
  VVR_FILE_PARAM file[kVvrFileKinds];
  int32_t drive_timelapse;
  int32_t drive_timelapse_fps[kRecordChannels];
  int32_t park_timelapse;
  int32_t park_timelapse_fps[kRecordChannels];
  int32_t syncflush;
  int32_t fileLimit;  // 200 MiB
};

struct VVR_ADAS_PARAM {
  int32_t ldwsLeftAngle;
  int32_t ldwsRightAngle;
  int32_t heightOffset_init;
  int32_t vertex_box_vgap;
  int32_t vertex_box_hgap;
  int32_t ldwsDebug;
  int32_t bonnetY;
  int32_t centerX;
  int32_t stopngoDebug;
};

struct VVR_VIDEO_PARAM {
  int32_t channel;
  int32_t devIndex;
  int32_t width;  // capture size
  int32_t height;
  int32_t encWidth;
  int32_t encHeight;
  int32_t driveFramerate;
  int32_t parkFramerate;
  int32_t driveEncFramerate;
  int32_t parkEncFramerate;
  int32_t gop;
  int32_t pcnt;
  int32_t gopOverride;
  int32_t userdata;
  VvrUserDataCallback userdataCallback;
  int32_t md;
  PvxMotionCallback mdCallback;
  int32_t raw;
  int32_t rawFramerate;
  int32_t rawWidth;
  int32_t rawHeight;
  int32_t rawDebug;
  VVR_ADAS_PARAM adas;
  PvxLaneCallback rawCallback;
  int32_t textoverlay;
  PvxTextOverlayCallback textOverlayCallback;
  PvxFontOverlayCallback fontOverlayCallback;
  int32_t jpeg;
  int32_t eventjpeg;
  int32_t userjpeg;
  int32_t jpegText;
  int32_t wifi;
};

struct VVR_DISPLAY_PARAM {
  int32_t enable;
  int32_t startx;
  int32_t starty;
  int32_t width;
  int32_t height;
  int32_t toporder;
  int32_t flip;
  int32_t channel;
  int32_t lr;
  int32_t zoom;
};

struct VVR_AUDIO_PARAM {
  int32_t stereo;
  int32_t bits;
  int32_t samplerate;
};

// The pipeline configuration: written by the set-up steps and each start
// while the recorder stands, read-only while it runs.
struct RECORD_VR_PARAM {
  VVR_STORAGE_PARAM storage[kVvrCards];  // 0 "/mnt/mmc", 1 the second card
  VVR_VIDEO_PARAM video[kRecordChannels];  // 0 front, 1-3 rear cameras
  VVR_DISPLAY_PARAM display[kRecordChannels];
  VVR_AUDIO_PARAM audio;
  int32_t totalvideo;  // rear cameras + 1
};

extern RECORD_VR_PARAM recordVRParam;

// Prints recordVRParam and the run state at level 3.
void RECORD_VVR_ParamDump(void);

// ---- Resolution table ----
constexpr int kVvrResolutions = 6;
extern const char cameraResolution[kVvrResolutions][32];  // "UHD", "QHD", "SFHD", "FHD", "HD", "D1"
// The size of a capture resolution code (0 FHD, 1 HD, 2 D1, 3 QHD, 4 UHD, 5
// SFHD) and its index in cameraResolution; -1 for another code (nothing
// stored).
int RECORD_VVR_ResolutionOfCode(int code, int* width, int* height);

// ---- Set-up steps ----
// The process's recorder handle (null until RECORD_VVR_Init made one; kept
// after RECORD_VVR_DeInit).
PVXBB_HANDLE RECORD_VVR_GetHandle(void);
// driveBitrate and parkBitrate of the four channels.
int RECORD_VVR_MediaReconfig(const int32_t driveBitrate[kRecordChannels], const int32_t parkBitrate[kRecordChannels]);
// Builds the video entries, audio and the media configuration for a start
// of type (1 drive, 4 park, 64 live) from roadrecInfo (rear fields, fps,
// resolution, ADAS parameters) and the start request, and hands it to the
// recorder (an unknown type hands nothing over). The motion and ADAS flags
// are only logged. Channels: totalvideo.
int RECORD_VVR_MediaInit(int type, const VvrStartParam& param);
// The display layout from roadrecInfo's picture-in-picture rectangles,
// applied; RECORD_VVR_DisplayInit only logs recordVRParam.display.
int RECORD_VVR_DisplayReconfig(void);
int RECORD_VVR_DisplayInit(void);
int RECORD_VVR_SetDisplayReverse(void);
// Bit rate of every channel: park (recordMode 1) or drive; the last result.
int RECORD_VVR_SetBitrate(int recordMode);
// Image tuning: the list (loaded once; wdr picks which) and the file of a
// type (0 NORMAL, 1 TIMELAPSE, 2 NORMAL_NV, 3 TIMELAPSE_NV) applied; the card's
// tuning file, when there is one, serves every type.
int RECORD_VVR_ISPConfigLoad(int wdr);
int RECORD_VVR_ISPSetConfig(int type, int wdr);
// The path of a tuning type as loaded ("" when none).
const char* RECORD_VVR_ISPPath(int type);
constexpr int kVvrIspNormal = 0;
constexpr int kVvrIspTimelapse = 1;
constexpr int kVvrIspNormalNv = 2;
constexpr int kVvrIspTimelapseNv = 3;

// ---- Start and stop (record_vvr_start.cpp) ----
// The fast-stop flag: set by RECORD_VVR_FastStop, cleared by RECORD_VVR_Start,
// read by the file callbacks on the recorder's threads.
int RECORD_VVR_FastStopFlag(void);
// The server settings a start hands to RECORD_NET_HttpStart.
constexpr int32_t kVvrHttpPort = 80;
constexpr int32_t kVvrHttpSessionMs = 120000;
constexpr const char kVvrHttpRoot[] = "/mnt/mmc";
// The brand word of every card entry of the start record.
constexpr const char kVvrBrand[] = "ROVA";

// ---- Events, snapshots and mode changes (record_vvr_mode.cpp) ----
// Results are those of the status change (0 success) unless said otherwise.
// Event by the event status of roadrecInfo: 1 impact (status 2, with an
// event snapshot when the front or first rear takes them), 2 motion or the
// next time-lapse file (4), 3 manual (8, with a user snapshot), 8 impact while
// parked (2, no snapshot); any other type is refused with 1.
int RECORD_VVR_EventStart(int type);
// Snapshot by event status: 1, 7, 8 event; 2 park; 3, 4 manual; others -1.
int RECORD_VVR_Jpeg_Capture(int type);
// Record/ready changes inside one mode.
int RECORD_VVR_Motion_Start(void);
int RECORD_VVR_Motion_Stop(void);
int RECORD_VVR_Timelapse_Start(void);
int RECORD_VVR_Timelapse_Stop(void);
int RECORD_VVR_Park_Start(void);
int RECORD_VVR_Park_Stop(void);
// Drive/park changes; image is night vision | park infrared << 8 | front
// WDR << 16 (the image tuning follows night vision and WDR).
int RECORD_VVR_DriveToMotion(uint32_t image);
int RECORD_VVR_DriveToTimelapse(uint32_t image);
int RECORD_VVR_DriveToTimelapseNoSave(uint32_t image);
int RECORD_VVR_MotionToDrive(uint32_t image);
int RECORD_VVR_TimelapseToDrive(uint32_t image);
int RECORD_VVR_SetSeamless(int value);
// 0 without doing anything; the time-lapse request goes to
// RecordRequestTimelapseNextFile.
int RECORD_VVR_EventGetStatus(void);
int RECORD_VVR_Jpeg_Capture_Memory(void);
int RECORD_VVR_RequestTimelapseNextFile(void);

// Trivial operations: they log their start and end (0), tune nothing (0).
int RECORD_VVR_ConfigInit(void);
int RECORD_VVR_MediaCtlInit(void);
int RECORD_VVR_DirtyRatio_tune(void);
// Writes text into the file (write-only, synchronous); logs how it went. 1.
int RECORD_VVR_Write_Cmd(const char* path, const char* text);

// Fixed paths (board paths; the board root goes in front at the system call).
constexpr const char kVvrFontPath[] = "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf";
constexpr const char kVvrIspWdrList[] = "/mnt/blackbox/bin/isp-ini/wdr/isp-config.ini";
constexpr const char kVvrIspLinearList[] = "/mnt/blackbox/bin/isp-ini/linear/isp-config.ini";
constexpr const char kVvrIspCardFile[] = "/mnt/mmc/isp_config/v5_qj_normal_isp_data.ini";
