// The per-tick status data: the GPS receiver's signal snapshot, the 338-byte
// user-data record the controller sends 20 times a second, and the 72-byte
// sample the recorder writes into each recording.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/record_layout.h"

constexpr int kGpsSatellites = 30;

// Signal snapshot of the GPS receiver; natural alignment.
struct GPS_SENSITIVITY {
  int32_t gpsStatus;  // 0 none, 1 connected, 2 receiving
  float latitude;     // degrees of the last fix
  float longitude;
  int32_t speed;      // km/h
  uint8_t fixType;    // 1 none, 2 2D, 3 3D
  uint8_t reserved17[3];
  float hdop;
  int32_t ttff;      // s
  int32_t satCount;  // at most 30
  int32_t snr[kGpsSatellites];
  int32_t prn[kGpsSatellites];
};
BB_SIZE(GPS_SENSITIVITY, 272);
BB_AT(GPS_SENSITIVITY, gpsStatus, 0);
BB_AT(GPS_SENSITIVITY, latitude, 4);
BB_AT(GPS_SENSITIVITY, longitude, 8);
BB_AT(GPS_SENSITIVITY, speed, 12);
BB_AT(GPS_SENSITIVITY, fixType, 16);
BB_AT(GPS_SENSITIVITY, reserved17, 17);
BB_AT(GPS_SENSITIVITY, hdop, 20);
BB_AT(GPS_SENSITIVITY, ttff, 24);
BB_AT(GPS_SENSITIVITY, satCount, 28);
BB_AT(GPS_SENSITIVITY, snr, 32);
BB_AT(GPS_SENSITIVITY, prn, 152);

// Bits of UserDataRecord::status.
constexpr uint8_t kUserDataAcc = 1;  // ignition on
constexpr uint8_t kUserDataDc = 2;   // external supply present
constexpr uint8_t kUserDataGps = 4;  // GPS receiving

// One status sample of the controller, packed. Never take the address of
// a field: copy fields out and in by value (or use the helpers below).
struct __attribute__((packed)) UserDataRecord {
  uint32_t reserved0;  // always 0
  char tag;            // always 'R'
  uint8_t status;      // kUserData* bits
  uint32_t sec;        // seconds since the epoch
  uint32_t usec;       // microseconds within the second
  float gX;
  float gY;
  float gZ;             // z + 1.0, at most 2.0
  uint16_t voltage;     // V x 10
  uint16_t lowVoltage;  // low-voltage limit, V x 10
  int8_t temperature;   // degrees C
  float latitude;       // ddmm.mmmm as received
  float longitude;      // dddmm.mmmm as received
  float latitudeWgs84;  // decimal degrees
  float longitudeWgs84;
  char northSouth;  // 'N', 'S' or 0
  char eastWest;    // 'E', 'W' or 0
  uint8_t speed;    // km/h
  int32_t satCount;
  int32_t snrMean;  // mean of the five strongest, dB
  int32_t snrMax;   // dB
  GPS_SENSITIVITY sensitivity;
  uint8_t reserved334;
  uint8_t micMute;
  uint8_t nightVision;
  uint8_t reserved337;
};
BB_SIZE(UserDataRecord, 338);
BB_AT(UserDataRecord, reserved0, 0);
BB_AT(UserDataRecord, tag, 4);
BB_AT(UserDataRecord, status, 5);
BB_AT(UserDataRecord, sec, 6);
BB_AT(UserDataRecord, usec, 10);
BB_AT(UserDataRecord, gX, 14);
BB_AT(UserDataRecord, gY, 18);
BB_AT(UserDataRecord, gZ, 22);
BB_AT(UserDataRecord, voltage, 26);
BB_AT(UserDataRecord, lowVoltage, 28);
BB_AT(UserDataRecord, temperature, 30);
BB_AT(UserDataRecord, latitude, 31);
BB_AT(UserDataRecord, longitude, 35);
BB_AT(UserDataRecord, latitudeWgs84, 39);
BB_AT(UserDataRecord, longitudeWgs84, 43);
BB_AT(UserDataRecord, northSouth, 47);
BB_AT(UserDataRecord, eastWest, 48);
BB_AT(UserDataRecord, speed, 49);
BB_AT(UserDataRecord, satCount, 50);
BB_AT(UserDataRecord, snrMean, 54);
BB_AT(UserDataRecord, snrMax, 58);
BB_AT(UserDataRecord, sensitivity, 62);
BB_AT(UserDataRecord, reserved334, 334);
BB_AT(UserDataRecord, micMute, 335);
BB_AT(UserDataRecord, nightVision, 336);
BB_AT(UserDataRecord, reserved337, 337);

// The snapshot inside a user-data record, copied out and in whole (its
// fields are not aligned inside the packed record).
inline GPS_SENSITIVITY UserDataGetSensitivity(const UserDataRecord& r) {
  GPS_SENSITIVITY s;
  std::memcpy(&s, reinterpret_cast<const unsigned char*>(&r) + offsetof(UserDataRecord, sensitivity),
              sizeof s);
  return s;
}
inline void UserDataSetSensitivity(UserDataRecord* r, const GPS_SENSITIVITY& s) {
  std::memcpy(reinterpret_cast<unsigned char*>(r) + offsetof(UserDataRecord, sensitivity), &s,
              sizeof s);
}

// Bits of UserDataSample::hemisphere: bits 0-1 the low bits of 'N' (2) or
// 'S' (3), bits 2-3 those of 'E' (1) or 'W' (3); 0 for a missing letter.
struct UserDataSample {
  uint8_t reserved0[40];
  float gX;
  float gY;
  float gZ;
  uint8_t hemisphere;
  uint8_t reserved53[3];
  float speed;      // km/h
  float latitude;   // ddmm.mmmm as received, 0 or below: no position
  float longitude;  // dddmm.mmmm as received
  uint32_t time;    // seconds since the epoch
};
BB_SIZE(UserDataSample, 72);
BB_AT(UserDataSample, reserved0, 0);
BB_AT(UserDataSample, gX, 40);
BB_AT(UserDataSample, gY, 44);
BB_AT(UserDataSample, gZ, 48);
BB_AT(UserDataSample, hemisphere, 52);
BB_AT(UserDataSample, reserved53, 53);
BB_AT(UserDataSample, speed, 56);
BB_AT(UserDataSample, latitude, 60);
BB_AT(UserDataSample, longitude, 64);
BB_AT(UserDataSample, time, 68);
