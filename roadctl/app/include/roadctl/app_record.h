// Recording control: what the state machine calls to start and stop
// roadrec's recording, to start and stop events, to switch live view and the
// display layout, and the bookkeeping of a requested stop (the pending stop
// type, the refusal of a second stop and the follow-up once roadrec reports
// the stop). Main thread only, but for the status queries, which read single
// words and may be called from any thread.
#pragma once

#include <cstdint>

#include "roadctl/app_state.h"

// Stop types of AppRecordStop (the reason of the pending stop) and the
// values of AppPrivateState::StopRequestType.
enum : int32_t {
  APP_STOP_NONE = -1,                 // no stop pending
  APP_STOP_CANCELLED = 0,             // a stop is pending, its follow-up was cancelled
  APP_STOP_CARD_PROBLEM = 0,          // a card problem's stop: no follow-up either
  APP_STOP_DRIVE_RESTART_SILENT = 1,  // then drive start without the prompt
  APP_STOP_DRIVE_STOP = 2,            // drive stopped on request: nothing after
  APP_STOP_PARK_TO_DRIVE = 3,         // then drive start, park events brought up to date
  APP_STOP_PARK_QUIET = 4,            // a pending stop in park: nothing after
  APP_STOP_PARK_STOP = 5,             // park stopped on request: nothing after
  APP_STOP_DRIVE_RESTART = 6,         // then drive start, park events loaded
  APP_STOP_PARK_RESTART = 7,          // then park start, park events loaded
  APP_STOP_KEY_OFF = 8,               // then switch off (key)
  APP_STOP_RESET = 9,                 // then reset
  APP_STOP_FACTORY_RESET = 10,        // then the factory reset
  APP_STOP_FORMAT = 11,               // then the card format
  APP_STOP_FORMAT_AGAIN = 12,         // then the card format, parameter 2
  APP_STOP_FORMAT_AGAIN_2 = 13,       // the same follow-up as 12
  APP_STOP_HIGH_TEMP = 14,            // then switch off (high temperature)
  APP_STOP_LOW_VOLTAGE = 15,          // then switch off (low voltage)
  APP_STOP_PARK_TIMEOUT = 16,         // then switch off (park time-out)
  APP_STOP_RESET_FOR_DRIVE = 17,      // then reset, subtype 2
  APP_STOP_ACC_OUT = 18,              // then switch off or reset for park (ignition off)
  APP_STOP_DC_OUT = 19,               // then switch off (external supply gone)
  APP_STOP_RESET_SUB3 = 20,           // then reset, subtype 3
  APP_STOP_RESET_SUB4 = 21,           // then reset, subtype 4
  APP_STOP_REAR_RESTART_DRIVE = 22,   // then drive start without the prompt
  APP_STOP_REAR_RESTART_PARK = 23,    // then park start without the prompt
  APP_STOP_CARD_RESTART = 24,         // then the card insert again
  APP_STOP_START_ERROR = 25,          // then reset, subtype 5 (start error)
  APP_STOP_STOP_ERROR = 26,           // then reset, subtype 6 (stop error)
  APP_STOP_SIGNAL_ERROR = 27,         // then reset, subtype 7 (recorder signal error)
  APP_STOP_ENCODER_ERROR = 28,        // then reset, subtype 8 (encoder error)
  APP_STOP_ENCODER_DEAD = 29,         // then reset, subtype 9 (encoder gone)
  APP_STOP_ERROR_RESTART = 30,        // then the restart after a recording error
  APP_STOP_GUI_ERROR = 31,            // then reset, subtype 10 (GUI error)
  APP_STOP_LIVE_OFF = 32,             // live view off: nothing after
  APP_STOP_WRITE_PROTECT = 33,        // then the write-protect error
  APP_STOP_RECORD_ERROR = 34,         // then the status LED's recording error
  APP_STOP_RECORD_ERROR_2 = 35,       // the same follow-up as 34
  APP_STOP_RECORD_ERROR_3 = 36,       // the same follow-up as 34
  APP_STOP_MODE_RESTART = 37,         // then park or drive start, by the record mode
  APP_STOP_SPEEDCAM_DB = 38,          // the speed-camera database check, then as 37
  APP_STOP_CYCLOPS_DB = 39,           // the camera database check, then as 37
};

// ---- roadrec ----

// Resets a running player (3002); when roadrec does not run, starts it and
// sets up the user-data driver (rate 20, night vision, the forwarding
// callback, enabled). 1.
int AppRecordInit();
// Ends roadrec by name. 1.
int AppRecordDeinit();

// ---- Start and stop ----

// Fills the record and sends the start: 4001 for startType 0, else 4003 in
// drive or 4004 in park; arms timers 10 and 11. mute goes to returnMute. 1.
int AppRecordStart(int startType, int mute);
// Requests a stop of that type (4005 for the power-off types 8, 18, 19,
// 27-29, else 4002), clears the four status words and arms timer 9. 0, with
// nothing done, while another stop is pending (any type but -1).
// notification is only logged.
int AppRecordStop(int lcd, int audio, int notification, int type);
// The follow-up of the pending stop once roadrec reported it: posts, LED,
// or a power-off/reset request in *out. 1 when *out was filled, else 0
// (*out is {0, 0} then). The stop type becomes -1.
int AppRecordStopDone(POWER_OFF* out);
// Whether an app message that stops recording (command) may run while a stop
// of another reason is pending: 1 run it (a pending follow-up is then
// cancelled: type 0), 0 drop it.
int AppRecordStopDuplicateCheck(int command);
// The pending stop's type becomes type, unless it is a power-off or reset
// type (8-21, 25-29, 31), which is kept.
void AppRecordStopRequestTypeChange(int type);
// 1 when no stop is pending.
int AppRecordIsStopDone();

// ---- Events ----

// kind 1 G-sensor, 2 motion, 3 manual, 5 high-priority G-sensor, 6
// high-priority manual: status LED and the event command; others nothing. 1.
int AppRecordEventStart(int kind);
int AppRecordEventStop();      // 4031. 1.
int AppRecordEventLEDClear();  // status LED 6 in park, 5 in drive. 1.
int AppRecordSnapshot();       // posts 282 at once. 1.

// ---- Live view and display ----

// Starts roadrec when needed, fills the record for live view (rear
// rectangles off when clearRears > 0) and sends 4007. 1.
int AppRecordLiveOn(int clearRears);
// Sends 4008; the stop type becomes 32. 1.
int AppRecordLiveOff();
// 94: PIP type change (4033), 90: PIP position change (4034), each with a
// fresh record; other codes nothing. Only level -1 lines print meanwhile. 1.
int AppRecordSetDisplay(int code);
// 4036 when on != 0, else 4035. 1.
int AppRecordSetPreview(int on);
// offReason of the record (low byte), 4043 and the history.
void AppSetRecordOffReason(int reason);

// ---- Status queries: 0 or 1 ----

int AppIsRecord();
int AppIsEventRecord();
int AppIsGSensorEventRecord();
int AppIsMotionEventRecord();
int AppIsManualEventRecord();
int AppIsSnapshot();
int AppIsDriveRecord();
int AppIsMotionEventProtect();
int AppIsGSensorEventProtect();
int AppIsParkTimeLapse();
int AppIsDriveTimeLapse();
int AppIsDriveRecordInParkMode();
int AppIsEventEnable();
int AppIsMotionEnable();
int AppIsManualEnable();
int AppIsSnapshotEnable();
int AppIsRearCam();
int AppIsRearCamConnect();
int AppFrontSensorCheck();

// ---- Recording folders ----

// The recording folders of AppFolderScan.
enum : int {
  APP_FOLDER_NORMAL = 1,
  APP_FOLDER_EVENT = 2,
  APP_FOLDER_MOTION = 3,
  APP_FOLDER_CAMCORDER = 4,
};
// The size in bytes of the first ".SYS" or ".avi" file in that folder of
// card 1 (card <= 0, "/mnt/mmc") or card 2 ("/mnt/mmc1") into *size (0 when
// none). 1 found, 0 not (a wrong kind, a missing or unreadable folder, no
// such file).
int AppFolderScan(int card, int kind, int64_t* size);

// ---- Kept for the interface; none does anything ----

void AppStartFormatAlarm();
void AppFormatAlarmValueUpdate();
void AppFormatAlarmReset(int value);
void AppUserManualCopy();
int App_Get_HVCOUNT(int index);  // 0
