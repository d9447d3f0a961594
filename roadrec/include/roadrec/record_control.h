// The recording control layer: the record thread that runs every recording
// command one after the other, and the set-up, start, stop, live view and
// display operations it calls, with the pipeline's callbacks into it.
//
// RecordInit and RecordDestroy are declared with the other seams
// (record_seams.h). The status lives in roadrecInfo (record_info.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "common/records.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_info.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr_callbacks.h"

// 1 while the record thread is to run: set by RecordInit, cleared by the
// power-off stop, RecordErrorReport and RecordDestroy. The test thread of the
// option files runs only while it is 1.
extern std::atomic<int> recordThreadRun;

// A restart waits until the recording is this old (monotonic clock).
constexpr int kRecordSettleSeconds = 5;
// The pause of a drive or park restart between its stop and its start.
constexpr int kRecordRestartPauseMs = 1000;
// The record thread's poll pause on an empty queue.
constexpr int kRecordThreadPollMs = 10;
// A card that needs formatting is reported as this id + the card result.
constexpr int32_t kRecordFormatReportBase = 1107;

// ---- Set-up ----
// roadrecInfo, pendingRecordInfo and the user-data copy zeroed, then the
// defaults of a recorder that has no command yet (written to roadrecInfo).
void RecordBuildDefaultInfo(const int rearFlags[3], int factory);
// Card and encoder set-up: the card result (0 ready, 1/2/3 card 1/card 2/both
// need formatting, negative no card). recordMode is not read: the card kind
// follows roadrecInfo's recordMode.
int RecordEncoderInit(int recordMode, VvrRearStatus rear, int* fileCount);
int RecordEncoderDeinit(void);

// ---- Start and stop ----
// The 32-bit word that begins at the microphone volume byte.
uint32_t RecordMicWord(const ROADREC_INFO& info);
// 1 started; 0 when the record mode is unknown or the pipeline did not start
// (recordStatus stays as it was, no notice to the HTTP mailbox).
int RecordStart(int recordMode, ROADREC_TIMELAPSE timelapse, uint32_t micWord);
// immediate 0 waits until the recording is kRecordSettleSeconds old. 1.
int RecordStop(int immediate, int recordMode, ROADREC_TIMELAPSE timelapse);
int RecordPowerOffStop(int recordMode, ROADREC_TIMELAPSE timelapse);
// Live view: 1 started (recordStatus 2), 0 when the pipeline did not start.
int RecordLiveOn(void);
int RecordLiveOff(void);
// 1 done, 0 refused (nothing records).
int RecordLiveDisplayStop(int stop);
int RecordSetDisplay(void);
// volume in the low byte, mute in the next. 1.
int RecordSetAudioEncoder(uint32_t word);
// The bit-rate tables {front, rear, rear, rear} of drive and park. 1.
int RecordTotalChGetBitrate(int32_t drive[4], int32_t park[4]);
int RecordGetBitrate(int rear, int park);
void RecordPrintRearCamInfo(int level);

// ---- Callbacks of the pipeline ----
int RecordStopCallBack(int error, const char* text);
// Reports the error, asks the main loop to report the stop and ends the
// record thread. 0.
int RecordErrorReport(int type);
void RecordStopOverwrite(void);
int RecordUserDataRateSet(int rate);
void RecordStartDiskManager(void);
void RecordStopDiskManager(void);
void RecordSendRecordUpdateMsg(void);
void RecordNetPost(int status);

// ---- The record thread ----
void* RecordThread(void* arg);
// Runs one record message (and frees its payload).
void RecordThreadDispatch(const SYSTEM_MESSAGE& message);

// ---- Clock, waits and disk flush (replaceable in tests) ----
struct RECORD_CONTROL_HOOKS {
  int64_t (*monotonicUs)(void);  // CLOCK_MONOTONIC
  void (*sleepMs)(int ms);       // a wait on the monotonic clock
  void (*syncDisks)(void);       // sync()
};
// null restores the production hooks.
void RecordSetControlHooks(const RECORD_CONTROL_HOOKS* hooks);
// A wait of the layer (through the hooks).
void RecordControlSleepMs(int ms);
