/*
 * Prints the Wi-Fi log lines through one shared log module: WifiDebugInit reloads it, and
 * WifiDebug tests the level before it touches the variable arguments.
 */
#include "roadlink/wifi_debug.h"

namespace roadlink {

namespace {
constexpr bb::LogModule kWifiLog{"[WIFI] ", "BB_DEBUG_WIFI", bb::LogModule::kWifiLine};
}  // namespace

const bb::LogModule& WifiLog() { return kWifiLog; }

}  // namespace roadlink

int WifiDebugInit() {
  roadlink::WifiLog().Reload();
  roadlink::WifiLog().Level();
  return 1;
}

void WifiDebug(int level, const char* format, ...) {
  const bb::LogModule& log = roadlink::WifiLog();
  if (!log.Enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  log.VPrint(level, format, ap);
  va_end(ap);
}
