// Records of the phone interface and the Wi-Fi process: stream parameters,
// the answers to the recorder's HTTP mailbox, the remote settings, the access
// point's credentials, bookmarks and the file-transfer request.
// Texts are NUL-padded; a text that fills its field has no NUL, so read them
// bounded by their width.
#pragma once

#include <cstdint>

#include "common/ipc_message.h"
#include "common/record_layout.h"

// Stream parameters for live and recorded-file streaming.
struct StreamInfo {
  char ip[32];
  int32_t port;
  char interface[16];
  char mount[16];
  char path[96];
  char name[96];
  uint8_t reserved260[12];
  int32_t video;  // channel or track
  char encoder[32];
  int32_t width;
  int32_t height;
  int32_t bitrate;
  int32_t fps;
  int32_t audio;
  uint8_t reserved328[52];
  int32_t playList;  // play-list handle of a file stream, 0 for a single file
  char ssid[48];
  char passphrase[48];
};
BB_SIZE(StreamInfo, 480);
BB_AT(StreamInfo, ip, 0);
BB_AT(StreamInfo, port, 32);
BB_AT(StreamInfo, interface, 36);
BB_AT(StreamInfo, mount, 52);
BB_AT(StreamInfo, path, 68);
BB_AT(StreamInfo, name, 164);
BB_AT(StreamInfo, reserved260, 260);
BB_AT(StreamInfo, video, 272);
BB_AT(StreamInfo, encoder, 276);
BB_AT(StreamInfo, width, 308);
BB_AT(StreamInfo, height, 312);
BB_AT(StreamInfo, bitrate, 316);
BB_AT(StreamInfo, fps, 320);
BB_AT(StreamInfo, audio, 324);
BB_AT(StreamInfo, reserved328, 328);
BB_AT(StreamInfo, playList, 380);
BB_AT(StreamInfo, ssid, 384);
BB_AT(StreamInfo, passphrase, 432);

// Answer 7001: what the unit is.
struct DeviceInfoRecord {
  char name[32];
  char company[32];
  char model[32];
  char version[32];
  char osversion[32];
  char protocol[32];
  char vchannels[4];
  char macaddress[32];
  char speedcamver[16];
  char ssid[48];
  char netpasswd[48];
};
BB_SIZE(DeviceInfoRecord, 340);
BB_AT(DeviceInfoRecord, name, 0);
BB_AT(DeviceInfoRecord, company, 32);
BB_AT(DeviceInfoRecord, model, 64);
BB_AT(DeviceInfoRecord, version, 96);
BB_AT(DeviceInfoRecord, osversion, 128);
BB_AT(DeviceInfoRecord, protocol, 160);
BB_AT(DeviceInfoRecord, vchannels, 192);
BB_AT(DeviceInfoRecord, macaddress, 196);
BB_AT(DeviceInfoRecord, speedcamver, 228);
BB_AT(DeviceInfoRecord, ssid, 244);
BB_AT(DeviceInfoRecord, netpasswd, 292);

// Answer 7003: the unit's state.
struct DeviceStatusRecord {
  int32_t bootCounter;
  int32_t recmode;    // 1 recording
  int32_t gpsstatus;  // 0 none, 1 no fix, 2 fix
  int32_t voltage;      // V x 100
  int32_t temperature;  // degrees C
  int32_t g_sensor_x;   // g x 100
  int32_t g_sensor_y;
  int32_t g_sensor_z;
  int32_t rearcam;
  int32_t degree;
  char speedcamver[16];
  char ssid[48];
  int32_t drivemode;  // 1 park
};
BB_SIZE(DeviceStatusRecord, 108);
BB_AT(DeviceStatusRecord, bootCounter, 0);
BB_AT(DeviceStatusRecord, recmode, 4);
BB_AT(DeviceStatusRecord, gpsstatus, 8);
BB_AT(DeviceStatusRecord, voltage, 12);
BB_AT(DeviceStatusRecord, temperature, 16);
BB_AT(DeviceStatusRecord, g_sensor_x, 20);
BB_AT(DeviceStatusRecord, g_sensor_y, 24);
BB_AT(DeviceStatusRecord, g_sensor_z, 28);
BB_AT(DeviceStatusRecord, rearcam, 32);
BB_AT(DeviceStatusRecord, degree, 36);
BB_AT(DeviceStatusRecord, speedcamver, 40);
BB_AT(DeviceStatusRecord, ssid, 56);
BB_AT(DeviceStatusRecord, drivemode, 104);

// Answer 7004 and request 1191: lane lines in front-camera pixels.
struct LdwsCalibration {
  int32_t width;
  int32_t height;
  int32_t horizon;
  int32_t bonnet;
  int32_t center;
};
BB_SIZE(LdwsCalibration, 20);
BB_AT(LdwsCalibration, width, 0);
BB_AT(LdwsCalibration, height, 4);
BB_AT(LdwsCalibration, horizon, 8);
BB_AT(LdwsCalibration, bonnet, 12);
BB_AT(LdwsCalibration, center, 16);

// Remote settings (1167, 7002): 52 values, each -1 when not set; the field
// names are the JSON keys.
struct NETDEVICE_CONFIG {
  int32_t osd;
  int32_t osda;
  int32_t speakervolume;
  int32_t audiorec;
  int32_t resolution_f;
  int32_t resolution_r;
  int32_t videobitrate_f;
  int32_t videobitrate_r;
  int32_t lcd_zoom;
  int32_t lcd_rear;
  int32_t modem_sk;
  int32_t language;
  int32_t adas_ldws;
  int32_t adas_fcws;
  int32_t adas_fvma;
  int32_t adas_rcws;
  int32_t speedcam;
  int32_t asas_osd;
  int32_t speed_unit;
  int32_t mem_assign;
  int32_t mem_format;
  int32_t fps_driving;
  int32_t fps_parking;
  int32_t sense_driving_impact;
  int32_t sense_parking_impact;
  int32_t sense_parking_motion_f;
  int32_t sense_parking_motion_r;
  int32_t overwrite_driving;
  int32_t overwrite_parking;
  int32_t low_battery;
  int32_t cut_off;
  int32_t lcd_display;
  int32_t lcd_bright;
  int32_t menu_display;
  int32_t security_led;
  int32_t time_zone;
  int32_t am_pm;
  char time[32];  // "%02d:%02d:%02d"
  char date[32];  // "%04d/%02d/%02d"
  int32_t summer_time;
  int32_t secret_mode;
  int32_t sharpness;
  int32_t night_vision;
  int32_t night_bright_f;
  int32_t night_bright_r;
  int32_t hdr_f;
  int32_t hdr_r;
  int32_t reverse;
  int32_t video_out;
  int32_t lcd_view;
  int32_t time_alarm;
  int32_t daw_alert;
};
BB_SIZE(NETDEVICE_CONFIG, 264);
BB_AT(NETDEVICE_CONFIG, osd, 0);
BB_AT(NETDEVICE_CONFIG, osda, 4);
BB_AT(NETDEVICE_CONFIG, speakervolume, 8);
BB_AT(NETDEVICE_CONFIG, audiorec, 12);
BB_AT(NETDEVICE_CONFIG, resolution_f, 16);
BB_AT(NETDEVICE_CONFIG, resolution_r, 20);
BB_AT(NETDEVICE_CONFIG, videobitrate_f, 24);
BB_AT(NETDEVICE_CONFIG, videobitrate_r, 28);
BB_AT(NETDEVICE_CONFIG, lcd_zoom, 32);
BB_AT(NETDEVICE_CONFIG, lcd_rear, 36);
BB_AT(NETDEVICE_CONFIG, modem_sk, 40);
BB_AT(NETDEVICE_CONFIG, language, 44);
BB_AT(NETDEVICE_CONFIG, adas_ldws, 48);
BB_AT(NETDEVICE_CONFIG, adas_fcws, 52);
BB_AT(NETDEVICE_CONFIG, adas_fvma, 56);
BB_AT(NETDEVICE_CONFIG, adas_rcws, 60);
BB_AT(NETDEVICE_CONFIG, speedcam, 64);
BB_AT(NETDEVICE_CONFIG, asas_osd, 68);
BB_AT(NETDEVICE_CONFIG, speed_unit, 72);
BB_AT(NETDEVICE_CONFIG, mem_assign, 76);
BB_AT(NETDEVICE_CONFIG, mem_format, 80);
BB_AT(NETDEVICE_CONFIG, fps_driving, 84);
BB_AT(NETDEVICE_CONFIG, fps_parking, 88);
BB_AT(NETDEVICE_CONFIG, sense_driving_impact, 92);
BB_AT(NETDEVICE_CONFIG, sense_parking_impact, 96);
BB_AT(NETDEVICE_CONFIG, sense_parking_motion_f, 100);
BB_AT(NETDEVICE_CONFIG, sense_parking_motion_r, 104);
BB_AT(NETDEVICE_CONFIG, overwrite_driving, 108);
BB_AT(NETDEVICE_CONFIG, overwrite_parking, 112);
BB_AT(NETDEVICE_CONFIG, low_battery, 116);
BB_AT(NETDEVICE_CONFIG, cut_off, 120);
BB_AT(NETDEVICE_CONFIG, lcd_display, 124);
BB_AT(NETDEVICE_CONFIG, lcd_bright, 128);
BB_AT(NETDEVICE_CONFIG, menu_display, 132);
BB_AT(NETDEVICE_CONFIG, security_led, 136);
BB_AT(NETDEVICE_CONFIG, time_zone, 140);
BB_AT(NETDEVICE_CONFIG, am_pm, 144);
BB_AT(NETDEVICE_CONFIG, time, 148);
BB_AT(NETDEVICE_CONFIG, date, 180);
BB_AT(NETDEVICE_CONFIG, summer_time, 212);
BB_AT(NETDEVICE_CONFIG, secret_mode, 216);
BB_AT(NETDEVICE_CONFIG, sharpness, 220);
BB_AT(NETDEVICE_CONFIG, night_vision, 224);
BB_AT(NETDEVICE_CONFIG, night_bright_f, 228);
BB_AT(NETDEVICE_CONFIG, night_bright_r, 232);
BB_AT(NETDEVICE_CONFIG, hdr_f, 236);
BB_AT(NETDEVICE_CONFIG, hdr_r, 240);
BB_AT(NETDEVICE_CONFIG, reverse, 244);
BB_AT(NETDEVICE_CONFIG, video_out, 248);
BB_AT(NETDEVICE_CONFIG, lcd_view, 252);
BB_AT(NETDEVICE_CONFIG, time_alarm, 256);
BB_AT(NETDEVICE_CONFIG, daw_alert, 260);

// New access-point credentials (1168, 9003).
struct NETDEVICE_NETCONFIG {
  char ssid[48];
  char password[48];
};
BB_SIZE(NETDEVICE_NETCONFIG, 96);
BB_AT(NETDEVICE_NETCONFIG, ssid, 0);
BB_AT(NETDEVICE_NETCONFIG, password, 48);

// Bookmark request (1189, 4058); the phone interface sends it zero-filled.
struct BookmarkRecord {
  uint8_t reserved0[128];
  int32_t channel;
  int32_t index;
  int32_t reserved136;
  int32_t offset;
};
BB_SIZE(BookmarkRecord, 144);
BB_AT(BookmarkRecord, reserved0, 0);
BB_AT(BookmarkRecord, channel, 128);
BB_AT(BookmarkRecord, index, 132);
BB_AT(BookmarkRecord, reserved136, 136);
BB_AT(BookmarkRecord, offset, 140);

// File-transfer request (5001): the file type, then the name; the message
// size is 4 + the name's length, and a NUL always follows the name.
struct WIFI_FILE_REQUEST {
  int32_t fileType;
  char name[IPC_MESSAGE_DATA_SIZE - 4];
};
BB_SIZE(WIFI_FILE_REQUEST, 800);
BB_AT(WIFI_FILE_REQUEST, fileType, 0);
BB_AT(WIFI_FILE_REQUEST, name, 4);
