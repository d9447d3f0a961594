// The monitor: the controller's commands on queue 9000 and the link states.
#include <cstring>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/records_net.h"
#include "roadlink/wifi_config.h"
#include "roadlink/wifi_debug.h"
#include "roadlink/wifi_link.h"
#include "roadlink/wifi_seam.h"

namespace {

constexpr int kPeriodMs = 1000;
// Wait between passes while the access point is up and has an address.
constexpr int kUpPeriodMs = 3000;
constexpr int kStatusEvery = 5;  // passes between the status lines

// Returns the time asked for, so that a pass can report its wait in one statement.
int Sleep(int ms) {
  WifiSeamInUse().Sleep(ms);
  return ms;
}

void HandleMessage(WifiMonitor* m, const IPC_MESSAGE& msg) {
  WifiLink& link = WifiLinkNow();
  switch (msg.id) {
    case IPC_MSG_ID_ROADLINK_CONNECT_START:
      WifiDebug(0, "roadlink ipc msg : IPC_MSG_ID_ROADLINK_CONNECT_START\n");
      // Makes the next passes go through detection and start again, even if the access point was
      // already up.
      link.state = WIFI_LINK_WAIT_DONGLE;
      wifiPower(1);
      m->paused = false;
      m->factor = 1;
      break;
    case IPC_MSG_ID_ROADLINK_CONNECT_STOP:
      WifiDebug(0, "roadlink ipc msg : IPC_MSG_ID_ROADLINK_CONNECT_STOP\n");
      // Stopped before the power goes off, while the dongle is still there for control_ap. Nothing
      // runs if no access point was started.
      wifi_stop_dhcpd();
      link.state = WIFI_LINK_WAIT_DONGLE;
      wifiPower(0);
      // From here passes only take messages and wait, until CONNECT_START clears this.
      m->paused = true;
      m->factor = 1;
      break;
    case IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG: {
      NETDEVICE_NETCONFIG config;
      IpcGetRecord(msg, &config);
      WifiDebug(0, "roadlink ipc msg : IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG ssid:%.*s\n",
                static_cast<int>(sizeof config.ssid), config.ssid);
      // A refused configuration is not announced: the controller would keep it.
      if (wifi_save_config(&config) == 1) send_app_ipc_command(IPC_MSG_ID_ROADCTL_NETWORK_WIFI_CONFIG_UPDATE);
      else WifiDebug(-1, "the new configuration was refused\n");
      memset(&config, 0, sizeof config);
      break;
    }
    case IPC_MSG_ID_ROADLINK_EXIT:
      WifiDebug(0, "roadlink ipc msg : IPC_MSG_ID_ROADLINK_EXIT\n");
      WifiDebug(0, "exit monitor\n");
      link.run = 0;
      break;
    default:
      WifiDebug(-1, "roadlink ipc msg : unknown id %d dropped\n", msg.id);
      break;
  }
}

// The dongle, its address or the access point's start was lost.
int Lost(WifiMonitor* m, bool tell_lost_verified) {
  WifiLink& link = WifiLinkNow();
  link.state = WIFI_LINK_WAIT_DONGLE;
  wifi_stop_dhcpd();
  if (tell_lost_verified && link.verified) send_app_ipc_command(IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_FAIL);
  link.verified = 0;
  wifiPower(0);
  send_app_ipc_command(IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_REMOVE);
  m->factor = 1;
  return Sleep(kPeriodMs);
}

// Passes the SSID with its quotes, as wifi_verify_ap expects.
int Check() {
  const char* ssid = WifiConfigText(WIFI_KEY_SSID);
  return wifi_verify_ap(ssid, static_cast<int>(strlen(ssid)));
}

}  // namespace

// Handles one message or takes one step of the link state, and returns the milliseconds waited. A
// message returns 0 without sleeping, so queued commands are handled one after another before the
// link moves on.
int WifiMonitorPass(WifiMonitor* m) {
  WifiLink& link = WifiLinkNow();
  IPC_MESSAGE msg;
  if (WifiSeamInUse().Receive(&msg) > 0) {
    HandleMessage(m, msg);
    return 0;
  }
  if (m->paused) return Sleep(m->factor * kPeriodMs);

  // Counts only passes that had no message and were not paused, so every fifth of those prints a
  // status line.
  if (m->pass++ % kStatusEvery == 0) {
    if (m->last_detect > 0) WifiDebug(0, "IP:%s, ID:%s\n", link.last_ip.c_str(), link.last_name.c_str());
    else WifiDebug(0, "POWER:%d\n", 0);
  }
  char ip[16] = {0};
  if (link.state == WIFI_LINK_WAIT_DONGLE) {
    m->last_detect = wifi_dongle_detect(0);
    if (m->last_detect > 0) {
      link.state = WIFI_LINK_DONGLE;
      send_app_ipc_command(IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_INSERT);
    }
    return Sleep(m->factor * kPeriodMs);
  }
  if (link.state == WIFI_LINK_DONGLE) {
    // Covers a refused configuration as well as a failed start; both cut the power and begin again
    // at detection.
    if (!wifi_connect()) return Lost(m, false);
    link.state = WIFI_LINK_AP_STARTED;
    return Sleep(m->factor * kPeriodMs);
  }
  if (link.state <= WIFI_LINK_AP_STARTED) {
    if (wifi_get_IP(WifiInterfaceName(), ip) != 1) return Lost(m, false);
    link.state = WIFI_LINK_AP_UP;
    // A failed check does not hold the link back: the state is already AP_UP, and later passes
    // check again.
    link.verified = Check();
    send_app_ipc_command(link.verified ? IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_SUCCESS
                                       : IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_FAIL);
    return Sleep(m->factor * kPeriodMs);
  }
  int verified = Check();
  // Only a change is announced, so the controller is not sent the same result on every pass.
  if (verified != link.verified) {
    link.verified = verified;
    send_app_ipc_command(verified ? IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_SUCCESS
                                  : IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_FAIL);
  }
  m->last_detect = wifi_dongle_detect(0);
  if (m->last_detect > 0 && wifi_get_IP(WifiInterfaceName(), ip) == 1) {
    m->factor = 3;
    return Sleep(kUpPeriodMs);
  }
  // If the check above has just failed, verified is already 0 and CONNECT_FAIL was sent, so Lost
  // does not send it twice.
  return Lost(m, true);
}

int wifi_monitor() {
  WifiDebug(0, "start monitor\n");
  WifiLink& link = WifiLinkNow();
  // A signal may come before this line and have its run = 0 overwritten. The loop therefore also
  // tests signalled, which is not reset here.
  link.run = 1;
  WifiMonitor m;
  while (link.run && !link.signalled) WifiMonitorPass(&m);
  WifiDebug(0, "end monitor\n");
  return 1;
}
