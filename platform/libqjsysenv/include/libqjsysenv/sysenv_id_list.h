// The settings of the store, one line each, in id order (0-130):
//   SYSENV_SETTING(id, NAME, min, max, default)  a named setting, SYSENV_ID_NAME
//   SYSENV_SPARE(id)                              a setting without a name yet:
//                                                 any value, default 0
// This is the one table of defaults: the column "default" is the factory
// value of the model "TZ84" (the defaults that SettingSetDebeg selects), and
// each default lies in its range. The lane-calibration lines (56-58) are
// screen coordinates of the GUI's 480 x 320 settings view by default (horizon
// h/2, bonnet 3h/4, centre w/2); their ranges also hold camera pixels, which
// the phone may store. A spare gets its name, range and default when the code
// that uses it is written.
//
// No include guard: the includer defines both macros (and SYSENV_LCD_OFF or
// SYSENV_BATTERY_CUT when it wants those tables at the end).
SYSENV_SETTING(  0, VIDEO_BITRATE, 0, 1, 0)  // bit-rate level: 0 standard, 1 the other level
SYSENV_SETTING(  1, BATTERY_CUT_VOLT, 0, 5, 1)  // low-voltage cut-off in park (SYSENV_BATTERY_CUT below); 4 additional-power mode: none
SYSENV_SETTING(  2, BATTERY_CUT_TIME, 0, 5, 3)  // parking cut-off time: 3, 6, 9, 12, 24 h, 5 off
SYSENV_SETTING(  3, AUTO_PARK, 0, 1, 1)  // automatic parking recording: 0 off, 1 on
SYSENV_SPARE(  4)
SYSENV_SPARE(  5)
SYSENV_SETTING(  6, PARK_REAR_USE, 0, 1, 1)  // rear camera while parked: 0 off, 1 on
SYSENV_SPARE(  7)
SYSENV_SPARE(  8)
SYSENV_SPARE(  9)
SYSENV_SPARE( 10)
SYSENV_SPARE( 11)
SYSENV_SPARE( 12)
SYSENV_SPARE( 13)
SYSENV_SPARE( 14)
SYSENV_SPARE( 15)
SYSENV_SPARE( 16)
SYSENV_SPARE( 17)
SYSENV_SPARE( 18)
SYSENV_SPARE( 19)
SYSENV_SETTING( 20, NIGHT_VISION, 0, 1, 1)  // night vision: 0 standard, 1 auto
SYSENV_SPARE( 21)
SYSENV_SPARE( 22)
SYSENV_SPARE( 23)
SYSENV_SPARE( 24)
SYSENV_SPARE( 25)
SYSENV_SPARE( 26)
SYSENV_SPARE( 27)
SYSENV_SPARE( 28)
SYSENV_SPARE( 29)
SYSENV_SPARE( 30)
SYSENV_SPARE( 31)
SYSENV_SPARE( 32)
SYSENV_SPARE( 33)
SYSENV_SETTING( 34, FRONT_HDR, 0, 1, 0)  // front HDR: 0 off, 1 on
SYSENV_SPARE( 35)
SYSENV_SETTING( 36, DRIVE_IMPACT_SENSE, 0, 3, 2)  // impact sensitivity while driving: 0 off, 1-3
SYSENV_SETTING( 37, PARK_IMPACT_SENSE, 0, 2, 1)  // impact sensitivity while parked: levels 1-3 as 0-2
SYSENV_SETTING( 38, FRONT_MOTION_SENSE, 0, 3, 2)  // front motion sensitivity while parked: 0 off, 1-3
SYSENV_SETTING( 39, REAR_MOTION_SENSE, 0, 3, 2)  // rear motion sensitivity while parked: 0 off, 1-3
SYSENV_SETTING( 40, PARK_TYPE, 0, 1, 0)  // parking recording: 0 motion, 1 time-lapse
SYSENV_SETTING( 41, PARK_OFF, 0, 1, 0)  // park-off: 0 parking surveillance, 1 the unit switches off instead
SYSENV_SETTING( 42, DRIVE_MODE, 0, 1, 0)  // driving recording: 0 standard, 1 time-lapse
SYSENV_SETTING( 43, NET_DRIVE_FPS, 5, 30, 30)  // driving frame rate of every camera: 5, 15 or 30 fps
SYSENV_SETTING( 44, NET_PARK_FPS, 5, 30, 30)  // parking frame rate of every camera: 5, 15 or 30 fps
SYSENV_SPARE( 45)
SYSENV_SPARE( 46)
SYSENV_SPARE( 47)
SYSENV_SPARE( 48)
SYSENV_SPARE( 49)
SYSENV_SPARE( 50)
SYSENV_SPARE( 51)
SYSENV_SPARE( 52)
SYSENV_SPARE( 53)
SYSENV_SPARE( 54)
SYSENV_SPARE( 55)
SYSENV_SETTING( 56, ADAS_HORIZON, 0, 2160, 160)  // lane calibration: horizon line y
SYSENV_SETTING( 57, ADAS_BONNET, 0, 2160, 240)  // lane calibration: bonnet line y
SYSENV_SETTING( 58, ADAS_CENTER, -240, 3840, 240)  // lane calibration: centre column x
SYSENV_SETTING( 59, ADAS_LDWS, 0, 1, 0)  // lane-departure warning: 0 off, 1 on
SYSENV_SETTING( 60, ADAS_STOP_GO, 0, 1, 0)  // front-vehicle start alarm: 0 off, 1 on
SYSENV_SETTING( 61, ADAS_FCWS, 0, 1, 0)  // forward-collision warning: 0 off, 1 on
SYSENV_SETTING( 62, ADAS_LDWS_SENSE_LEFT, 0, 255, 0)  // lane-departure sensitivity, left side
SYSENV_SETTING( 63, ADAS_LDWS_SENSE_RIGHT, 0, 255, 0)  // lane-departure sensitivity, right side
SYSENV_SETTING( 64, ADAS_AUDIO, 0, 3, 1)  // ADAS alarm sound: 0 none, 1 voice, 2 ring, 3 ring then voice
SYSENV_SETTING( 65, STOP_GO_SPEED, 0, 255, 10)  // front-vehicle start alarm up to this speed (km/h)
SYSENV_SETTING( 66, LDWS_SPEED, 0, 255, 60)  // lane-departure warning from this speed (km/h): 60, 80 or 100
SYSENV_SETTING( 67, ADAS_AUDIO_2, 0, 3, 1)  // as ADAS_AUDIO, second alarm kind
SYSENV_SETTING( 68, ADAS_THIRD_SPEED, 0, 255, 30)  // third ADAS limit speed (km/h), the forward-collision warning's
SYSENV_SPARE( 69)
SYSENV_SETTING( 70, ADAS_AUDIO_3, 0, 3, 1)  // as ADAS_AUDIO, third alarm kind
SYSENV_SPARE( 71)
SYSENV_SPARE( 72)
SYSENV_SETTING( 73, SETUP_HELPER, 0, 2, 0)  // vehicle type of the angle helper: 0 sedan, 1 SUV, 2 truck
SYSENV_SETTING( 74, SETUP_HELPER_REGISTER, 0, 1, 0)  // set-up helper registration (camera angle saved): 0 not yet, 1 done
SYSENV_SPARE( 75)
SYSENV_SPARE( 76)
SYSENV_SPARE( 77)
SYSENV_SPARE( 78)
SYSENV_SPARE( 79)
SYSENV_SPARE( 80)
SYSENV_SPARE( 81)
SYSENV_SPARE( 82)
SYSENV_SPARE( 83)
SYSENV_SPARE( 84)
SYSENV_SPARE( 85)
SYSENV_SPARE( 86)
SYSENV_SPARE( 87)
SYSENV_SETTING( 88, LCD_BRIGHT, 0, 3, 3)  // display brightness: levels 1-3 as 0-2, 3 auto
SYSENV_SETTING( 89, LCD_OFF_TIME, 0, 2, 0)  // display: 0 off after 1 min, 1 clock after 1 min, 2 always on (SYSENV_LCD_OFF below)
SYSENV_SPARE( 90)
SYSENV_SPARE( 91)
SYSENV_SETTING( 92, SECURITY_LED, 0, 1, 1)  // drive security LED: 0 off, 1 on
SYSENV_SPARE( 93)
SYSENV_SPARE( 94)
SYSENV_SETTING( 95, PIP_POSITION, 0, 3, 0)  // corner of the small live picture: 0 top right, 1 top left, 2 bottom right, 3 bottom left
SYSENV_SETTING( 96, PIP_MODE, 0, 2, 0)  // picture-in-picture mode
SYSENV_SETTING( 97, PIP_TYPE, 0, 13, 0)  // live picture-in-picture layout 0-13 (record_config.h)
SYSENV_SETTING( 98, MENU_ALWAYS_ON, 0, 1, 0)  // menu always on: 0 disabled, 1 enabled
SYSENV_SETTING( 99, SECRET_MODE, 0, 1, 0)  // privacy mode: 0 off, 1 on
SYSENV_SETTING(100, SECRET_PASSWORD, 0, 9999, 0)  // privacy PIN, never logged
SYSENV_SETTING(101, REAR_ALARM, 0, 1, 0)  // rear-camera alarm: 0 off, 1 on
SYSENV_SPARE(102)
SYSENV_SPARE(103)
SYSENV_SETTING(104, FRONT_ZOOM, 0, 1, 0)  // live zoom of the front picture: 0 off, 1 on
SYSENV_SETTING(105, REAR_ZOOM, 0, 1, 0)  // live zoom of the rear picture: 0 off, 1 on
SYSENV_SETTING(106, REAR_FLIP, 0, 1, 0)  // rear image: 0 standard, 1 reversed
SYSENV_SETTING(107, PLAY_LIST_TYPE, 0, 1, 0)  // view of the play list: 0 thumbnails (4 a page), 1 list (6 a page)
SYSENV_SPARE(108)
SYSENV_SETTING(109, MEMORY_ASSIGN, 0, 3, 0)  // memory split of the card: 0-3
SYSENV_SPARE(110)
SYSENV_SPARE(111)
SYSENV_SPARE(112)
SYSENV_SETTING(113, VOICE_RECORD, 0, 1, 1)  // voice recording: 0 off, 1 on
SYSENV_SETTING(114, EVENT_SOUND, 0, 1, 1)  // prompts at event and snapshot starts: 0 off, 1 on
SYSENV_SETTING(115, SPEAKER_VOLUME, 0, 4, 3)  // speaker volume step 0-4
SYSENV_SETTING(116, VOICE_MENT, 0, 1, 1)  // voice prompts: 0 off, 1 on
SYSENV_SETTING(117, EFFECT_SOUND, 0, 1, 1)  // effect sounds: 0 off, 1 on
SYSENV_SETTING(118, TOUCH_SOUND, 0, 1, 1)  // sound of a touch: 0 off, 1 on
SYSENV_SETTING(119, PARK_EVENT_NOTI, 0, 1, 1)  // notice of the parking events at the next drive: 0 off, 1 on
SYSENV_SETTING(120, DRIVE_TIME_NOTI, 0, 1, 1)  // drive-time prompts after 2, 4 and 6 hours: 0 off, 1 on
SYSENV_SPARE(121)
SYSENV_SPARE(122)
SYSENV_SPARE(123)
SYSENV_SETTING(124, TIME_ZONE, 0, 48, 24)  // time-zone index: -12:00 + index x 30 min (24 is UTC)
SYSENV_SETTING(125, SUMMER_TIME, 0, 1, 0)  // summer time: 0 off, 1 on (+1 h)
SYSENV_SETTING(126, SPEED_UNIT, 0, 1, 0)  // speed unit: 0 km/h, 1 mph
SYSENV_SETTING(127, LANGUAGE, 0, 1, 0)  // language: 0 Korean, 1 English
SYSENV_SPARE(128)
SYSENV_SETTING(129, SPEEDCAM, 0, 1, 1)  // speed-camera warning: 0 off, 1 on
SYSENV_SETTING(130, SPEEDCAM_DISTANCE, 0, 2, 1)  // speed-camera warning distance: 0 300 m, 1 400 m, 2 500 m

// What setting 89 (SYSENV_ID_LCD_OFF_TIME) means for the display, one line a
// value: SYSENV_LCD_OFF(value, drive ms, park ms, saver type). The time is
// how long the display stays lit after the last touch (0: it stays on); the
// saver type says what then follows: 0 the display goes dark, 1 the clock
// screen saver. Only an includer that defines SYSENV_LCD_OFF gets the lines.
#ifdef SYSENV_LCD_OFF
SYSENV_LCD_OFF(0, 60000, 60000, 0)  // off after 1 min
SYSENV_LCD_OFF(1, 60000, 60000, 1)  // clock after 1 min
SYSENV_LCD_OFF(2, 0, 0, 0)          // always on
#endif

// What setting 1 (SYSENV_ID_BATTERY_CUT_VOLT) means for the park low-voltage
// cut-off, one line a value: SYSENV_BATTERY_CUT(value, millivolts of a 12 V
// system); a 24 V system doubles them. 0 means no cut-off (the unit runs on an
// additional power source). Only an includer that defines SYSENV_BATTERY_CUT
// gets the lines.
#ifdef SYSENV_BATTERY_CUT
SYSENV_BATTERY_CUT(0, 11800)
SYSENV_BATTERY_CUT(1, 12000)
SYSENV_BATTERY_CUT(2, 12200)
SYSENV_BATTERY_CUT(3, 12400)
SYSENV_BATTERY_CUT(4, 0)  // additional-power mode
SYSENV_BATTERY_CUT(5, 11600)
#endif
