// The access point's configuration file network_ap.cfg and the process-wide
// configuration of the Wi-Fi process: one text per key, the interface name,
// the stream parameters and the external-configuration flag.
//
// The file is read from the first existing of the card's copy, the user's copy
// and the factory file; new credentials are written to the user's copy and
// take effect at the next start.
#pragma once

#include "common/records_net.h"

// The keys of network_ap.cfg, in the order of the process's texts.
enum WifiConfigKey {
  WIFI_KEY_INTERFACE,
  WIFI_KEY_DRIVER,
  WIFI_KEY_AP_DRIVER,
  WIFI_KEY_IP,
  WIFI_KEY_PORT,
  WIFI_KEY_STREAM_IP,
  WIFI_KEY_STREAM_PORT,
  WIFI_KEY_STREAM_VIDEO,
  WIFI_KEY_STREAM_MNT,
  WIFI_KEY_STREAM_ENC,
  WIFI_KEY_STREAM_WIDTH,
  WIFI_KEY_STREAM_HEIGHT,
  WIFI_KEY_STREAM_BITRATE,
  WIFI_KEY_STREAM_FPS,
  WIFI_KEY_UUID,
  WIFI_KEY_APIP,
  WIFI_KEY_AUTHMODE,
  WIFI_KEY_ENCRYPTYPE,
  WIFI_KEY_SSID,
  WIFI_KEY_WPAPSK,
  WIFI_KEY_COUNT
};

// Board paths of the three copies, in the order they are searched.
inline constexpr const char kWifiCardConfigPath[] = "/mnt/mmc/network_ap.cfg";
inline constexpr const char kWifiUserConfigPath[] = "/mnt/userdata/network_ap.cfg";
inline constexpr const char kWifiFactoryConfigPath[] = "/mnt/blackbox/bin/network_ap.cfg";

inline constexpr int kWifiConfigTextSize = 128;  // one key's text, NUL included
inline constexpr int kWifiConfigLineMax = 255;   // characters read per line
inline constexpr int kWifiInterfaceSize = 64;
inline constexpr const char kWifiDefaultInterface[] = "ra0";
// Put in place of the placeholder "##_##MODEL_NAME" of an SSID.
inline constexpr const char kWifiModelCode[] = "TZ84";

// Limits of what wifi_save_config accepts: the access point's name (prefix,
// "_", SSID, "_" and six hex digits of the MAC) and the WPA passphrase.
inline constexpr int kWifiApNameMax = 32;
inline constexpr int kWifiPassphraseMin = 8;
inline constexpr int kWifiPassphraseMax = 63;

// The key's name as written in the file ("AP DRIVER").
const char* WifiConfigKeyName(WifiConfigKey key);

// The text kept for the key ("" when it was absent). SSID and WPAPSK are kept in
// double quotes, STREAM MNT with a leading "/".
const char* WifiConfigText(WifiConfigKey key);

// The interface for all commands: "ra0" unless the file names a valid one.
const char* WifiInterfaceName();

// The stream parameters as read (the defaults when no file was read).
StreamInfo* WifiStreamInfo();

// 1 when the configuration came from the memory card (its access point's name
// gets no suffix), else 0.
int WifiIsExternalConfig();

// Clears the texts and the stream parameters, the interface back to "ra0".
void WifiConfigClear();

// Sets the stream defaults, then finds and reads the configuration file.
// 1 when a file was found (also when it could not be opened: the defaults
// stand and no key is set), 0 when none of the three exists.
int wifi_get_config();

// Writes the user's copy with the new SSID and password (an empty one keeps the
// current value). The values in use do not change. 1 on success; -1 when the
// input is refused, or the copy could not be built, created or written (the
// old copy is then left as it was).
int wifi_save_config(NETDEVICE_NETCONFIG* netconfig);
