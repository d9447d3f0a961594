// The calls between the recorder's layers that a program links one
// implementation of: the entry calls the control layer, the control layer
// the services, the pipeline, the file layer and the modes, the modes the
// pipeline and the file layer.
//
// The callers declare these and never define them. The roadrec program links
// the real layers (roadrec_control, roadrec_mode, roadrec_vvr, roadrec_file)
// and, for what is not built yet, the stand-ins of roadrec_standin; the tests
// link recording fakes. What the pipeline and file layers report upward goes
// through the callbacks of record_vvr_callbacks.h, the HTTP and streaming
// layer is in record_net.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/record_layout.h"
#include "common/records.h"
#include "roadrec/record_ipc.h"

// ---- Control layer: set-up and tear-down, the record thread ----
// Builds the default record, starts the alive timer, the record thread and
// the IPC thread (RecordIpcThreadStart). 0, or -1 when a stand-alone live
// start finds a card error (then no thread was created).
int RecordInit(int waitMode, int recordMode, const int rearFlags[3], int timelapse, int factory);
// Stops the timers, the record thread, the IPC thread (RecordIpcThreadStop)
// and the encoder.
void RecordDestroy(void);

// ---- Service functions ----
// Reloads the ISP tuning version text: the text, or null.
const char* Record_isp_tuning_ver_reload(int wdr);
// Starts the auto-record-change test thread on a checked script: 1 started,
// 0 refused.
int RecordAutoChangeStart(const RECORD_AUTO_SCRIPT& script);
// Waits for the test thread, which ends when recordThreadRun drops (RecordDestroy).
void RecordAutoChangeJoin(void);
// The test thread's second in ms (tests: a short clock; 1000 otherwise).
void RecordAutoChangeSetSecondForTest(int ms);
// Reads the option files of the card (once, from RecordInit).
void RecordStartOptionCheck(void);
// Prints roadrecInfo field by field at level 3.
void RecordInfoDump(void);
// The option files' values for the pipeline set-up: ISP debug mode (0 off),
// the OPD test file or null, whether a codec clock is forced and which, the
// codec trick flag.
int Record_get_isp_debug_mode(void);
const char* Record_isp_opd_path_get(void);
int RecordIsCustomClockSet(void);
int RecordGetCustomCodecCLK(void);
int RecordIsCodecTricky(void);
// The tuning version text of the last reload, or null when none was found.
const char* Record_isp_tuning_ver_get(void);
// Service calls without a caller here: 0, and the ROI table (all zeros; 1,
// or 0 for an index outside it).
int Record_get_ahd_debug_mode(void);
int RecordKmsg(void);
int RecordTestROIGetNum(void);
int RecordTestROIGetNth(int index, int32_t* a, int32_t* b, int32_t* c);
// The one lock of pipeline calls made outside the record thread (the test
// thread); the record thread holds it while it handles a command.
std::mutex& RecordPipelineMutex(void);

// ---- Pipeline layer (0 success, negative library codes) ----
// The set-up, start, stop, mode and event calls are the real layer of
// record_vvr.h (roadrec_vvr); card set-up and removal the real file layer
// (roadrec_file, record_vvr_file.h); the overlay temperature switch, stream
// size, user data, the audio dump and the ADAS switches the callback layer
// (roadrec_vvr_callback, record_vvr_callback.h).
// Start types of RECORD_VVR_Start.
constexpr int kVvrStartDrive = 1;
constexpr int kVvrStartPark = 4;
constexpr int kVvrStartLive = 64;

// The rear-camera fields of ROADREC_INFO (bytes 36-55), handed over by value.
struct VvrRearStatus {
  uint8_t rearNum;
  uint8_t rearConnect[kRearSlots];
  uint8_t rearIndex[kRearSlots];
  uint8_t reserved7;
  int32_t rearResolution[kRearSlots];
};
BB_SIZE(VvrRearStatus, 20);
BB_AT(VvrRearStatus, rearConnect, 1);
BB_AT(VvrRearStatus, rearIndex, 4);
BB_AT(VvrRearStatus, rearResolution, 8);
static_assert(offsetof(ROADREC_INFO, rearResolution) - offsetof(ROADREC_INFO, rearNum) == 8,
              "the rear fields lie together as in VvrRearStatus");
inline VvrRearStatus VvrRearStatusOf(const ROADREC_INFO& info) {
  VvrRearStatus rear;
  memcpy(&rear, &info.rearNum, sizeof rear);
  return rear;
}

// The start request. The pointers lead to storage that outlives the start
// (the recorder's record and the control layer's bit-rate tables).
struct VvrStartParam {
  ROADREC_TIMELAPSE timelapse;    // bytes 56-107 of ROADREC_INFO
  uint8_t frontMotionSense;
  const uint8_t* rearMotionSense;  // three flags
  int32_t adas;
  const int32_t* driveBitrate;  // four, front first
  const int32_t* parkBitrate;   // four
  int32_t memoryManage;
  uint8_t volume;
  uint8_t mute;
};
#if UINTPTR_MAX == 0xffffffffu
BB_AT(VvrStartParam, frontMotionSense, 52);
BB_AT(VvrStartParam, rearMotionSense, 56);
BB_AT(VvrStartParam, adas, 60);
BB_AT(VvrStartParam, driveBitrate, 64);
BB_AT(VvrStartParam, parkBitrate, 68);
BB_AT(VvrStartParam, memoryManage, 72);
BB_AT(VvrStartParam, volume, 76);
BB_AT(VvrStartParam, mute, 77);
#endif

// Leveled log of the layer; its end.
int RECORD_VVR_DebugInit(void);
int RECORD_VVR_DebugDeinit(void);
// One-time set-up (1 in every case), channel reconfiguration (0), storage
// set-up from roadrecInfo, display set-up (the argument is only logged).
int RECORD_VVR_Init(VvrRearStatus rear);
int RECORD_VVR_ChReconfig(VvrRearStatus rear);
int RECORD_VVR_StorageInit(void);
int RECORD_VVR_SetDisplay(int set);
// Card set-up: mode 1 drive, 4 otherwise; the time is not read. 0 ready,
// 1/2/3 card 1/card 2/both need formatting, negative no card.
int RECORD_VVR_SDInit(int mode, WIRE_TM startTime, int* fileCount);
// Whether the overlay shows the temperature.
int RECORD_VVR_TextOverlay_TempOn(int on);
// Start (type 1, 4 or 64). A failure is reported by the layer itself with
// RecordErrorReport(-1) before it returns.
int RECORD_VVR_Start(int type, VvrStartParam param);
// Stop (thumbnail stores closed too); the power-off stop, as fast as the
// recorder can.
int RECORD_VVR_Stop(void);
int RECORD_VVR_FastStop(void);
// Motion detection: thresholds (the motion fields of ROADREC_INFO; 1), on,
// off.
int RECORD_VVR_Set_MD_Param(ROADREC_MOTION motion);
int RECORD_VVR_MD_Start(void);
int RECORD_VVR_MD_Stop(void);
// Events: end the running event or time-lapse segment; flush before a new one.
int RECORD_VVR_EventStop(void);
int RECORD_VVR_EventFlush(void);
// Live display off (stop != 0) or on again.
int RECORD_VVR_Live_Display_Stop(int stop);
// volume | mute << 8.
int RECORD_VVR_SetAudioEncoder(int volumeMute);
int RECORD_VVR_ClockChange(int up);
int RECORD_VVR_SetParkTimelapseLoopRecord(int value);
int RECORD_VVR_Drive_Stop(void);
int RECORD_VVR_Drive_Start(void);
int RECORD_VVR_TimelapseSaveStart(void);
int RECORD_VVR_RecParkEvtTypeIsAI(void);
// Removes one recording on request.
int RECORD_VVR_RecRemove(REMOVE_FILE_INFO record);
int RECORD_VVR_SetLiveChannel(int channel);
// Writes the stream's width and height into the record (bytes 308-315).
int RECORD_VVR_NetStreamGetInfo(StreamInfo* info);
// The capture size of a channel (nothing stored for a channel without
// one); the resolution index.
int RECORD_VVR_GetResolution(int channel, int* width, int* height);
int RECORD_VVR_DeInit(void);
// One user-data record into the recording's data stream.
int RECORD_VVR_PutUserData(const UserDataRecord* record);
// Starts an audio dump into fileName; null stops it and calls done.
int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char* fileName));
// ADAS analysis scaler (0 lane, 1 stop-and-go): the type. Analyses on and
// off: 0 all off, 1/2 lane on/off, 3/4 stop-and-go on/off.
int RECORD_VVR_SetAdasScaleType(int type);
int RECORD_VVR_SetAdasStartStop(int type);

// ---- What the pipeline set-up hands to the recorder ----
// The pipeline's callbacks are the callback layer (roadrec_vvr_callback); the
// file layer's handlers are the real file layer (roadrec_file).
// The callbacks of the media configuration (0-based channels).
int RECORD_VVR_UserDataCallBack(void);
int RECORD_VVR_Motion_Callback(void* context, int channel, unsigned int level);
int RECORD_VVR_TextOverlayCallBack(void* context, unsigned char* frame, int channel, int width, int height);
int RECORD_VVR_FontOverlayCallBack(char* buffer, int size, int channel);
// (text, frame, a value that is not read, width, height).
int RECORD_VVR_TextISPDebugCallBack(void* text, unsigned char* frame, int unused, int width, int height);
int RECORD_VVR_TextOPDDebugCallBack(unsigned char* frame, char* text, int x, int y, int width, int height);
int RECORD_VVR_RawCallback(void* context, int channel, int result);
int RECORD_VVR_StopNGoCallback(void* context, void* info, int result, int channel);
int RECORD_VVR_AudioDumpCallBack(void* data, int length);
// The file layer's callbacks of the start record: a new video file's or
// snapshot's name (1-based channel, kind 1/2/4/8, local start time or null;
// the board path into output, empty for no file), the new file opened, a
// video file or snapshot done (bad 0 good, > 0 too short, < 0 size over).
int RECORD_VVR_GetFileName(void* handle, int channel, int kind, struct tm* time, char* output);
int RECORD_VVR_JPGGetFileName(void* handle, int channel, int kind, struct tm* time, char* output);
int RECORD_VVR_NewFileOpened(void* handle, int kind, int channel, const char* path);
int RECORD_VVR_RecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_JPEGEncDone(void* handle, int kind, const char* path, int channel, int bad);
// The file manager of card 0 (SD1) or 1 (SD2); null when it is not set up.
struct JNX_FILEMAN;
JNX_FILEMAN* RECORD_VVR_FileMan_GetHandle(int card);
// The card check of every enabled card at a start (0, or -1 after it called
// the stop callback), and the recorder's stop callback.
int RECORD_VVR_SDStatusCheck(void);
int RECORD_VVR_StopCallback(void* context, int code, const char* text);
// The overlay line into buffer (at most size - 2 characters); its full length.
int RECORD_OSD_MakeString(char* buffer, int size, int unused1, int unused2, int tempFlag, int offReason);
// The file layer: its end, and the name builders and done handlers kept with
// each file kind (time may be null; temporary > 0 names the open file).
int RECORD_VVR_FileMan_DeInit(void);
int RECORD_VVR_FileMan_InfGetFileName(void* handle, int channel, int kind, struct tm* time, char* output, int temporary);
int RECORD_VVR_FileMan_EvtGetFileName(void* handle, int channel, int kind, struct tm* time, char* output, int temporary);
int RECORD_VVR_FileMan_ParkGetFileName(void* handle, int channel, int kind, struct tm* time, char* output,
                                       int temporary);
int RECORD_VVR_FileMan_ParkEvtGetFileName(void* handle, int channel, int kind, struct tm* time, char* output,
                                          int temporary);
int RECORD_VVR_FileMan_UserGetFileName(void* handle, int channel, int kind, struct tm* time, char* output,
                                       int temporary);
int RECORD_VVR_FileMan_UserJpgGetFileName(void* handle, int channel, int kind, struct tm* time, char* output,
                                          int temporary);
int RECORD_VVR_FileMan_InfRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_EvtRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_ParkRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_ParkEvtRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_UserRecDone(void* handle, int kind, const char* path, int channel, int bad);
int RECORD_VVR_FileMan_UserJpgRecDone(void* handle, int kind, const char* path, int channel, int bad);

// ---- Modes and events (1 done, 0 refused or failed) ----
int RecordChangeDriveToMotion(void);
int RecordChangeDriveToTimelapse(void);
int RecordChangeMotionToDrive(void);
int RecordChangeTimelapseToDrive(void);
// kind 1 G-sensor, 2 motion, 3 manual; force starts it whatever runs.
int RecordEventStart(int kind, int force);
int RecordSnapshot(void);
int RecordTimelapseNextFile(void);
// ADAS scaler (245, 246) and start/stop (247-251) by record message id.
int RecordSetAdasScale(int id);
int RecordSetAdasStartStop(int id);
// The recorder asks for the next time-lapse file (the cut runs on the record
// thread). 1.
int RecordRequestTimelapseNextFile(void);
// A file of the recorder was closed: close kind 1 normal, 2 event, 4 motion
// or time-lapse, 8 manual, 16 snapshot, 32 event while parked (channel
// 1-based, the file's board path). Runs on the recorder's threads. 1.
int RecordEventStop(int closeKind, int channel, const char* fileName);
// 1 when the record mode is drive, else 0.
int RecordIsDrive(void);
// A motion level over the channel's threshold (0-based channel): one
// motion request to the controller per wall-clock second at most. 1.
int RecordMotionEventCheck(int channel, int detected);
// A lane (kind 2, 3) or stop-and-go (1) result: 1133 with (kind, channel).
void RecordAdasReport(int kind, int channel);
// 1 while recording or in live view; the off reason of roadrecInfo.
int RecordIsRecord(void);
int RecordGetOffReason(void);
