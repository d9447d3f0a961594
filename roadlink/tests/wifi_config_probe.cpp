// Reads the Wi-Fi configuration of the board root in BB_ROOT and, given an
// SSID (and a password), writes the user's copy, as roadlink does at start and
// on new credentials.
//
// usage: wifi_config_probe [SSID [PASSWORD]]
// Exit status 0 when every step succeeded.
#include <cstdio>

#include "board/board.h"
#include "common/field_text.h"
#include "roadlink/wifi_config.h"
#include "roadlink/wifi_debug.h"

int main(int argc, char** argv) {
  BoardInit();
  WifiDebugInit();
  int read = wifi_get_config();
  printf("wifi_get_config: %d\n", read);
  fflush(stdout);
  if (read != 1) return 1;
  if (argc < 2) return 0;
  NETDEVICE_NETCONFIG credentials;
  SetFieldText(credentials.ssid, argv[1]);
  SetFieldText(credentials.password, argc > 2 ? argv[2] : "");
  int saved = wifi_save_config(&credentials);
  printf("wifi_save_config: %d\n", saved);
  return saved == 1 ? 0 : 1;
}
