/*
 * Checks that the C++ records passed between processes have the byte layout the wire format
 * demands. A table pairs each listed field's compiled offset and width with the expected numbers,
 * and the layout tests walk that table or a similar list of sizes. The byte tests then fill
 * records, send them through a message buffer and compare raw bytes, which also covers byte order
 * and signs. The last tests convert between the host's struct tm and its fixed 44-byte wire form.
 * A layout change in a record therefore has to be matched here by hand, and by the peers that read
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/records.h"

namespace {

// One row of the layout table, with the compiler's numbers beside the expected ones. F fills it by
// position, and the four numbers share one type, so reordering the members would still compile
// while comparing the wrong values.
struct FieldRow {
  // Holds "RECORD.field", and the alignment test selects its rows by the part up to the dot.
  const char* name;
  size_t offset;  // as compiled
  size_t width;
  // Written by hand in the table and never derived from the struct; otherwise the comparison could
  // not fail.
  size_t wire_offset;  // as the wire format says
  size_t wire_width;
};

// Builds a row from a record and a field, which may be a nested member or an array element such as
// sdRatio[1]. The operand of sizeof is not evaluated, so the null pointer is never dereferenced.
// The two literals join into one name, for example "SD_INFO.freeMB".
#define F(type, field, offset, width) \
  {#type "." #field, offsetof(type, field), sizeof(static_cast<type*>(nullptr)->field), offset, width}

// Every named field of every wire record: byte offset and width.
const FieldRow kFields[] = {
      // WIRE_TM
      F(WIRE_TM, tm_sec, 0, 4),
      F(WIRE_TM, tm_min, 4, 4),
      F(WIRE_TM, tm_hour, 8, 4),
      F(WIRE_TM, tm_mday, 12, 4),
      F(WIRE_TM, tm_mon, 16, 4),
      F(WIRE_TM, tm_year, 20, 4),
      F(WIRE_TM, tm_wday, 24, 4),
      F(WIRE_TM, tm_yday, 28, 4),
      F(WIRE_TM, tm_isdst, 32, 4),
      F(WIRE_TM, tm_gmtoff, 36, 4),
      F(WIRE_TM, tm_zone, 40, 4),
      // SD_INFO
      F(SD_INFO, totalMB, 0, 4),
      F(SD_INFO, clusterKB, 4, 4),
      F(SD_INFO, freeMB, 8, 4),
      // SD_RATIO
      F(SD_RATIO, ratioDrive, 0, 4),
      F(SD_RATIO, ratioPark, 4, 4),
      F(SD_RATIO, ratioEvent, 8, 4),
      F(SD_RATIO, ratioManual, 12, 4),
      F(SD_RATIO, numManual, 16, 4),
      F(SD_RATIO, numEventJpeg, 20, 4),
      F(SD_RATIO, numUserJpeg, 24, 4),
      F(SD_RATIO, ratioParkEvent, 28, 4),
      F(SD_RATIO, infEnable, 32, 1),
      F(SD_RATIO, evtEnable, 33, 1),
      F(SD_RATIO, parkEnable, 34, 1),
      F(SD_RATIO, userEnable, 35, 1),
      F(SD_RATIO, ejpegEnable, 36, 1),
      F(SD_RATIO, ujpegEnable, 37, 1),
      F(SD_RATIO, parkEvtEnable, 38, 1),
      // PIP_RECT
      F(PIP_RECT, startx, 0, 4),
      F(PIP_RECT, starty, 4, 4),
      F(PIP_RECT, width, 8, 4),
      F(PIP_RECT, height, 12, 4),
      F(PIP_RECT, enable, 16, 4),
      F(PIP_RECT, flip, 20, 4),
      F(PIP_RECT, top, 24, 4),
      F(PIP_RECT, lr, 28, 4),
      F(PIP_RECT, zoom, 32, 4),
      // ROADREC_INFO
      F(ROADREC_INFO, version, 0, 12),
      F(ROADREC_INFO, recordMode, 12, 4),
      F(ROADREC_INFO, realParkMode, 16, 4),
      F(ROADREC_INFO, recordStatus, 20, 4),
      F(ROADREC_INFO, eventStatus, 24, 4),
      F(ROADREC_INFO, snapshotStatus, 28, 4),
      F(ROADREC_INFO, fixedSizeType, 32, 1),
      F(ROADREC_INFO, rearNum, 36, 1),
      F(ROADREC_INFO, rearConnect, 37, 3),
      F(ROADREC_INFO, rearIndex, 40, 3),
      F(ROADREC_INFO, rearResolution, 44, 12),
      F(ROADREC_INFO, timelapse.timelapseDrive, 56, 1),
      F(ROADREC_INFO, timelapse.timelapsePark, 57, 1),
      F(ROADREC_INFO, timelapse.timelapseDriveCapFPS, 58, 4),
      F(ROADREC_INFO, timelapse.timelapseParkCapFPS, 62, 4),
      F(ROADREC_INFO, timelapse.timelapseDriveEncFPS, 66, 4),
      F(ROADREC_INFO, timelapse.timelapseParkEncFPS, 70, 4),
      F(ROADREC_INFO, timelapse.timelapseDrivePlayFPS, 74, 4),
      F(ROADREC_INFO, timelapse.timelapseParkPlayFPS, 78, 4),
      F(ROADREC_INFO, timelapse.timelapseDriveGOP, 82, 4),
      F(ROADREC_INFO, timelapse.timelapseParkGOP, 86, 4),
      F(ROADREC_INFO, timelapse.timelapseDrivePCnt, 90, 4),
      F(ROADREC_INFO, timelapse.timelapseParkPCnt, 94, 4),
      F(ROADREC_INFO, timelapse.timelapseDriveDuration, 100, 4),
      F(ROADREC_INFO, timelapse.timelapseParkDuration, 104, 4),
      F(ROADREC_INFO, motion.frontMotionSense, 108, 1),
      F(ROADREC_INFO, motion.frontMotionParam, 112, 8),
      F(ROADREC_INFO, motion.rearMotionEnable, 120, 1),
      F(ROADREC_INFO, motion.rearMotionSense, 121, 3),
      F(ROADREC_INFO, motion.rearMotionParam, 124, 24),
      F(ROADREC_INFO, memoryManage, 148, 1),
      F(ROADREC_INFO, bitrate.driveFrontBitrate, 152, 4),
      F(ROADREC_INFO, bitrate.driveRearBitrate, 156, 4),
      F(ROADREC_INFO, bitrate.parkFrontBitrate, 160, 4),
      F(ROADREC_INFO, bitrate.parkRearBitrate, 164, 4),
      F(ROADREC_INFO, fps.driveCapFPS, 168, 4),
      F(ROADREC_INFO, fps.parkCapFPS, 172, 4),
      F(ROADREC_INFO, fps.driveEncFPS, 176, 4),
      F(ROADREC_INFO, fps.parkEncFPS, 180, 4),
      F(ROADREC_INFO, resolution.captureWidth, 184, 16),
      F(ROADREC_INFO, resolution.captureHeight, 200, 16),
      F(ROADREC_INFO, resolution.driveEncWidth, 216, 16),
      F(ROADREC_INFO, resolution.driveEncHeight, 232, 16),
      F(ROADREC_INFO, resolution.parkEncWidth, 248, 16),
      F(ROADREC_INFO, resolution.parkEncHeight, 264, 16),
      F(ROADREC_INFO, fixedSize.fixedDrv, 280, 16),
      F(ROADREC_INFO, fixedSize.fixedEvt, 296, 16),
      F(ROADREC_INFO, fixedSize.fixedPark, 312, 16),
      F(ROADREC_INFO, fixedSize.fixedUser, 328, 16),
      F(ROADREC_INFO, fixedSize.fixedJpeg, 344, 16),
      F(ROADREC_INFO, fixedSize.fixedParkEvt, 360, 16),
      F(ROADREC_INFO, driveDuration, 376, 4),
      F(ROADREC_INFO, reserved380, 380, 4),
      F(ROADREC_INFO, eventPreDuration, 384, 4),
      F(ROADREC_INFO, eventDuration, 388, 4),
      F(ROADREC_INFO, reserved392, 392, 4),
      F(ROADREC_INFO, parkPreDuration, 396, 4),
      F(ROADREC_INFO, parkDuration, 400, 4),
      F(ROADREC_INFO, userPreDuration, 404, 4),
      F(ROADREC_INFO, userDuration, 408, 4),
      F(ROADREC_INFO, parkEventPreDuration, 412, 4),
      F(ROADREC_INFO, parkEventDuration, 416, 4),
      F(ROADREC_INFO, userDataRate, 420, 4),
      F(ROADREC_INFO, userDataEnable, 424, 1),
      F(ROADREC_INFO, speedUnit, 425, 1),
      F(ROADREC_INFO, fixedEnable, 426, 1),
      F(ROADREC_INFO, sdRatio, 428, 80),
      F(ROADREC_INFO, sdRatio[1], 468, 40),
      F(ROADREC_INFO, reserved508, 508, 8),
      F(ROADREC_INFO, tempOn, 516, 1),
      F(ROADREC_INFO, adas, 517, 1),
      F(ROADREC_INFO, offReason, 518, 1),
      F(ROADREC_INFO, pip.pipType, 520, 1),
      F(ROADREC_INFO, pip.pipPosition, 521, 1),
      F(ROADREC_INFO, pip.front, 524, 36),
      F(ROADREC_INFO, pip.rear, 560, 108),
      F(ROADREC_INFO, adasParam.ldwsLeftAngle, 668, 4),
      F(ROADREC_INFO, adasParam.ldwsRightAngle, 672, 4),
      F(ROADREC_INFO, adasParam.heightOffset_init, 676, 4),
      F(ROADREC_INFO, adasParam.vertex_box_vgap, 680, 4),
      F(ROADREC_INFO, adasParam.vertex_box_hgap, 684, 4),
      F(ROADREC_INFO, adasParam.ldwsDebug, 688, 1),
      F(ROADREC_INFO, adasParam.bonnetY, 692, 4),
      F(ROADREC_INFO, adasParam.centerX, 696, 4),
      F(ROADREC_INFO, adasParam.stopngoDebug, 700, 1),
      F(ROADREC_INFO, micVolume, 704, 1),
      F(ROADREC_INFO, micMute, 705, 1),
      F(ROADREC_INFO, sdInfo, 708, 12),
      F(ROADREC_INFO, returnMute, 720, 1),
      F(ROADREC_INFO, nightVision, 721, 1),
      F(ROADREC_INFO, parkIR, 722, 1),
      F(ROADREC_INFO, frontWDR, 723, 1),
      F(ROADREC_INFO, gpsTest, 724, 1),
      F(ROADREC_INFO, rtcTm, 728, 44),
      // REMOVE_FILE_INFO
      F(REMOVE_FILE_INFO, type, 0, 4),
      F(REMOVE_FILE_INFO, ch, 4, 4),
      F(REMOVE_FILE_INFO, path, 8, 128),
      // AUTO_REC_CHANGE_SCRIPT
      F(AUTO_REC_CHANGE_SCRIPT, count, 0, 4),
      F(AUTO_REC_CHANGE_SCRIPT, index, 4, 4),
      F(AUTO_REC_CHANGE_SCRIPT, steps, 8, 120),
      F(AUTO_REC_CHANGE_SCRIPT, steps[1].name, 20, 8),
      F(AUTO_REC_CHANGE_SCRIPT, steps[9].seconds, 124, 4),
      // BB_TM
      F(BB_TM, year, 0, 4),
      F(BB_TM, month, 4, 1),
      F(BB_TM, day, 5, 1),
      F(BB_TM, hour, 6, 1),
      F(BB_TM, minute, 7, 1),
      F(BB_TM, second, 8, 1),
      F(BB_TM, reserved, 9, 3),
      // ROADCTL_INFO
      F(ROADCTL_INFO, model, 0, 32),
      F(ROADCTL_INFO, version, 32, 20),
      F(ROADCTL_INFO, speedCamVersion, 52, 12),
      F(ROADCTL_INFO, driveStartPending, 64, 4),
      F(ROADCTL_INFO, cameraDbVersion, 68, 12),
      F(ROADCTL_INFO, driveStartPending2, 80, 4),
      F(ROADCTL_INFO, cpuInfo, 84, 4),
      F(ROADCTL_INFO, powerStatus, 88, 4),
      F(ROADCTL_INFO, recordMode, 92, 4),
      F(ROADCTL_INFO, parkChangePending, 96, 4),
      F(ROADCTL_INFO, reserved100, 100, 4),
      F(ROADCTL_INFO, recordStatus, 104, 4),
      F(ROADCTL_INFO, eventStatus, 108, 4),
      F(ROADCTL_INFO, snapshotStatus, 112, 4),
      F(ROADCTL_INFO, adasAlarm, 116, 4),
      F(ROADCTL_INFO, hotPowerOff, 120, 1),
      F(ROADCTL_INFO, lcdOn, 121, 1),
      F(ROADCTL_INFO, reserved122, 122, 1),
      F(ROADCTL_INFO, sdStatusBits, 123, 1),
      F(ROADCTL_INFO, bootCount, 124, 1),
      F(ROADCTL_INFO, reserved125, 125, 1),
      F(ROADCTL_INFO, bootCounter, 128, 12),
      F(ROADCTL_INFO, parkStartTime, 140, 12),
      F(ROADCTL_INFO, parkEndTime, 152, 12),
      F(ROADCTL_INFO, parkEventGsensor, 164, 4),
      F(ROADCTL_INFO, parkEventMotion, 168, 4),
      F(ROADCTL_INFO, network, 172, 1),
      F(ROADCTL_INFO, server, 173, 1),
      F(ROADCTL_INFO, menuOn, 174, 1),
      F(ROADCTL_INFO, tempOn, 175, 1),
      F(ROADCTL_INFO, reserved176, 176, 2),
      F(ROADCTL_INFO, wifiModule, 178, 1),
      F(ROADCTL_INFO, wifiOn, 179, 1),
      F(ROADCTL_INFO, wifiUserOn, 180, 1),
      F(ROADCTL_INFO, autoLcdOff, 181, 1),
      F(ROADCTL_INFO, reserved182, 182, 2),
      F(ROADCTL_INFO, bootFlag, 184, 4),
      F(ROADCTL_INFO, play, 188, 4),
      F(ROADCTL_INFO, setting, 192, 4),
      F(ROADCTL_INFO, reserved196, 196, 4),
      F(ROADCTL_INFO, backdoor, 200, 4),
      F(ROADCTL_INFO, rearStatusRaw, 204, 12),
      F(ROADCTL_INFO, accRaw, 216, 4),
      F(ROADCTL_INFO, dcRaw, 220, 4),
      F(ROADCTL_INFO, rtcTime, 224, 12),
      F(ROADCTL_INFO, extRtc, 236, 1),
      F(ROADCTL_INFO, rearConnected, 237, 1),
      F(ROADCTL_INFO, rearCount, 238, 1),
      F(ROADCTL_INFO, reserved239, 239, 1),
      F(ROADCTL_INFO, rearResolution, 240, 12),
      F(ROADCTL_INFO, gpsState, 252, 4),
      F(ROADCTL_INFO, gpsValid, 256, 1),
      F(ROADCTL_INFO, gpsActivated, 257, 1),
      F(ROADCTL_INFO, reserved258, 258, 2),
      F(ROADCTL_INFO, latitude, 260, 4),
      F(ROADCTL_INFO, longitude, 264, 4),
      F(ROADCTL_INFO, speed, 268, 4),
      F(ROADCTL_INFO, distance, 272, 4),
      F(ROADCTL_INFO, maxSpeed, 276, 1),
      F(ROADCTL_INFO, gpsSnr, 277, 1),
      F(ROADCTL_INFO, reserved278, 278, 2),
      F(ROADCTL_INFO, accStatus, 280, 4),
      F(ROADCTL_INFO, voltageType, 284, 4),
      F(ROADCTL_INFO, voltage, 288, 4),
      F(ROADCTL_INFO, temperature, 292, 4),
      F(ROADCTL_INFO, sdStatus, 296, 4),
      F(ROADCTL_INFO, sdIndex, 300, 4),
      F(ROADCTL_INFO, sd1Size, 304, 4),
      F(ROADCTL_INFO, sd2Size, 308, 4),
      F(ROADCTL_INFO, gX, 312, 4),
      F(ROADCTL_INFO, gY, 316, 4),
      F(ROADCTL_INFO, gZ, 320, 4),
      F(ROADCTL_INFO, gpsSenseLog, 324, 1),
      F(ROADCTL_INFO, sysInfo, 325, 1),
      F(ROADCTL_INFO, reserved326, 326, 2),
      F(ROADCTL_INFO, memUsed, 328, 4),
      F(ROADCTL_INFO, memTotal, 332, 4),
      F(ROADCTL_INFO, cpuUser, 336, 4),
      F(ROADCTL_INFO, cpuSys, 340, 4),
      F(ROADCTL_INFO, setupHelperAngle, 344, 2),
      F(ROADCTL_INFO, reserved346, 346, 2),
      F(ROADCTL_INFO, setupHelperCount, 348, 4),
      F(ROADCTL_INFO, setupHelperLastAngle, 352, 4),
      // StreamInfo
      F(StreamInfo, ip, 0, 32),
      F(StreamInfo, port, 32, 4),
      F(StreamInfo, interface, 36, 16),
      F(StreamInfo, mount, 52, 16),
      F(StreamInfo, path, 68, 96),
      F(StreamInfo, name, 164, 96),
      F(StreamInfo, reserved260, 260, 12),
      F(StreamInfo, video, 272, 4),
      F(StreamInfo, encoder, 276, 32),
      F(StreamInfo, width, 308, 4),
      F(StreamInfo, height, 312, 4),
      F(StreamInfo, bitrate, 316, 4),
      F(StreamInfo, fps, 320, 4),
      F(StreamInfo, audio, 324, 4),
      F(StreamInfo, reserved328, 328, 52),
      F(StreamInfo, playList, 380, 4),
      F(StreamInfo, ssid, 384, 48),
      F(StreamInfo, passphrase, 432, 48),
      // DeviceInfoRecord
      F(DeviceInfoRecord, name, 0, 32),
      F(DeviceInfoRecord, company, 32, 32),
      F(DeviceInfoRecord, model, 64, 32),
      F(DeviceInfoRecord, version, 96, 32),
      F(DeviceInfoRecord, osversion, 128, 32),
      F(DeviceInfoRecord, protocol, 160, 32),
      F(DeviceInfoRecord, vchannels, 192, 4),
      F(DeviceInfoRecord, macaddress, 196, 32),
      F(DeviceInfoRecord, speedcamver, 228, 16),
      F(DeviceInfoRecord, ssid, 244, 48),
      F(DeviceInfoRecord, netpasswd, 292, 48),
      // DeviceStatusRecord
      F(DeviceStatusRecord, bootCounter, 0, 4),
      F(DeviceStatusRecord, recmode, 4, 4),
      F(DeviceStatusRecord, gpsstatus, 8, 4),
      F(DeviceStatusRecord, voltage, 12, 4),
      F(DeviceStatusRecord, temperature, 16, 4),
      F(DeviceStatusRecord, g_sensor_x, 20, 4),
      F(DeviceStatusRecord, g_sensor_y, 24, 4),
      F(DeviceStatusRecord, g_sensor_z, 28, 4),
      F(DeviceStatusRecord, rearcam, 32, 4),
      F(DeviceStatusRecord, degree, 36, 4),
      F(DeviceStatusRecord, speedcamver, 40, 16),
      F(DeviceStatusRecord, ssid, 56, 48),
      F(DeviceStatusRecord, drivemode, 104, 4),
      // LdwsCalibration
      F(LdwsCalibration, width, 0, 4),
      F(LdwsCalibration, height, 4, 4),
      F(LdwsCalibration, horizon, 8, 4),
      F(LdwsCalibration, bonnet, 12, 4),
      F(LdwsCalibration, center, 16, 4),
      // NETDEVICE_CONFIG
      F(NETDEVICE_CONFIG, osd, 0, 4),
      F(NETDEVICE_CONFIG, osda, 4, 4),
      F(NETDEVICE_CONFIG, speakervolume, 8, 4),
      F(NETDEVICE_CONFIG, audiorec, 12, 4),
      F(NETDEVICE_CONFIG, resolution_f, 16, 4),
      F(NETDEVICE_CONFIG, resolution_r, 20, 4),
      F(NETDEVICE_CONFIG, videobitrate_f, 24, 4),
      F(NETDEVICE_CONFIG, videobitrate_r, 28, 4),
      F(NETDEVICE_CONFIG, lcd_zoom, 32, 4),
      F(NETDEVICE_CONFIG, lcd_rear, 36, 4),
      F(NETDEVICE_CONFIG, modem_sk, 40, 4),
      F(NETDEVICE_CONFIG, language, 44, 4),
      F(NETDEVICE_CONFIG, adas_ldws, 48, 4),
      F(NETDEVICE_CONFIG, adas_fcws, 52, 4),
      F(NETDEVICE_CONFIG, adas_fvma, 56, 4),
      F(NETDEVICE_CONFIG, adas_rcws, 60, 4),
      F(NETDEVICE_CONFIG, speedcam, 64, 4),
      F(NETDEVICE_CONFIG, asas_osd, 68, 4),
      F(NETDEVICE_CONFIG, speed_unit, 72, 4),
      F(NETDEVICE_CONFIG, mem_assign, 76, 4),
      F(NETDEVICE_CONFIG, mem_format, 80, 4),
      F(NETDEVICE_CONFIG, fps_driving, 84, 4),
      F(NETDEVICE_CONFIG, fps_parking, 88, 4),
      F(NETDEVICE_CONFIG, sense_driving_impact, 92, 4),
      F(NETDEVICE_CONFIG, sense_parking_impact, 96, 4),
      F(NETDEVICE_CONFIG, sense_parking_motion_f, 100, 4),
      F(NETDEVICE_CONFIG, sense_parking_motion_r, 104, 4),
      F(NETDEVICE_CONFIG, overwrite_driving, 108, 4),
      F(NETDEVICE_CONFIG, overwrite_parking, 112, 4),
      F(NETDEVICE_CONFIG, low_battery, 116, 4),
      F(NETDEVICE_CONFIG, cut_off, 120, 4),
      F(NETDEVICE_CONFIG, lcd_display, 124, 4),
      F(NETDEVICE_CONFIG, lcd_bright, 128, 4),
      F(NETDEVICE_CONFIG, menu_display, 132, 4),
      F(NETDEVICE_CONFIG, security_led, 136, 4),
      F(NETDEVICE_CONFIG, time_zone, 140, 4),
      F(NETDEVICE_CONFIG, am_pm, 144, 4),
      F(NETDEVICE_CONFIG, time, 148, 32),
      F(NETDEVICE_CONFIG, date, 180, 32),
      F(NETDEVICE_CONFIG, summer_time, 212, 4),
      F(NETDEVICE_CONFIG, secret_mode, 216, 4),
      F(NETDEVICE_CONFIG, sharpness, 220, 4),
      F(NETDEVICE_CONFIG, night_vision, 224, 4),
      F(NETDEVICE_CONFIG, night_bright_f, 228, 4),
      F(NETDEVICE_CONFIG, night_bright_r, 232, 4),
      F(NETDEVICE_CONFIG, hdr_f, 236, 4),
      F(NETDEVICE_CONFIG, hdr_r, 240, 4),
      F(NETDEVICE_CONFIG, reverse, 244, 4),
      F(NETDEVICE_CONFIG, video_out, 248, 4),
      F(NETDEVICE_CONFIG, lcd_view, 252, 4),
      F(NETDEVICE_CONFIG, time_alarm, 256, 4),
      F(NETDEVICE_CONFIG, daw_alert, 260, 4),
      // NETDEVICE_NETCONFIG
      F(NETDEVICE_NETCONFIG, ssid, 0, 48),
      F(NETDEVICE_NETCONFIG, password, 48, 48),
      // BookmarkRecord
      F(BookmarkRecord, reserved0, 0, 128),
      F(BookmarkRecord, channel, 128, 4),
      F(BookmarkRecord, index, 132, 4),
      F(BookmarkRecord, reserved136, 136, 4),
      F(BookmarkRecord, offset, 140, 4),
      // WIFI_FILE_REQUEST
      F(WIFI_FILE_REQUEST, fileType, 0, 4),
      F(WIFI_FILE_REQUEST, name, 4, 796),
      // GPS_SENSITIVITY
      F(GPS_SENSITIVITY, gpsStatus, 0, 4),
      F(GPS_SENSITIVITY, latitude, 4, 4),
      F(GPS_SENSITIVITY, longitude, 8, 4),
      F(GPS_SENSITIVITY, speed, 12, 4),
      F(GPS_SENSITIVITY, fixType, 16, 1),
      F(GPS_SENSITIVITY, reserved17, 17, 3),
      F(GPS_SENSITIVITY, hdop, 20, 4),
      F(GPS_SENSITIVITY, ttff, 24, 4),
      F(GPS_SENSITIVITY, satCount, 28, 4),
      F(GPS_SENSITIVITY, snr, 32, 120),
      F(GPS_SENSITIVITY, prn, 152, 120),
      // UserDataRecord
      F(UserDataRecord, reserved0, 0, 4),
      F(UserDataRecord, tag, 4, 1),
      F(UserDataRecord, status, 5, 1),
      F(UserDataRecord, sec, 6, 4),
      F(UserDataRecord, usec, 10, 4),
      F(UserDataRecord, gX, 14, 4),
      F(UserDataRecord, gY, 18, 4),
      F(UserDataRecord, gZ, 22, 4),
      F(UserDataRecord, voltage, 26, 2),
      F(UserDataRecord, lowVoltage, 28, 2),
      F(UserDataRecord, temperature, 30, 1),
      F(UserDataRecord, latitude, 31, 4),
      F(UserDataRecord, longitude, 35, 4),
      F(UserDataRecord, latitudeWgs84, 39, 4),
      F(UserDataRecord, longitudeWgs84, 43, 4),
      F(UserDataRecord, northSouth, 47, 1),
      F(UserDataRecord, eastWest, 48, 1),
      F(UserDataRecord, speed, 49, 1),
      F(UserDataRecord, satCount, 50, 4),
      F(UserDataRecord, snrMean, 54, 4),
      F(UserDataRecord, snrMax, 58, 4),
      F(UserDataRecord, sensitivity, 62, 272),
      F(UserDataRecord, reserved334, 334, 1),
      F(UserDataRecord, micMute, 335, 1),
      F(UserDataRecord, nightVision, 336, 1),
      F(UserDataRecord, reserved337, 337, 1),
      // UserDataSample
      F(UserDataSample, reserved0, 0, 40),
      F(UserDataSample, gX, 40, 4),
      F(UserDataSample, gY, 44, 4),
      F(UserDataSample, gZ, 48, 4),
      F(UserDataSample, hemisphere, 52, 1),
      F(UserDataSample, reserved53, 53, 3),
      F(UserDataSample, speed, 56, 4),
      F(UserDataSample, latitude, 60, 4),
      F(UserDataSample, longitude, 64, 4),
      F(UserDataSample, time, 68, 4),
      // ROADPLAY_ZOOM
      F(ROADPLAY_ZOOM, step, 0, 4),
      F(ROADPLAY_ZOOM, pip, 4, 4),
      F(ROADPLAY_ZOOM, x, 8, 4),
      F(ROADPLAY_ZOOM, y, 12, 4),
      F(ROADPLAY_ZOOM, sw, 16, 4),
      F(ROADPLAY_ZOOM, sh, 20, 4),
      F(ROADPLAY_ZOOM, dw, 24, 4),
      F(ROADPLAY_ZOOM, dh, 28, 4),
      F(ROADPLAY_ZOOM, lw, 32, 4),
      F(ROADPLAY_ZOOM, lh, 36, 4),
      // ROADPLAY_INFO
      F(ROADPLAY_INFO, version, 0, 10),
      F(ROADPLAY_INFO, filePath, 10, 256),
      F(ROADPLAY_INFO, reserved266, 266, 2),
      F(ROADPLAY_INFO, playFileType, 268, 4),
      F(ROADPLAY_INFO, playStatus, 272, 4),
      F(ROADPLAY_INFO, playTime, 276, 4),
      F(ROADPLAY_INFO, totalTime, 280, 4),
      F(ROADPLAY_INFO, playSpeed, 284, 4),
      F(ROADPLAY_INFO, chNum, 288, 4),
      F(ROADPLAY_INFO, width, 292, 16),
      F(ROADPLAY_INFO, height, 308, 16),
      F(ROADPLAY_INFO, pipPos, 324, 4),
      F(ROADPLAY_INFO, pipType, 328, 4),
      F(ROADPLAY_INFO, errorStatus, 332, 4),
      F(ROADPLAY_INFO, reserved336, 336, 1),
      F(ROADPLAY_INFO, reserved337, 337, 3),
      F(ROADPLAY_INFO, zoom, 340, 40),
      // ROADPLAY_CAPTURE
      F(ROADPLAY_CAPTURE, path, 0, 256),
};

#undef F

// Several fields sit off their natural alignment, for example timelapseDriveCapFPS at 58 and
// UserDataRecord.sec at 6, both 4 bytes wide. Those structs have to stay packed: with default
// alignment the first would move to 60 and shift what follows. EXPECT is used so that one run
// reports every field that moved.
TEST(RecordLayout, EveryFieldAtItsWireOffsetAndWidth) {
  for (const FieldRow& f : kFields) {
    EXPECT_EQ(f.offset, f.wire_offset) << f.name;
    EXPECT_EQ(f.width, f.wire_width) << f.name;
  }
}

// Field offsets alone do not show padding at the end of a record. The last field of SD_RATIO is
// one byte at 38, yet the record takes 40, and the second element of sdRatio relies on that: 428 +
// 40 = 468. UserDataRecord has no such padding, as its last byte is at 337 and its size is 338.
TEST(RecordLayout, RecordSizes) {
  struct Size {
    const char* name;
    size_t size;
    // The expected size is a literal, so a field appended to a record fails here even if nobody
    // added it to the field table.
    size_t wire;
  };
  const Size sizes[] = {
      {"ROADREC_INFO", sizeof(ROADREC_INFO), 772},
      {"SD_RATIO", sizeof(SD_RATIO), 40},
      {"PIP_RECT", sizeof(PIP_RECT), 36},
      {"SD_INFO", sizeof(SD_INFO), 12},
      {"WIRE_TM", sizeof(WIRE_TM), 44},
      {"ROADCTL_INFO", sizeof(ROADCTL_INFO), 356},
      {"BB_TM", sizeof(BB_TM), 12},
      {"StreamInfo", sizeof(StreamInfo), 480},
      {"DeviceInfoRecord", sizeof(DeviceInfoRecord), 340},
      {"DeviceStatusRecord", sizeof(DeviceStatusRecord), 108},
      {"LdwsCalibration", sizeof(LdwsCalibration), 20},
      {"NETDEVICE_CONFIG", sizeof(NETDEVICE_CONFIG), 264},
      {"NETDEVICE_NETCONFIG", sizeof(NETDEVICE_NETCONFIG), 96},
      {"REMOVE_FILE_INFO", sizeof(REMOVE_FILE_INFO), 136},
      {"AUTO_REC_CHANGE_SCRIPT", sizeof(AUTO_REC_CHANGE_SCRIPT), 128},
      {"UserDataRecord", sizeof(UserDataRecord), 338},
      {"GPS_SENSITIVITY", sizeof(GPS_SENSITIVITY), 272},
      {"UserDataSample", sizeof(UserDataSample), 72},
      {"BookmarkRecord", sizeof(BookmarkRecord), 144},
      {"ROADPLAY_INFO", sizeof(ROADPLAY_INFO), 380},
      {"ROADPLAY_ZOOM", sizeof(ROADPLAY_ZOOM), 40},
      {"ROADPLAY_CAPTURE", sizeof(ROADPLAY_CAPTURE), 256},
      {"WIFI_FILE_REQUEST", sizeof(WIFI_FILE_REQUEST), 800},
  };
  for (const Size& s : sizes) {
    EXPECT_EQ(s.size, s.wire) << s.name;
    // A record travels in the data area of a single message, so it must not be larger than that
    // area. The largest one listed is WIFI_FILE_REQUEST with 800 bytes, which is therefore the
    // lowest value IPC_MESSAGE_DATA_SIZE can take.
    EXPECT_LE(s.size, static_cast<size_t>(IPC_MESSAGE_DATA_SIZE)) << s.name;
  }
}

// Other threads read single fields of the snapshot while the main thread
// writes it: each must be naturally aligned.
TEST(RecordLayout, SnapshotFieldsNaturallyAligned) {
  // The dot is part of the prefix, so a record whose name merely begins with ROADCTL_INFO would
  // not be picked up.
  const std::string prefix = "ROADCTL_INFO.";
  int checked = 0;
  for (const FieldRow& f : kFields) {
    // rfind with position 0 can match only at the start of the string, which makes it a prefix
    // test.
    if (std::string(f.name).rfind(prefix, 0) != 0) continue;
    // Fields of 4 bytes or more, including arrays and nested times, must start on a multiple of 4;
    // narrower ones on a multiple of their own width. For example, parkStartTime is 12 wide at
    // 140, and 140 % 4 is 0, while setupHelperAngle is 2 wide at 344, and 344 % 2 is 0. A field 8
    // bytes wide with 8-byte alignment would need a new case here.
    const size_t align = f.width >= 4 ? 4 : f.width;
    EXPECT_EQ(f.offset % align, 0u) << f.name;
    ++checked;
  }
  // Without this floor the test would pass with no checks at all if the record were renamed and
  // the prefix matched nothing. Removing more than a few rows of this record from the table also
  // trips it.
  EXPECT_GT(checked, 80);
  // Aligned offsets help only if the record itself starts on a multiple of 4. A packed struct
  // could keep the same offsets and still have an alignment of 1, which this line would catch.
  EXPECT_EQ(alignof(ROADCTL_INFO), 4u);
}

// The bytes on the wire, little-endian, at the offsets a peer reads.
TEST(RecordBytes, FieldsLandOnTheirWireBytes) {
  // The records start zeroed, so the bytes around a value that was set are known. The zero high
  // bytes expected for small numbers, such as 7C 00 for the voltage, come from the value itself
  // and show the width of the field.
  ROADREC_INFO info{};
  info.recordStatus = -1;
  // The second array element is used so that the size of one SD_RATIO enters the offset: 428 + 40
  // + 38 = 506.
  info.sdRatio[1].parkEvtEnable = 1;
  // Four different bytes reveal the byte order: little-endian storage gives 0D 0C 0B 0A.
  info.pip.rear[0].startx = 0x0A0B0C0D;
  // tm_year counts from 1900, so 124 is the year 2024 and is stored as 7C 00 00 00. BB_TM below
  // holds the full year instead: 2024 is 0x07E8, stored as E8 07 00 00.
  info.rtcTm.tm_year = 124;
  ROADCTL_INFO ctl{};
  ctl.parkEndTime.year = 2024;
  ctl.parkEndTime.second = 59;
  // Negative values check the sign and the width together: -2 in 16 bits is FF FE, stored as FE
  // FF, and the -5 below is the single byte FB.
  ctl.setupHelperAngle = -2;
  UserDataRecord ud{};
  ud.tag = 'R';
  ud.voltage = 124;
  ud.temperature = -5;
  ud.latitude = 4807.038f;
  ud.snrMax = 0x11223344;
  ud.nightVision = 1;
  struct Case {
    const char* what;
    // An untyped pointer lets one table cover three record types; size has to be the size of the
    // record that it points to.
    const void* record;
    size_t size;
    // Counted from the start of the outermost record. Nested fields are written as sums, so 728 +
    // 20 is rtcTm plus the offset of tm_year inside WIRE_TM.
    size_t offset;
    // Patterns with zero bytes need the constructor that takes a length, since the one for plain C
    // strings stops at the first zero and would silently shorten the comparison.
    std::string bytes;
  };
  float lat = 4807.038f;
  // The expected bytes come from a float on the same host, so the latitude row checks the position
  // and an exact copy, not the byte order. Offset 31 is odd, which makes this a misaligned field
  // of the packed record.
  std::string lat_bytes(reinterpret_cast<const char*>(&lat), 4);
  const Case cases[] = {
      {"recordStatus", &info, sizeof info, 20, std::string("\xFF\xFF\xFF\xFF", 4)},
      {"sdRatio[1].parkEvtEnable", &info, sizeof info, 428 + 40 + 38, std::string("\x01", 1)},
      {"pip.rear[0].startx", &info, sizeof info, 560, std::string("\x0D\x0C\x0B\x0A", 4)},
      {"rtcTm.tm_year", &info, sizeof info, 728 + 20, std::string("\x7C\0\0\0", 4)},
      {"parkEndTime.year", &ctl, sizeof ctl, 152, std::string("\xE8\x07\0\0", 4)},
      {"parkEndTime.second", &ctl, sizeof ctl, 152 + 8, std::string("\x3B", 1)},
      {"setupHelperAngle", &ctl, sizeof ctl, 344, std::string("\xFE\xFF", 2)},
      {"tag", &ud, sizeof ud, 4, "R"},
      {"voltage", &ud, sizeof ud, 26, std::string("\x7C\0", 2)},
      {"temperature", &ud, sizeof ud, 30, std::string("\xFB", 1)},
      {"latitude", &ud, sizeof ud, 31, lat_bytes},
      {"snrMax", &ud, sizeof ud, 58, std::string("\x44\x33\x22\x11", 4)},
      {"nightVision", &ud, sizeof ud, 336, std::string("\x01", 1)},
  };
  for (const Case& c : cases) {
    // The same type and id carry all three kinds of record, because only the data area matters to
    // this check. A fresh message for each row keeps bytes of an earlier record out of the
    // comparison.
    IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, 4001);
    // A result of 1 means that the record was stored. ASSERT stops the test otherwise, as the data
    // read below would not be the record.
    ASSERT_EQ(IpcPutRecord(&m, c.record, c.size), 1);
    // Only the bytes of the pattern are compared, starting at the field's offset in the data area,
    // so a failure names one field rather than a whole record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data) + c.offset, c.bytes.size()), c.bytes)
        << c.what;
  }
}

// The nested record starts at 62, which is not a multiple of 4, so its numbers are misaligned
// inside the packed record. The set and get helpers move it as a whole, and callers work on an
// ordinary aligned copy.
TEST(RecordBytes, SensitivityCopiedWholeIntoThePackedRecord) {
  GPS_SENSITIVITY s{};
  s.gpsStatus = 2;
  s.hdop = 0.9f;
  // This is the last element of snr, at 32 + 29 * 4 = 148 inside the nested record, so a copy that
  // stops early would lose it.
  s.snr[29] = 41;
  s.prn[0] = 7;
  UserDataRecord r{};
  UserDataSetSensitivity(&r, s);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&r);
  int32_t status;
  // Reading through memcpy avoids a misaligned int access at byte 62.
  std::memcpy(&status, bytes + 62, 4);
  EXPECT_EQ(status, 2);
  GPS_SENSITIVITY back = UserDataGetSensitivity(r);
  // A byte comparison is valid because GPS_SENSITIVITY has no padding: the three reserved bytes at
  // 17 fill the gap before hdop, and prn ends at 152 + 120 = 272, the size of the record.
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
  EXPECT_EQ(back.snr[29], 41);
  // Byte 334 is the first one after the nested record, 62 + 272, so a value other than zero would
  // mean that the copy ran past its end.
  EXPECT_EQ(bytes[334], 0);
}

// Takes UTC times through the wire form and back, and expects the same second at the end. For
// 1700000000 the wire holds year 123, month 10 and day 14, that is 14 November 2023.
TEST(WireTm, HostTimeRoundTrip) {
  // The wire form is eleven 4-byte fields, 44 bytes. On 64-bit Linux the offset is a long and the
  // zone a pointer, so the host struct is larger and a plain memcpy between the two would misplace
  // fields. On a platform where both sizes match, this line stops the build.
  static_assert(sizeof(struct tm) != sizeof(WIRE_TM), "the host's tm is not the wire's");
  const time_t stamps[] = {0, 1700000000, 2000000000};
  for (time_t t : stamps) {
    struct tm host;
    gmtime_r(&t, &host);
    WIRE_TM w = WireTmFromTm(host);
    // On the host the zone is a pointer, which has no meaning in another process, so the wire
    // field carries 0 instead of an address.
    EXPECT_EQ(w.tm_zone, 0u);
    EXPECT_EQ(w.tm_gmtoff, 0);
    struct tm back = WireTmToTm(w);
    // The zone that comes back must be a usable pointer, and it is tested with ASSERT because the
    // string comparison below reads through it.
    ASSERT_NE(back.tm_zone, nullptr);
    EXPECT_STREQ(back.tm_zone, "");
    // The weekday and the day of the year are compared before timegm is called, because timegm
    // ignores them as input and overwrites them with its own results. A wrong copy of either would
    // go unnoticed afterwards.
    EXPECT_EQ(back.tm_wday, host.tm_wday);
    EXPECT_EQ(back.tm_yday, host.tm_yday);
    // timegm reads the fields as UTC, matching the gmtime_r above, so the result does not depend
    // on the time zone of the machine.
    EXPECT_EQ(timegm(&back), t);
  }
}

// Covers what the UTC round trip cannot: an offset other than zero, a zone name that is dropped,
// and offsets too large for the 32-bit wire field.
TEST(WireTm, OffsetAndZoneField) {
  struct tm host {};
  host.tm_year = 124;
  host.tm_mon = 11;
  host.tm_mday = 31;
  host.tm_gmtoff = 9 * 3600;
  host.tm_zone = "KST";
  WIRE_TM w = WireTmFromTm(host);
  // Nine hours are 9 * 3600 = 32400 seconds, and the offset survives the way back although the
  // zone name does not.
  EXPECT_EQ(w.tm_gmtoff, 32400);
  EXPECT_EQ(w.tm_zone, 0u);
  EXPECT_EQ(WireTmToTm(w).tm_gmtoff, 32400);
  // The shift needs a long of more than 32 bits. The low 32 bits of this value are all zero, so a
  // plain narrowing cast would turn it into 0, which looks like UTC. The conversion has to clamp
  // to the nearest limit instead.
  host.tm_gmtoff = 1L << 40;
  EXPECT_EQ(WireTmFromTm(host).tm_gmtoff, INT32_MAX);
  // The lower side needs its own check, since a clamp that tests only the upper limit would pass
  // the case above.
  host.tm_gmtoff = -(1L << 40);
  EXPECT_EQ(WireTmFromTm(host).tm_gmtoff, INT32_MIN);
}

}  // namespace
