// The 52 keys of the remote settings record NETDEVICE_CONFIG in record order:
// each key is the field's name; "time" and "date" are texts, the rest int32.
#pragma once

#include <cstddef>

#include "common/records_net.h"

// Ties each settings key to the place of its value inside NETDEVICE_CONFIG, so code can walk the
// record in a loop: take a row, add its offset to the record's address, then read an int32 or a
// bounded text as the text flag says. The rows are built from the field itself, so key, offset and
// text width follow the record when it changes.
struct NetDeviceConfigKey {
  const char* name;
  size_t offset;
  size_t size;  // 4 for an integer, the field's width for a text
  bool text;
};

// The # operator turns the field's name into the key, so renaming a field also renames its key.
// BB_NETCFG_INT(osda) gives {"osda", 4, 4, false}.
#define BB_NETCFG_INT(f) {#f, offsetof(NETDEVICE_CONFIG, f), 4, false}
// The width comes from the array's declaration: time gives {"time", 148, 32, true}.
#define BB_NETCFG_TEXT(f) {#f, offsetof(NETDEVICE_CONFIG, f), sizeof(NETDEVICE_CONFIG::f), true}
inline constexpr NetDeviceConfigKey kNetDeviceConfigKeys[] = {
    BB_NETCFG_INT(osd),
    BB_NETCFG_INT(osda),
    BB_NETCFG_INT(speakervolume),
    BB_NETCFG_INT(audiorec),
    BB_NETCFG_INT(resolution_f),
    BB_NETCFG_INT(resolution_r),
    BB_NETCFG_INT(videobitrate_f),
    BB_NETCFG_INT(videobitrate_r),
    BB_NETCFG_INT(lcd_zoom),
    BB_NETCFG_INT(lcd_rear),
    BB_NETCFG_INT(modem_sk),
    BB_NETCFG_INT(language),
    BB_NETCFG_INT(adas_ldws),
    BB_NETCFG_INT(adas_fcws),
    BB_NETCFG_INT(adas_fvma),
    BB_NETCFG_INT(adas_rcws),
    BB_NETCFG_INT(speedcam),
    BB_NETCFG_INT(asas_osd),
    BB_NETCFG_INT(speed_unit),
    BB_NETCFG_INT(mem_assign),
    BB_NETCFG_INT(mem_format),
    BB_NETCFG_INT(fps_driving),
    BB_NETCFG_INT(fps_parking),
    BB_NETCFG_INT(sense_driving_impact),
    BB_NETCFG_INT(sense_parking_impact),
    BB_NETCFG_INT(sense_parking_motion_f),
    BB_NETCFG_INT(sense_parking_motion_r),
    BB_NETCFG_INT(overwrite_driving),
    BB_NETCFG_INT(overwrite_parking),
    BB_NETCFG_INT(low_battery),
    BB_NETCFG_INT(cut_off),
    BB_NETCFG_INT(lcd_display),
    BB_NETCFG_INT(lcd_bright),
    BB_NETCFG_INT(menu_display),
    BB_NETCFG_INT(security_led),
    BB_NETCFG_INT(time_zone),
    BB_NETCFG_INT(am_pm),
    BB_NETCFG_TEXT(time),
    BB_NETCFG_TEXT(date),
    BB_NETCFG_INT(summer_time),
    BB_NETCFG_INT(secret_mode),
    BB_NETCFG_INT(sharpness),
    BB_NETCFG_INT(night_vision),
    BB_NETCFG_INT(night_bright_f),
    BB_NETCFG_INT(night_bright_r),
    BB_NETCFG_INT(hdr_f),
    BB_NETCFG_INT(hdr_r),
    BB_NETCFG_INT(reverse),
    BB_NETCFG_INT(video_out),
    BB_NETCFG_INT(lcd_view),
    BB_NETCFG_INT(time_alarm),
    BB_NETCFG_INT(daw_alert),
};
#undef BB_NETCFG_INT
#undef BB_NETCFG_TEXT
// Fails the build when a row is added or dropped without changing the count; the order of the rows
// is kept by hand.
static_assert(sizeof(kNetDeviceConfigKeys) / sizeof(kNetDeviceConfigKeys[0]) == 52, "52 remote settings");
