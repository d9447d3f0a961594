// Services of the controller's parts that the state machine's handlers call.
// Until a part is built, its stand-in in roadctl/app/pending reports the call
// and gives the neutral value.
#pragma once

#include "roadctl/app_state.h"

// ---- Power and parking services ----

// Switches the unit off at once (noti > 0: with the power-off prompt), or
// asks roadrec for a power-off stop while recording. 1 switched off (*out
// filled when given) or nothing to do; 0 a recording stop was requested.
int AppSystemQuickPowerOff(int noti, int record, int type, POWER_OFF* out);
// The quick power-off flag: while set, prompts are refused and the power-off
// step switches the display off.
void AppSetQuickPowerOff(int value);
int AppGetQuickPowerOff();
// Starts (mode 1) or stops (other) the park time-out (timer 13).
void AppStartParkTimeout(int mode);
// Stops the park time-out.
void AppEndParkTimeout();
// After a settings reload: mode 1 restarts the time-out when the cut-off time
// is no longer oldValue; another mode ends it.
void AppCheckParkTimeoutReset(int mode, int oldValue);
// Keeps the local time of the recording start at card-ready.
void AppPowerOnTime();
// Creates the park-event file at its 128 bytes: 1, or 0 when it cannot.
int AppCreateParkEvent(const char* path);
// Announces and clears the last park session at a drive start: 1 when a
// notice was posted.
int AppParkEventNotiWithoutGUI();
// Skips the next GPS fix prompt after a park shorter than 600 s.
void AppParkToDriveGPSMute();
// The G-sensor's set-up helper started again. 0.
int AppInitSetupHelper();

// ---- CPU core voltage ----

// One step of the core voltage by temperature while recording: 1 when
// checked, 0 when skipped.
int AppSysVoltageControl();

// ---- Settings application ----

// Reloads and applies every setting (start > 0 at system start): the load's
// result, above 0 when the card's settings belong to another model.
int AppNewSettingApply(int start);
// Deletes the user's Wi-Fi access-point file: 1 when it existed.
int AppClearUserNetConfig();
// Factory defaults (the time zone kept, saved only with a ready card): 1 when
// the card must be formatted (the memory split or a recording class changed).
int AppFactoryReset();
// No effect. 1.
int AppSensorSetting(int value);

// ---- Service marker files and factory mode ----

// Reads the marker files of the card into the option values. 1.
int AppStartOptionCheck();
// Factory mode in place of the ordinary recording start. 1.
int AppEnterFactoryMode();

// ---- Firmware upgrade ----

// The kind of a valid firmware image on the card, 0 when none.
int FWUpgradeFileCheck();
// Writes the image; does not return on the unit.
int FWUpgradeStart(int kind);

// ---- ADAS ----

// The debug value of the ADAS marker file, 0 without one.
int AppAdasDebugCheck();
