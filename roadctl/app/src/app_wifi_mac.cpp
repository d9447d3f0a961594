// The hardware address of the Wi-Fi interface, from sysfs.
#include <cerrno>
#include <cstring>
#include <string>

#include "board/board_file.h"
#include "roadctl/app.h"
#include "roadctl/app_wifi.h"

namespace {

// The kernel's limit: IFNAMSIZ - 1.
constexpr size_t kInterfaceNameMax = 15;

}  // namespace

bool AppWifiIsInterfaceName(const char* name) {
  if (!name) return false;
  size_t n = strnlen(name, kInterfaceNameMax + 1);
  if (n == 0 || n > kInterfaceNameMax) return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

int AppWifiGetMacAddress(char* out, size_t size, const char* interface) {
  if (!out || size == 0) return 0;
  // The name may come from the phone (a live-view request): it must not
  // reach outside the interface's own folder.
  if (!AppWifiIsInterfaceName(interface)) {
    memset(out, 0, size);
    AppDebug(-1, "AppWifiGetMacAddress: \"%.*s\" is no interface name\n", static_cast<int>(kInterfaceNameMax + 1),
             interface ? interface : "");
    return 0;
  }
  std::string path = std::string("/sys/class/net/") + interface + "/address";
  std::string line;
  int r = BoardReadLine(path, &line, size - 1);
  if (r < 0) {
    AppDebug(-1, "AppWifiGetMacAddress: cannot read %s: %s\n", path.c_str(), strerror(errno));
    return 0;
  }
  memset(out, 0, size);
  memcpy(out, line.data(), line.size() < size ? line.size() : size - 1);
  AppDebug(1, "GET MAC ADDRESS : %s\n", out);
  return 1;
}
