// The settings store: 131 integer settings by id, the set-up-helper counter,
// the Wi-Fi passphrase and the phone's HTTP password, kept in
// "/mnt/userdata/sysenv.dat" with a backup "/mnt/userdata/sysenv.bak" (both
// mode 0600: they hold the PIN and the passwords), shared by the controller and the GUI process.
//
// Each process works on its own working set. A change marks its id dirty;
// SettingSave locks the file, reads it, applies only this process's dirty ids
// and replaces it atomically, so two processes' saves never undo each other.
// The settings-changed flag is one flag for all processes of the board.
//
// Results follow the project's rule (1 success, 0 or -1 failure, logged); no
// caller has to check them. Getters take and give plain ints. The PIN
// (SYSENV_ID_SECRET_PASSWORD) and the passwords never reach a log.
#pragma once

#include "libqjsysenv/auto_brightness.h"
#include "libqjsysenv/record_config.h"
#include "libqjsysenv/sysenv_ids.h"
#include "libqjsysenv/temp_info.h"

// Board paths of the store's files.
inline constexpr const char kSysenvFile[] = "/mnt/userdata/sysenv.dat";
inline constexpr const char kSysenvBackupFile[] = "/mnt/userdata/sysenv.bak";
inline constexpr const char kSysenvLockFile[] = "/mnt/userdata/sysenv.lock";
inline constexpr const char kSysenvUpdateFlagFile[] = "/tmp/sysenv.update";

// ---- Life cycle ----

// First call of a program: mode (1 controller, 0 GUI) and tag ("APP-Config",
// "Gui-Config") are logged; the model selects the defaults ("TZ84"; another
// model is logged and gets the TZ84 defaults, result 0). 1.
int SettingSetDebeg(int mode, const char* model, const char* tag);

// Loads the saved set (the file, else its backup). > 0 when stored values
// were loaded; 0 when neither file holds a valid set: the defaults are loaded
// and a line is logged. A stored value out of its range becomes its default.
int SettingBackupLoad();

// Reloads the working set from the file as SettingBackupLoad does (flag: 1
// when a change is applied, 0 at system start; logged). This process's
// unsaved changes stay on top. > 0 would mean the stored set belongs to
// another model (the card then wants a format); the file holds this model's
// set only, so the result is 0.
int SettingLoad(int flag);

// Non-zero once a set was loaded (also the defaults); 0 again after
// sysenv_unload.
int IsSystemSettingLoad();

// Persists this process's changes (mode logged: 1 ordinary, 3 after the
// privacy mode was cleared). Writes nothing when nothing changed. 1, or -1
// when the file could not be written (the changes stay marked).
int SettingSave(int mode);

// With save 1 saves first. The store stays usable. 1, or SettingSave's -1.
int CloseSetting(int save);

// Every numbered setting but the time zone to its default, in the working set
// only (a later SettingSave persists it). The set-up-helper counter and the
// passphrase are left alone. 1.
int MakeDefaultSetting();

// Frees the working set; the next call starts from the defaults again. 1.
int sysenv_unload();

// ---- The settings-changed flag, shared by all processes of the board ----
int IsSettingUpdate();     // 1 when raised, else 0
int SetSettingUpdate();    // 1, or -1 when it could not be raised
int ClearSettingUpdate();  // 1, or -1 when it could not be cleared

// ---- Numbered settings ----

// The working value; 0 for an id out of 0..130 (logged).
int GetSettingValue(int id);
// The default of the selected model; 0 for an id out of range (logged).
int GetSettingDefaultValue(int id);
// Stores a value in the working set, marking the id changed only when the
// value differs. An id out of 0..130 or a value out of the setting's range is
// refused (-1, logged). 1.
int SaveSettingValue(int id, int value);

// The ADAS switches SYSENV_ID_ADAS_LDWS, _STOP_GO and _FCWS (59-61); another
// id is refused (getter 0, setter -1, logged).
int GetAdasTypeValue(int id);
int SetAdasTypeValue(int id, int value);

// ---- Named accessors: one setting each, as GetSettingValue and
// SaveSettingValue do it ----

// The lane-departure calibration lines in front-camera pixels:
// SYSENV_ID_ADAS_HORIZON (56), _BONNET (57), _CENTER (58).
int GetAdasHorizonValue();
int SetAdasHorizonValue(int value);
int GetAdasBonnetValue();
int SetAdasBonnetValue(int value);
int GetAdasCenterValue();
int SetAdasCenterValue(int value);
// Automatic parking recording SYSENV_ID_AUTO_PARK (3): 0 off, 1 on.
int GetAutoParkValue();
// Whether an event start may give its prompt: SYSENV_ID_EVENT_SOUND (114), 0
// off, 1 on, for drive 1 (drive) or 0 (park) and kind 1 impact, 2 motion, 3
// manual, 4 snapshot. One setting serves every mode and kind; a drive or kind
// out of range gives 0 (logged).
int GetEventSoundValue(int drive, int kind);
// Speaker volume step SYSENV_ID_SPEAKER_VOLUME (115, 0-4; the step itself is
// GetSpeakerVolumeSettingValue): the 0-100 volume of a step (0 0 (off),
// 1 30, 2 50, 3 70, 4 90; another step 0, logged), the volume of the stored
// step, and one step up, from the loudest back to 0 (off). The step up gives
// the new step.
int GetSpeakerVolumeValueParam(int step);
int GetSpeakerVolumeValue();
int SetSpeakerVolumeStep();
// Privacy mode SYSENV_ID_SECRET_MODE (99) and the privacy PIN (100, 0 none);
// the clear sets both to 0.
int GetSecretModeValue();
int GetSecretPassword();
int SetClearSecretModeValue();

// Switches of 0 off and 1 on, and small choices, one setting each (ranges and
// defaults in sysenv_id_list.h); a setter refuses a value out of range (-1).
int GetVoiceRecordValue();  // SYSENV_ID_VOICE_RECORD (113)
int SetVoiceRecordValue(int value);
int GetVoiceMentValue();  // voice prompts, SYSENV_ID_VOICE_MENT
int SetVoiceMentValue(int value);
int GetEffectSoundValue();  // SYSENV_ID_EFFECT_SOUND
int SetEffectSoundValue(int value);
int GetTouchSoundValue();  // SYSENV_ID_TOUCH_SOUND
int SetTouchSoundValue(int value);
int GetLanguageTypeValue();  // SYSENV_ID_LANGUAGE: 0 Korean, any other value English
int SetLanguageTypeValue(int value);
int GetPlayListTypeValue();  // SYSENV_ID_PLAY_LIST_TYPE: 0 thumbnails, 1 list
int SetPlayListTypeValue(int value);
int GetParkOffValue();  // SYSENV_ID_PARK_OFF
int SetParkOffValue(int value);
int GetSetuphelperValue();  // set-up helper registered, SYSENV_ID_SETUP_HELPER_REGISTER
int SetSetuphelperValue(int value);
int GetParkEventNotiTypeValue();  // SYSENV_ID_PARK_EVENT_NOTI
int SetParkEventNotiTypeValue(int value);
int GetDriveTimeNotiValue();  // SYSENV_ID_DRIVE_TIME_NOTI
int SetDriveTimeNotiValue(int value);
// The live layout and the corner of the small picture (GetPIPTypeValue and
// GetPIPPosValue are in record_config.h).
int SetPIPTypeValue(int value);  // SYSENV_ID_PIP_TYPE (97), 0-13
int SetPIPPosValue(int value);   // SYSENV_ID_PIP_POSITION (95), 0-3
int GetAdasCarType();                // vehicle type SYSENV_ID_SETUP_HELPER (73): 0 sedan, 1 SUV, 2 truck
int GetMenuAlwaysOnValue();          // SYSENV_ID_MENU_ALWAYS_ON (98)
int GetSpeakerVolumeSettingValue();  // the step 0-4 of SYSENV_ID_SPEAKER_VOLUME (115)
// From setting 89 SYSENV_ID_LCD_OFF_TIME (table SYSENV_LCD_OFF in
// sysenv_id_list.h): the time in ms the display stays lit while driving
// (park 0) or parked (park 1), <= 0 for never off; and the screen saver that
// follows it, 0 none (the display goes dark), 1 the clock.
int GetLcdOffTimeDurationValue(int park);
int GetScreenSaverTypeValue();
// The temperature driver's thresholds and waits (no setting holds them: the
// defaults, kTempInfoDefaults). 1, or 0 without out (logged).
int GetHighTempValue(TEMP_INFO* out);

// ---- What the controller hands the devices ----

// The display's automatic brightness from setting 88 SYSENV_ID_LCD_BRIGHT
// (levels 1-3 stored as 0-2, 3 auto): auto gives {1, 3, 1}, level n
// {0, n, n}. The Default form reads the setting's default. 1, or 0 without out
// (logged).
int GetLCDAutoBrightness(AUTO_BRIGHTNESS* out);
int GetLCDAutoBrightnessDefault(AUTO_BRIGHTNESS* out);
// The security LED mode of setting 92 SYSENV_ID_SECURITY_LED from its
// default (parking as for GetSecurityLedValue).
int GetSecurityLedDefaultValue(int parking);
// The 0-100 volume of the default speaker step.
int GetSpeakerDefaultVolumeValue();
// The microphone's capture level 0-100: 100 (the path has one level; the
// voice-recording switch mutes it).
int GetMicVolumeValue();
// The lane-departure angles (degrees) of a car type (0 sedan, 1 SUV, 2 truck;
// another type as a sedan, logged): the type's base angle, left 30/32/35,
// right 30/32/35, plus the sensitivity settings 62 and 63. 1, or 0 when an
// output is missing.
int GetAdasLDWSSensitivityValue(int carType, int* left, int* right);
// The detector's box offsets of a car type in detector pixels: height
// offset, vertex box vertical and horizontal gap:
//   sedan {0, 20, 40} | SUV {10, 24, 44} | truck {20, 28, 48}
// 1, or 0 when an output is missing.
int GetAdasOffset(int carType, int* heightOffset, int* vgap, int* hgap);
// The ADAS limit speeds in km/h: 1 lane departure (setting 66
// SYSENV_ID_LDWS_SPEED), 3 front-vehicle start (65 SYSENV_ID_STOP_GO_SPEED),
// 2 the third limit (68 SYSENV_ID_ADAS_THIRD_SPEED); another kind 0 (logged).
int GetAdasSpeed(int kind);
// The speed-camera warning distance in metres of setting 130 (300, 400 or
// 500) and its volume (the speaker's volume); the camera engine's the same.
int GetSpeedcamDistance();
int GetSpeedcamVolume();
int GetCyclopsDistance();
int GetCyclopsVolume();
// The phone's frame rates of driving (setting 43) and parking (44): 5, 15 or
// 30 fps; a stored value of another rate reads as 30 (logged). The setters
// refuse another rate (-1).
int GetNetDriveFPSValue();
int SetNetDriveFPSValue(int fps);
int GetNetParkFPSValue();
int SetNetParkFPSValue(int fps);

// ---- The G-sensor's impact thresholds ----

// The sensitivity setting of mode 0 (drive, setting 36 DRIVE_IMPACT_SENSE)
// or 1 (park, setting 37 PARK_IMPACT_SENSE), and its trigger threshold in
// counts (256 = 1 g) into *x, *y, *z, the same on every axis and chip type
// (1-4):
//   drive  0 -> 0 (off), 1 -> 512, 2 -> 384, 3 -> 256
//   park   0 -> 256, 1 -> 154, 2 -> 77
// Another mode gives -1 and zero thresholds (logged); null outputs are skipped.
int GetGSesorSensitivityValue(int mode, int chipType, int* x, int* y, int* z);
// Whether impacts count while driving: 1 while setting 36 is above 0, else 0.
int GetDriveModeValue();
// The park low-voltage cut-off in volts from setting 1 SYSENV_ID_BATTERY_CUT_VOLT
// (table SYSENV_BATTERY_CUT in sysenv_id_list.h) for a system of voltType
// volts: the 12 V table, doubled for 24; 0 for no cut-off.
float GetLowBatteryVoltageValue(int voltType);
// The park cut-off time of setting 2 SYSENV_ID_BATTERY_CUT_TIME in ms:
// 0-4 -> 3, 6, 9, 12, 24 h; 5 (off) -> 0.
int GetParkOffTimeValue();

// ---- Time zone ----

// Offset from UTC in seconds of zone index 0-48 (-43200 + index x 1800); 0 for
// an index out of range (logged).
int GetTimeZoneListValue(int index);
// The zone index whose offset equals offset (seconds), else the nearest one (a
// tie goes to the zone nearer UTC; offsets beyond +-12 h give 0 or 48).
int CompareTimeZoneValue(int offset);
// The time-zone setting (index). The setter refuses an index out of 0-48.
int GetNetTimeZoneSettingValue();
int SetNetTimeZoneSettingValue(int index);
// The offset of the zone setting in seconds, plus 3600 with summer time on.
int GetTimeZoneValue();

// ---- Further entries ----

// Counter of the set-up helper (how often it was offered); the setter refuses
// a negative value.
int GetSetuphelperCounter();
int SetSetuphelperCounter(int count);

// The Wi-Fi passphrase: empty, or 8 to 63 characters without control
// characters; anything else is refused (-1, logged without the text).
int SettingSetWifipassword(const char* passphrase);
// Copies the passphrase into out (size bytes, NUL-terminated): its length, or
// -1 when out is missing or too small.
int SettingGetWifipassword(char* out, int size);

// The password of the phone's HTTP interface: 1 to 31 printable characters,
// default "40917263" (kept by MakeDefaultSetting like the passphrase; never
// logged). The setter refuses anything else (-1).
int SettingSetHttpPassword(const char* password);
// The working set's password into out (size bytes): its length, or -1.
int SettingGetHttpPassword(char* out, int size);
// The stored password, read from the file (else its backup, else the
// default) at each call, for a process that keeps no working set; out holds
// at least 32 bytes, zero-padded. Its length, or -1.
int SettingReadHttpPassword(char* out, int size);
