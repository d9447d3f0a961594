// The payload records of the state machine's posts (private type 100) that
// the drivers send: the card status, a GPS fix and a camera alert.
#pragma once

#include <cstdint>

#include "common/record_layout.h"

// Payload of APP_MSG_ID_UI_SD_STATUS (205): status and size of both cards.
struct SDCARD_MASSAGE {
  int32_t sd1Status;  // -1 not detected, 0 none, 1 ready, 2 faulty, 4 not supported, ...
  int32_t sd1Size;    // MB
  int32_t sd2Status;
  int32_t sd2Size;    // MB
};
BB_SIZE(SDCARD_MASSAGE, 16);
BB_AT(SDCARD_MASSAGE, sd1Status, 0);
BB_AT(SDCARD_MASSAGE, sd1Size, 4);
BB_AT(SDCARD_MASSAGE, sd2Status, 8);
BB_AT(SDCARD_MASSAGE, sd2Size, 12);

// Card status codes (status, SDCARD_MASSAGE).
enum : int32_t {
  SD_STATUS_UNKNOWN = -1,     // not yet detected
  SD_STATUS_EMPTY = 0,        // no card
  SD_STATUS_READY = 1,
  SD_STATUS_ERROR = 2,        // in the slot but no device, or marked faulty
  SD_STATUS_NOT_SUPPORT = 4,  // smaller than 7,168 MB
  SD_STATUS_NEED_FORMAT = 5,  // mount failed, read-only, or small clusters
  SD_STATUS_EXFAT = 7,
  SD_STATUS_WRITE_PROTECT = 8,
};

// One RMC fix as parsed, packed; payload of APP_MSG_ID_UI_GPS_TIME_SYNC.
// Never take the address of a field: copy fields out and in by value.
struct __attribute__((packed)) GPS_GPRMC {
  uint8_t hour;  // UTC
  uint8_t minute;
  uint8_t second;
  uint8_t valid;  // status "A"
  float latRaw;   // ddmm.mmmm as sent
  float latDeg;   // degrees, no sign
  uint8_t north;
  float lonRaw;  // dddmm.mmmm as sent
  float lonDeg;
  uint8_t east;
  float speedKmh;  // whole km/h, at most 255
  uint8_t day;     // UTC
  uint8_t month;   // 1-12
  uint8_t year;    // 2000 + value
  float course;    // degrees as sent
  double latSigned;  // degrees, negative south
  double lonSigned;  // degrees, negative west
  int32_t latDigits;  // the latitude's digits read as one integer
  int32_t lonDigits;
  int32_t speedKmhInt;
  int32_t speedKnots;  // truncated
};
BB_SIZE(GPS_GPRMC, 65);
BB_AT(GPS_GPRMC, latRaw, 4);
BB_AT(GPS_GPRMC, north, 12);
BB_AT(GPS_GPRMC, lonRaw, 13);
BB_AT(GPS_GPRMC, east, 21);
BB_AT(GPS_GPRMC, speedKmh, 22);
BB_AT(GPS_GPRMC, day, 26);
BB_AT(GPS_GPRMC, course, 29);
BB_AT(GPS_GPRMC, latSigned, 33);
BB_AT(GPS_GPRMC, lonSigned, 41);
BB_AT(GPS_GPRMC, latDigits, 49);
BB_AT(GPS_GPRMC, lonDigits, 53);
BB_AT(GPS_GPRMC, speedKmhInt, 57);
BB_AT(GPS_GPRMC, speedKnots, 61);

// Payload of the camera-alert posts 246 and 247.
struct SPEEDCAM_INFO {
  int32_t type;       // camera type
  int32_t limit;      // speed limit
  int32_t speed;      // current speed (whole knots)
  int32_t overLimit;  // 1 when limit < speed
  int32_t distance;   // in the warning unit
};
BB_SIZE(SPEEDCAM_INFO, 20);
BB_AT(SPEEDCAM_INFO, distance, 16);
