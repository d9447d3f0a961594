// The mode and event layer: drive/park changes, the event state of
// roadrecInfo (G-sensor, motion, manual events, snapshots, time-lapse
// segments), the file-closed and motion reports, the ADAS controls and the
// small queries and wrappers the pipeline layer calls.
//
// The operations the record thread calls are declared with the other seams
// (record_seams.h); this header adds the rest.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "roadrec/record_seams.h"

// Event kinds of RECORD_VVR_EventStart.
constexpr int kVvrEventDrive = 1;
constexpr int kVvrEventMotion = 2;  // also the next time-lapse file
constexpr int kVvrEventManual = 3;
constexpr int kVvrEventPark = 8;

// Close kinds of RecordEventStop.
constexpr int kCloseKindInvalid = 0;
constexpr int kCloseKindNormal = 1;
constexpr int kCloseKindEvent = 2;
constexpr int kCloseKindMotion = 4;
constexpr int kCloseKindManual = 8;
constexpr int kCloseKindJpeg = 16;
constexpr int kCloseKindParkEvent = 32;

// snapshotStatus while a snapshot file is open.
constexpr int32_t kSnapshotOpen = 4;

// ---- Mode changes without a caller in this configuration (1) ----
int RecordChangeDriveToTimelapseNoSave(void);
int RecordChangeDriveToTimelapseSaveStart(void);
int RecordChangeDriveRecordToReady(void);
int RecordChangeDriveReadyToRecord(void);
int RecordChangeMotionRecordToReady(void);
int RecordChangeMotionReadyToRecord(void);
int RecordChangeTimelapseRecordToReady(void);
int RecordChangeTimelapseReadyToRecord(void);

// ---- Callbacks of the pipeline (its threads) ----
// A lane or stop-and-go result: 1133 with (kind, channel).
void RecordAdasReport(int kind, int channel);

// ---- Queries ----
int RecordGetOffReason(void);
// 1 while recording or in live view.
int RecordIsRecord(void);
int RecordIsTimelapse(void);
int RecordIsRearCam(void);
// The pipeline's event status as a record event kind.
int RecordEventGetStatus(void);

// ---- Wrappers of the pipeline ----
// 1119 with the name.
void RecordFileOpen(const char* name);
int RecordPutUserData(const UserDataRecord* record);
int RecordSetParkTimelapseLoopRecord(int value);
int RecordSetParkEvtTypeIsAI(void);
int RecordFileToTemp(REMOVE_FILE_INFO record);
int RecordEncoderChInit(VvrRearStatus rear);
int RecordSetDisplayReverse(int value);
int RecordClockChange(int up);
int RecordDumpAudioData(const char* name);
int RecordHDMILiveOn(void);
int RecordHDMILiveOff(void);
int RecordCaptureMemoryJpeg(void);
int RecordSet360Mode(void);
int RecordGetAdasMem(void);
void RecordAdasMemUpdate(void);
void RecordADASCall(void);
void RecordSetHoldingISP(void);
void RecordFileOpenErrorReport(void);
