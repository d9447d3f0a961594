// Operations of other controller parts that the process frame calls. Each
// part brings its own; until it is built, a stand-in of the same name
// (roadctl/app/pending) does what the unit does without it.
#pragma once

// Inter-process dispatcher: the thread that reads queue 1000.
void* IPCAppInterfaceThread(void* unused);

// ADAS gating: debug set-up, the no-op preparation and clean-up, and the ADAS
// thread on private queue 1000.
int AppAdasDebugInit();
int AppAdasCreateMem();
int AppAdasPreInit();
int AppAdasCreateThread();
int AppAdasDestroyThread();
int AppAdasDeInit();

// Recording control (AppRecordDeinit ends roadrec).
#include "roadctl/app_record.h"

// Voice prompts: the table and the play wrappers.
#include "roadctl/app_wav.h"

// Firmware upgrade: its log set-up.
int FWInit();

// Settings application: the stored settings at start, and the device set-up.
int AppSettingBackupLoad();
int AppDrvSettingInit();

// Service marker files: the diagnostic logs at power-off.
void AppLogOptionClose(int stopTimers, int keepConsole);

// Power and parking services: the park-event file and the set-up helper angle.
void AppParkEventSave();
void AppSaveSetupHelperLastAngle();

// ---- Services the state machine's frame calls ----

// Wi-Fi control: the file-transfer queue, set up before and freed after the
// state machine's run.
int AppWifiTransferQueueInit();
int AppWifiTransferQueueDeInit();

// Power and status services: leave the GUI's play and settings screens (the
// argument is only logged); refresh the status snapshot (timer 28).
void AppPlaySettingOut(int delay);
void AppInfoUpdate();

// ---- Services the recording control calls ----

// Service marker files: the diagnostic logs of the marker files, at every
// recording start (0 adds the start's boot-log row).
int AppLogOptionCheck();

// Power and parking services: the park session (start, optionally keeping
// the stored counts; end; the duration of the last one in seconds, 0 on error).
int AppParkEventLoad(int keep);
void AppParkEventUpdate();
int AppGetParkDuration();

// Speed-camera database installation.
int AppSpeedCamDBFileCheck();
int AppCyclopsDBFileCheck();
