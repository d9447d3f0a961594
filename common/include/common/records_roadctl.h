// The controller's status snapshot and the shared date-time record.
#pragma once

#include <cstdint>

#include "common/event_status.h"
#include "common/record_layout.h"

// Date and time: full year, month 1-12.
struct BB_TM {
  int32_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  // Rounds the 9 bytes of data up to 12, a multiple of the alignment of year, so records placed
  // one after another need no hidden padding.
  uint8_t reserved[3];
};
BB_SIZE(BB_TM, 12);
BB_AT(BB_TM, year, 0);
BB_AT(BB_TM, month, 4);
BB_AT(BB_TM, day, 5);
BB_AT(BB_TM, hour, 6);
BB_AT(BB_TM, minute, 7);
BB_AT(BB_TM, second, 8);
BB_AT(BB_TM, reserved, 9);

// Status snapshot, 356 bytes. Written by the controller's main thread only;
// other threads read single fields, so every field stays naturally aligned
// (no packing) and is read whole. Texts are bounded by their width.
struct ROADCTL_INFO {
  char model[32];
  char version[20];
  char speedCamVersion[12];
  // The three texts above take 32 + 20 + 12 = 64 bytes, so this integer is aligned without a
  // filler. A new text width must keep that sum a multiple of 4.
  int32_t driveStartPending;
  char cameraDbVersion[12];
  int32_t driveStartPending2;  // always written with driveStartPending
  int32_t cpuInfo;
  int32_t powerStatus;  // 0 running, 1 power-off begun, 2 done
  int32_t recordMode;   // 0 drive, 1 park
  int32_t parkChangePending;
  int32_t reserved100;
  int32_t recordStatus;  // 0 stopped, 1 recording
  int32_t eventStatus;   // EVENT_STATUS
  int32_t snapshotStatus;
  int32_t adasAlarm;  // 0 none, 1 LDWS, 2 FCWS, 3 Stop&Go
  // Single bytes are grouped in fours where possible: these four fill 120 to 123, and the next
  // integer can follow without a gap.
  uint8_t hotPowerOff;
  uint8_t lcdOn;
  uint8_t reserved122;
  // Test the bits separately: with both cards the value is 3, with only the second it is 2.
  uint8_t sdStatusBits;  // bit 0 card 1 ready, bit 1 card 2 present
  uint8_t bootCount;
  uint8_t reserved125;
  // Starts at 128, not 126: reserved125 ends at 126 and an int32 needs a multiple of 4, so the
  // compiler skips two bytes that have no name here.
  int32_t bootCounter[3];
  BB_TM parkStartTime;
  BB_TM parkEndTime;
  int32_t parkEventGsensor;
  int32_t parkEventMotion;
  uint8_t network;
  uint8_t server;
  uint8_t menuOn;
  uint8_t tempOn;
  uint8_t reserved176[2];
  uint8_t wifiModule;
  uint8_t wifiOn;
  uint8_t wifiUserOn;
  uint8_t autoLcdOff;
  uint8_t reserved182[2];
  // The ten flag bytes from network on, with two pairs of reserved bytes among them, run from 172
  // to 183 and bring this field to 184.
  int32_t bootFlag;
  int32_t play;
  int32_t setting;
  int32_t reserved196;
  int32_t backdoor;
  int32_t rearStatusRaw[3];
  int32_t accRaw;
  int32_t dcRaw;
  BB_TM rtcTime;
  uint8_t extRtc;
  uint8_t rearConnected;
  uint8_t rearCount;
  uint8_t reserved239;
  int32_t rearResolution[3];
  int32_t gpsState;  // 0 no GPS, 1 data without fix, 2 fix
  uint8_t gpsValid;
  uint8_t gpsActivated;
  uint8_t reserved258[2];
  // Degrees and minutes share one number, so it can't be used as decimal degrees. 3730.5 means 37
  // degrees 30.5 minutes, which is 37 + 30.5 / 60 = 37.5083 degrees.
  float latitude;   // ddmm.mmmm as received
  // A float near 12700 moves in steps of about 0.001, so the last of the four decimals of the
  // minutes is not kept exactly.
  float longitude;  // dddmm.mmmm as received
  float speed;      // km/h
  int32_t distance;  // km
  // One byte, so the largest value it can hold is 255.
  uint8_t maxSpeed;
  uint8_t gpsSnr;
  uint8_t reserved278[2];
  int32_t accStatus;
  int32_t voltageType;  // 12 or 24
  // In volts, while DeviceStatusRecord carries volts x 100: 12.6 here corresponds to 1260 there.
  float voltage;        // V
  int32_t temperature;  // degrees C
  int32_t sdStatus;
  int32_t sdIndex;
  int32_t sd1Size;  // MB
  int32_t sd2Size;  // MB
  float gX;
  float gY;
  float gZ;
  uint8_t gpsSenseLog;
  uint8_t sysInfo;
  uint8_t reserved326[2];
  int32_t memUsed;   // MB
  int32_t memTotal;  // MB
  int32_t cpuUser;   // %
  int32_t cpuSys;    // %
  // The only 16-bit field; the two reserved bytes after it bring setupHelperCount to 348.
  int16_t setupHelperAngle;
  uint8_t reserved346[2];
  int32_t setupHelperCount;
  // Zero is a real angle here, so clearing the record does not mean unknown; -1 has to be stored
  // explicitly.
  int32_t setupHelperLastAngle;  // -1 unknown
};

// The size and offsets are fixed because the snapshot is read by separately built programs.
// Inserting, widening or moving a field shifts those after it and stops the build at the first
// offset that no longer fits.
BB_SIZE(ROADCTL_INFO, 356);
BB_AT(ROADCTL_INFO, model, 0);
BB_AT(ROADCTL_INFO, version, 32);
BB_AT(ROADCTL_INFO, speedCamVersion, 52);
BB_AT(ROADCTL_INFO, driveStartPending, 64);
BB_AT(ROADCTL_INFO, cameraDbVersion, 68);
BB_AT(ROADCTL_INFO, driveStartPending2, 80);
BB_AT(ROADCTL_INFO, cpuInfo, 84);
BB_AT(ROADCTL_INFO, powerStatus, 88);
BB_AT(ROADCTL_INFO, recordMode, 92);
BB_AT(ROADCTL_INFO, parkChangePending, 96);
BB_AT(ROADCTL_INFO, reserved100, 100);
BB_AT(ROADCTL_INFO, recordStatus, 104);
BB_AT(ROADCTL_INFO, eventStatus, 108);
BB_AT(ROADCTL_INFO, snapshotStatus, 112);
BB_AT(ROADCTL_INFO, adasAlarm, 116);
BB_AT(ROADCTL_INFO, hotPowerOff, 120);
BB_AT(ROADCTL_INFO, lcdOn, 121);
BB_AT(ROADCTL_INFO, reserved122, 122);
BB_AT(ROADCTL_INFO, sdStatusBits, 123);
BB_AT(ROADCTL_INFO, bootCount, 124);
BB_AT(ROADCTL_INFO, reserved125, 125);
BB_AT(ROADCTL_INFO, bootCounter, 128);
BB_AT(ROADCTL_INFO, parkStartTime, 140);
BB_AT(ROADCTL_INFO, parkEndTime, 152);
BB_AT(ROADCTL_INFO, parkEventGsensor, 164);
BB_AT(ROADCTL_INFO, parkEventMotion, 168);
BB_AT(ROADCTL_INFO, network, 172);
BB_AT(ROADCTL_INFO, server, 173);
BB_AT(ROADCTL_INFO, menuOn, 174);
BB_AT(ROADCTL_INFO, tempOn, 175);
BB_AT(ROADCTL_INFO, reserved176, 176);
BB_AT(ROADCTL_INFO, wifiModule, 178);
BB_AT(ROADCTL_INFO, wifiOn, 179);
BB_AT(ROADCTL_INFO, wifiUserOn, 180);
BB_AT(ROADCTL_INFO, autoLcdOff, 181);
BB_AT(ROADCTL_INFO, reserved182, 182);
BB_AT(ROADCTL_INFO, bootFlag, 184);
BB_AT(ROADCTL_INFO, play, 188);
BB_AT(ROADCTL_INFO, setting, 192);
BB_AT(ROADCTL_INFO, reserved196, 196);
BB_AT(ROADCTL_INFO, backdoor, 200);
BB_AT(ROADCTL_INFO, rearStatusRaw, 204);
BB_AT(ROADCTL_INFO, accRaw, 216);
BB_AT(ROADCTL_INFO, dcRaw, 220);
BB_AT(ROADCTL_INFO, rtcTime, 224);
BB_AT(ROADCTL_INFO, extRtc, 236);
BB_AT(ROADCTL_INFO, rearConnected, 237);
BB_AT(ROADCTL_INFO, rearCount, 238);
BB_AT(ROADCTL_INFO, reserved239, 239);
BB_AT(ROADCTL_INFO, rearResolution, 240);
BB_AT(ROADCTL_INFO, gpsState, 252);
BB_AT(ROADCTL_INFO, gpsValid, 256);
BB_AT(ROADCTL_INFO, gpsActivated, 257);
BB_AT(ROADCTL_INFO, reserved258, 258);
BB_AT(ROADCTL_INFO, latitude, 260);
BB_AT(ROADCTL_INFO, longitude, 264);
BB_AT(ROADCTL_INFO, speed, 268);
BB_AT(ROADCTL_INFO, distance, 272);
BB_AT(ROADCTL_INFO, maxSpeed, 276);
BB_AT(ROADCTL_INFO, gpsSnr, 277);
BB_AT(ROADCTL_INFO, reserved278, 278);
BB_AT(ROADCTL_INFO, accStatus, 280);
BB_AT(ROADCTL_INFO, voltageType, 284);
BB_AT(ROADCTL_INFO, voltage, 288);
BB_AT(ROADCTL_INFO, temperature, 292);
BB_AT(ROADCTL_INFO, sdStatus, 296);
BB_AT(ROADCTL_INFO, sdIndex, 300);
BB_AT(ROADCTL_INFO, sd1Size, 304);
BB_AT(ROADCTL_INFO, sd2Size, 308);
BB_AT(ROADCTL_INFO, gX, 312);
BB_AT(ROADCTL_INFO, gY, 316);
BB_AT(ROADCTL_INFO, gZ, 320);
BB_AT(ROADCTL_INFO, gpsSenseLog, 324);
BB_AT(ROADCTL_INFO, sysInfo, 325);
BB_AT(ROADCTL_INFO, reserved326, 326);
BB_AT(ROADCTL_INFO, memUsed, 328);
BB_AT(ROADCTL_INFO, memTotal, 332);
BB_AT(ROADCTL_INFO, cpuUser, 336);
BB_AT(ROADCTL_INFO, cpuSys, 340);
BB_AT(ROADCTL_INFO, setupHelperAngle, 344);
BB_AT(ROADCTL_INFO, reserved346, 346);
BB_AT(ROADCTL_INFO, setupHelperCount, 348);
BB_AT(ROADCTL_INFO, setupHelperLastAngle, 352);
// Packing would lower this to 1, and a member needing 8-byte alignment would raise it to 8 and
// grow the record to 360 bytes, since 356 is not a multiple of 8. Either would break the whole
// reads of single fields or the layout that the readers expect.
static_assert(alignof(ROADCTL_INFO) == 4, "ROADCTL_INFO keeps natural alignment");
