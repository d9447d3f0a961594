// The "App" timer set of the controller: 34 timers, ids 0 to 33. Every expiry
// reaches the state machine as app message 223 with the timer id as param1.
#pragma once

#include <cstdint>

constexpr int kAppTimerCount = 34;

enum APP_TIMER_ID : int32_t {
  APP_TIMER_ID_UNUSED_0 = 0,
  APP_TIMER_ID_UNUSED_1 = 1,
  APP_TIMER_ID_RESERVED_2 = 2,  // never started; stopped at every recording start and on ACC in
  APP_TIMER_ID_UNUSED_3 = 3,
  APP_TIMER_ID_FCWS_END = 4,
  APP_TIMER_ID_LDWS_END = 5,
  APP_TIMER_ID_STOPGO_END = 6,
  APP_TIMER_ID_UNUSED_7 = 7,
  APP_TIMER_ID_ERROR_ANNOUNCE = 8,
  APP_TIMER_ID_STOP_TIMEOUT = 9,
  APP_TIMER_ID_START_TIMEOUT = 10,
  APP_TIMER_ID_ALIVE_TIMEOUT = 11,
  APP_TIMER_ID_FORMAT_WAIT = 12,
  APP_TIMER_ID_PARK_TIMEOUT = 13,
  APP_TIMER_ID_AUTO_STARTSTOP = 14,
  APP_TIMER_ID_AUTO_RESTART = 15,
  APP_TIMER_ID_AUTO_CHANNEL = 16,
  APP_TIMER_ID_AUTO_RESET = 17,
  APP_TIMER_ID_AUTO_EVENT = 18,
  APP_TIMER_ID_AUTO_PARK = 19,
  APP_TIMER_ID_RESERVED_20 = 20,  // never started; stopped at every recording start and stop
  APP_TIMER_ID_TIME_ADJUST = 21,
  APP_TIMER_ID_RESERVED_22 = 22,
  APP_TIMER_ID_PARK_EVENT_ENABLE = 23,
  APP_TIMER_ID_AUTO_LDWS = 24,
  APP_TIMER_ID_AUTO_STOPGO = 25,
  APP_TIMER_ID_RANDOM_EVENT = 26,
  APP_TIMER_ID_AUTO_TOUCH = 27,
  APP_TIMER_ID_INFO_UPDATE = 28,
  APP_TIMER_ID_WIFI_TRANSFER_RETRY = 29,
  APP_TIMER_ID_GPS_SENSE = 30,
  APP_TIMER_ID_WIFI_ON_TIMEOUT = 31,
  APP_TIMER_ID_USAGE = 32,
  APP_TIMER_ID_AUTO_LCD = 33,  // the display on/off test period of the option file; expiry does nothing
};

// Periods given by the timer table (ms).
constexpr int kAppTimerAlarmEndMs = 3000;        // 4, 5, 6
constexpr int kAppTimerErrorAnnounceMs = 5000;   // 8
constexpr int kAppTimerStopTimeoutMs = 60000;    // 9
constexpr int kAppTimerStartTimeoutMs = 60000;   // 10
constexpr int kAppTimerAliveTimeoutMs = 70000;   // 11
constexpr int kAppTimerFormatWaitMs = 30000;     // 12
constexpr int kAppTimerTimeAdjustMs = 14400000;  // 21
constexpr int kAppTimerParkEventMs = 60000;      // 23
constexpr int kAppTimerInfoUpdateMs = 1000;      // 28
constexpr int kAppTimerTransferRetryMs = 10000;  // 29
constexpr int kAppTimerGpsSenseMs = 2000;        // 30
constexpr int kAppTimerWifiOnMs = 120000;        // 31
constexpr int kAppTimerUsageMs = 5000;           // 32

// The constant's name ("APP_TIMER_ID_STOP_TIMEOUT"), or "APP_TIMER_ID_UNKNOWN"
// outside 0..33.
const char* AppTimerIdName(int32_t id);
