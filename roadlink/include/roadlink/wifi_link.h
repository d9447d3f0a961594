// The access point's link: the dongle's detection and power, the driver
// modules, bringing the access point up, checking it, and the monitor that
// runs all of it on the controller's commands.
#pragma once

#include <csignal>
#include <string>

// The link states of the monitor (2 acts as 3, anything above 3 as 5).
enum WifiLinkState {
  WIFI_LINK_WAIT_DONGLE = 0,
  WIFI_LINK_DONGLE = 1,
  WIFI_LINK_AP_STARTED = 3,
  WIFI_LINK_AP_UP = 5,
};

// Process-wide state of the link.
struct WifiLink {
  int state = WIFI_LINK_WAIT_DONGLE;
  int verified = 0;    // result of the last access-point check
  int ap_running = 0;  // control_ap start succeeded and no stop since
  volatile sig_atomic_t run = 0;        // the monitor runs; cleared by 9004 or a signal
  volatile sig_atomic_t signalled = 0;  // a stop signal came (also before the monitor started)
  std::string last_ip;    // the interface address last read
  std::string last_name;  // the network name iwgetid last printed
};
WifiLink& WifiLinkNow();
// Back to the start: state 0, nothing verified or running, no signal.
void WifiLinkReset();

// Dongle present: a positive number (36909 for 0x902d, 8179), else 0.
int wifi_dongle_detect(int verbose);
// 1 and the interface's IPv4 address in dotted form, or -1.
int wifi_get_IP(const char* interface, char* text);
// 1 and the interface's MAC text ("02:1a:..."), or 0.
int wifi_get_mac_address(char* text, int size);
// 1 when the running access point carries the configured (quoted) name.
int wifi_verify_ap(const char* quoted_ssid, int length);
// Addresses the interface and starts the access point: 1 or 0.
int wifi_connect();
int wifi_start_dhcpd();
int wifi_stop_dhcpd();
// Loads the AP DRIVER modules in order.
int wifi_insert_driver();
// Switches the dongle's supply line: 1, or 0 when the line cannot be opened.
int wifiPower(int on);
// Bare message to the controller.
int send_app_ipc_command(int id);
// 1162 with the stream parameters.
int send_app_stream_info_ipc_command();

// One monitor's own state.
struct WifiMonitor {
  bool paused = false;
  int factor = 1;
  int pass = 0;         // passes that acted on the link state
  int last_detect = 0;  // last dongle detection result
};
// One pass: a message handled (returns 0, no sleep), or the link state acted
// on and slept; returns the ms slept.
int WifiMonitorPass(WifiMonitor* monitor);
// Passes until the run flag is cleared; returns 1.
int wifi_monitor();
