// The timers of the "Gui" timer service (53 numbers): one namespace for all
// screens; each screen owns the numbers it starts, and an expiry reaches the
// active application as TIMER_MESSAGE.
#pragma once

enum GUI_TIMER_ID : int {
  GUI_TIMER_ID_POWERONUPDATE = 1,          // notices, 500 ms
  GUI_TIMER_ID_UPGRADEUPDATE = 2,          // notices, 1 s
  GUI_TIMER_ID_DATETIME = 3,               // live screen, 500 ms
  GUI_TIMER_ID_EVENT_OFF = 4,              // live screen
  GUI_TIMER_ID_WARNING_NOTI = 5,           // live screen
  GUI_TIMER_ID_PARK_EVENT_NOTI = 6,        // live screen, 10 s
  GUI_TIMER_ID_SYSTEM_NOTI = 7,            // live screen, 10 s or 60 s
  // 8 is given to no timer.
  GUI_TIMER_ID_LIVEMENU_OFF = 9,           // live screen, from a setting
  GUI_TIMER_ID_LCD_OFF = 10,               // live screen, from a setting
  GUI_TIMER_ID_MAINMENU_EXIT = 11,         // live screen, 60 s
  GUI_TIMER_ID_PLAY_THUMB_LIST = 12,       // play list
  GUI_TIMER_ID_PLAY_FOLDER_MENU_EXIT = 13, // play folder menu, 60 s
  GUI_TIMER_ID_PLAY_LIST_EXIT = 14,        // play list, 60 s
  GUI_TIMER_ID_PLAY_EXIT = 15,             // video playback, 60 s
  GUI_TIMER_ID_PLAY_INFO_DISAPPEAR = 16,   // video playback, 10 s
  GUI_TIMER_ID_PLAY_START_ERROR = 17,      // video playback, 15 s
  GUI_TIMER_ID_PLAY_STOP_ERROR = 18,       // video playback, 5 s
  GUI_TIMER_ID_PLAY_HEART_BEAT_ERROR = 19, // video playback, 4 s
  GUI_TIMER_ID_PLAY_POPUP = 20,            // video playback
  GUI_TIMER_ID_SETTING_EXIT = 21,          // settings, 60 s
  GUI_TIMER_ID_SETTING_SYS_INFO_UPDATE = 22,  // settings
  GUI_TIMER_ID_FACTORY_UPDATE = 23,        // factory check, 1 s
  GUI_TIMER_ID_FACTORY_MIC_TEST = 24,      // factory check, 1 s
  // 25 live screen (no name).
  GUI_TIMER_ID_SYSINFO_EXIT = 26,          // live screen, 60 s
  // 27 is handled by the live screen but never started.
  GUI_TIMER_ID_PARK_ON_OFF_NOTI = 28,      // live screen
  // 29 live screen, 10 s (no name).
  GUI_TIMER_ID_1CH_RECORD_CHECK_POPUP = 30,       // notices, 10 s
  GUI_TIMER_ID_FIRMWAREUPGRADE_CHECK_POPUP = 31,  // notices, 3 s
  // 32, 33 live screen, 10 s (no name).
  GUI_TIMER_ID_FORMAT_PROGRESS = 34,              // notices
  GUI_TIMER_ID_FORMAT_SUCCESS_CHECK_POPUP = 35,   // notices, 10 s
  GUI_TIMER_ID_FORMAT_FAIL_CHECK_POPUP = 36,      // notices, 10 s
  GUI_TIMER_ID_SCREENSAVER_OFF = 37,              // live screen, from a setting
  // 38 notices, 100 ms (no name).
  GUI_TIMER_ID_SECRET_ERROR = 39,                 // privacy lock, the remaining lock-out
  GUI_TIMER_ID_SECRET_TIMEOUT = 40,               // privacy lock, 60 s
  // 41 settings, 10 s or 60 s (no name).
  GUI_TIMER_ID_PLAYLIST_POPUP_TIMEOUT = 42,       // play list
  GUI_TIMER_ID_TOUCH_CALIBRATION_ENABLE = 43,     // touch calibration
  GUI_TIMER_ID_TOUCH_CALIBRATION_TIMEOUT = 44,    // touch calibration, 60 s
  GUI_TIMER_ID_AUTO_LCD_OFF_TIMEOUT = 45,         // live screen
  // 46 live screen (no name); 47 the system-load screen's 2 s refresh (a
  // screen not created).
  GUI_TIMER_ID_BACK_DOOR_ENABLE = 48,             // screen not created, 2 s
  GUI_TIMER_ID_BACK_DOOR_UPDATE = 49,             // screen not created, 500 ms
  GUI_TIMER_ID_MENU_FACTORY_ENABLE = 50,          // screen not created, 2 s
  // 51, 52 screens not created (no name).
};
