// What the recorder's entry and bridge call in the layers built beside them.
//
// roadrec_core declares these and never defines them. A program links one
// implementation of each group: the roadrec program links roadrec_standin
// until the real layer exists (then the real one takes the group's place),
// the tests link a recording fake.
#pragma once

#include "common/records.h"
#include "roadrec/record_ipc.h"

// ---- Control layer: set-up and tear-down, the record thread ----
// Builds the default record, starts the alive timer, the record thread and
// the IPC thread (RecordIpcThreadStart). 0, or -1 when a stand-alone live
// start finds a card error (then no thread was created).
int RecordInit(int waitMode, int recordMode, const int rearFlags[3], int timelapse, int factory);
// Stops the timers, the encoder, the record thread and the IPC thread
// (RecordIpcThreadStop).
void RecordDestroy(void);

// ---- Service functions ----
// Reloads the ISP tuning version text: the text, or null.
const char* Record_isp_tuning_ver_reload(int wdr);
// Starts the auto-record-change test thread on a checked script: 1 started,
// 0 refused.
int RecordAutoChangeStart(const RECORD_AUTO_SCRIPT& script);

// ---- Pipeline layer (0 success, negative library codes) ----
// One user-data record into the recording's data stream.
int RECORD_VVR_PutUserData(const UserDataRecord* record);
// Starts an audio dump into fileName; null stops it and calls done.
int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char* fileName));
