// CGps: the GPS receiver and the camera alerts (id 3, "GPS Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/driver.h"

#include <cstdint>

#include "common/record_layout.h"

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

// Size of the camera database's version text.
constexpr int kCyclopsVersionSize = 12;

class CLog;
class CGsensor;

class CGps : public CDriver {
 public:
  CGps(int id, const char* name);
  ~CGps() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // Receiver power: on, mode (2 drive, 3 park), option.
  int Power(int on, int mode, int option);
  int SetSpeedCamEnable(int on);
  int SetCyclopsEnable(int on);
  int SetLogDrv(CLog* log);
  int SetGSensorDrv(CGsensor* gsensor);
  // The camera database's version text into out (kCyclopsVersionSize bytes,
  // zeros when the database is not loaded). 1.
  int CyclopsDBVersion(char* out);
};
