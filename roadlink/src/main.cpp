// roadlink: the Wi-Fi access point. Started by the controller without
// arguments; ended by 9004 or a stop signal.
#include <cstdio>

#include "common/ipc_ids.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadlink/wifi_config.h"
#include "roadlink/wifi_debug.h"
#include "roadlink/wifi_link.h"
#include "roadlink/wifi_seam.h"
#include "roadlink/wifi_signal.h"

int main() {
  WifiInstallSignals();
  // The queue comes first because the failure message and the stream parameters below are sent
  // through it.
  if (IPCMessageInit(0, kIpcNameRoadLink) <= 0) {
    fprintf(stderr, "roadlink: the shared queue is missing\n");
    return 1;
  }
  WifiConfigClear();
  // The log level must be read before wifi_get_config, whose level 3 lines depend on it.
  WifiDebugInit();
  // Fails only when none of the copies exists; one that can't be opened still continues, with the
  // defaults.
  if (!wifi_get_config()) {
    WifiDebug(-1, "Can't open config file\n");
    send_app_ipc_command(IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_FAIL);
    return 0;
  }
  send_app_stream_info_ipc_command();
  wifi_insert_driver();
  wifi_monitor();

  // Reached once the monitor's run flag is cleared.
  wifi_stop_dhcpd();
  WifiSeamInUse().PowerRelease();
  printf("\n-----------------\n End Of roadlink \n------------------\n");
  fflush(stdout);
  return 0;
}
