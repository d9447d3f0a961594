// Filling the controller's ROADREC_INFO (app_state.h) before every recording
// start, live-view start and display change: mode, rear cameras, sizes and
// rates, motion set-up, bit rates, file sizes and lengths, card shares, live
// layout, lane set-up, microphone, night vision and the clock. The values
// come from the settings store (libqjsysenv/record_config.h), the status
// snapshot and the drivers.
//
// The fields the recorder writes (version, realParkMode, recordStatus,
// eventStatus, snapshotStatus, userDataRate, userDataEnable) and returnMute
// are left as they are; every other field and every gap is rewritten. The
// record is filled in a copy and put back under AppRecordInfoMutex(), so a
// report of the recorder that arrives meanwhile keeps its status fields.
// Main thread only (the rear scan also writes the snapshot).
#pragma once

// The whole fill. init != 0 also reads the clock into rtcTm; liveOnly != 0
// takes the live-view rectangles of channel 0. 1.
int AppRecordInfoInit(int init, int liveOnly);

// The rear scan into the record and the snapshot's rearResolution: for each
// connected input its resolution and its channel number in input order. The
// last value it read (connection or resolution).
int AppCheckRearCam();
// Clears the rear fields of the record and of the snapshot as the scan
// starts. 1.
int AppInitRearCam();
// Logs the three rear inputs of the record at that level.
void AppPrintRearCamInfo(int level);

// The motion block of the record (zero unless parking records motion). 1.
int AppInitMotion();

// The file-size type of the record to 0. 1.
int AppFixedSizeCheck();
