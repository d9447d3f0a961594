// Detection, power, the driver modules, the access point's start, stop and
// check, and the two senders.
#include "roadlink/wifi_link.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/decimal.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "roadlink/wifi_config.h"
#include "roadlink/wifi_debug.h"
#include "roadlink/wifi_seam.h"

namespace {

constexpr char kUsbDevices[] = "/sys/kernel/debug/usb/devices";
constexpr char kEth0[] = "/sys/class/net/eth0";
constexpr char kModuleRoot[] = "/mnt/blackbox/";
constexpr char kNetmask[] = "255.255.255.0";
// Ten tries with 100 ms after each empty answer: wifi_verify_ap sleeps for at most about one
// second.
constexpr int kVerifyTries = 10;
constexpr int kVerifyWaitMs = 100;
constexpr size_t kUsbLineMax = 255;  // characters read per line of the list
// Used only in wifiPower's failure message; PowerOpen is not given a line number.
constexpr int kWifiPowerLine = 195;

// The one link state of the process, shared by the functions here, the monitor and the signal
// handler.
WifiLink g_link;

// Strips one surrounding pair of quotes. The size test keeps a lone quote from counting as both
// ends; a text of just two quotes becomes empty.
std::string Unquoted(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool HasNoCase(const std::string& line, const char* word) { return strcasestr(line.c_str(), word) != nullptr; }

// An empty text passes, so callers test the length themselves. Bytes above 0x7e, and so UTF-8
// letters, are refused.
bool IsPrintable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// The access point's name as control_ap gets it: 1-32 printable bytes, no
// double quote, not taken for an option.
bool IsApName(const std::string& name) {
  return !name.empty() && static_cast<int>(name.size()) <= kWifiApNameMax && IsPrintable(name) &&
         name.find('"') == std::string::npos && name[0] != '-';
}

bool IsPassphrase(const std::string& p) {
  return static_cast<int>(p.size()) >= kWifiPassphraseMin && static_cast<int>(p.size()) <= kWifiPassphraseMax &&
         IsPrintable(p);
}

// "02:1a:2b:3c:4d:5e" -> "3c4d5e" (lower case), or "" for another text.
std::string MacSuffix(const std::string& mac) {
  if (mac.size() != 17) return "";
  std::string hex;
  for (size_t i = 0; i < mac.size(); ++i) {
    char c = mac[i];
    // Indexes 2, 5, 8, 11 and 14 must be colons, which leaves twelve hex digits; the last six are
    // returned.
    if (i % 3 == 2) {
      if (c != ':') return "";
    } else {
      if (!isxdigit(static_cast<unsigned char>(c))) return "";
      hex += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
  }
  return hex.substr(6);
}

// For the log only: Run gets the argument vector itself, so a space inside an argument is
// ambiguous here but not in the command.
std::string CommandText(const std::vector<WifiSeam::Arg>& argv) {
  std::string text;
  for (const WifiSeam::Arg& a : argv) text += (text.empty() ? "" : " ") + a.text;
  return text;
}

}  // namespace

WifiLink& WifiLinkNow() { return g_link; }

void WifiLinkReset() {
  g_link.state = WIFI_LINK_WAIT_DONGLE;
  g_link.verified = 0;
  g_link.ap_running = 0;
  g_link.run = 0;
  g_link.signalled = 0;
  g_link.last_ip.clear();
  g_link.last_name.clear();
}

// Returns 0 when no known dongle is listed or the list cannot be read; the monitor only tests for
// a value above 0.
int wifi_dongle_detect(int verbose) {
  WifiSeam& seam = WifiSeamInUse();
  std::string list;
  if (!seam.Exists(kUsbDevices) || !seam.ReadFile(kUsbDevices, &list)) {
    WifiDebug(-1, "%s file is not exist\n", kUsbDevices);
    return 0;
  }
  int found = 0;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    // A line of 300 characters gives pieces of 255 and 45; one of exactly 255 gives a single
    // piece, because cut then equals end and the newline is stepped over.
    size_t cut = std::min(end, at + kUsbLineMax);  // a longer line is read in pieces
    std::string line = list.substr(at, cut - at);
    at = cut < end ? cut : end + 1;
    if (line.find("ProdID=902d") != std::string::npos) {
      found = 0x902d;
      break;
    }
    // The search goes on after this match, so a 902d on a later line still replaces it, unless the
    // WLAN product line comes first.
    if (line.find("ProdID=8179") != std::string::npos) found = 8179;
    // The list gives a device's ProdID line before its Product line, so the id of this WLAN device
    // has been seen by now. The search ends here even if that id was unknown.
    if (HasNoCase(line, "Product") && HasNoCase(line, "WLAN")) break;
  }
  if (verbose) {
    if (found) WifiDebug(0, "WIFI DONGLE ProdID : %d\n", found);
    else WifiDebug(0, "WIFI DONGLE is not detect\n");
  }
  return found;
}

// The caller's buffer must hold 16 bytes: 15 for the longest dotted address and the final NUL. On
// failure neither the buffer nor last_ip changes.
int wifi_get_IP(const char* interface, char* text) {
  std::string dotted;
  if (WifiSeamInUse().InterfaceAddress(interface, &dotted) != 1) {
    WifiDebug(-1, "ioctl() SIOCGIFADDR error\n");
    return -1;
  }
  snprintf(text, 16, "%s", dotted.c_str());
  g_link.last_ip = text;
  return 1;
}

int wifi_get_mac_address(char* text, int size) {
  std::string path = std::string("/sys/class/net/") + WifiInterfaceName() + "/address";
  std::string content;
  if (size <= 0 || !WifiSeamInUse().ReadFile(path, &content)) return 0;
  // Without a newline, find gives npos and the whole content is kept.
  content = content.substr(0, content.find('\n'));
  snprintf(text, static_cast<size_t>(size), "%s", content.c_str());
  return 1;
}

// Compares the first length - 1 characters, opening quote included. With "Road" in quotes, length
// is 6 and five characters are compared, so a running Road_3c4d5e passes: the suffix added by
// wifi_start_dhcpd does not matter.
int wifi_verify_ap(const char* quoted_ssid, int length) {
  // Only the closing quote goes uncompared, so an empty name ("\"\"") never
  // passes: it would match every running name.
  if (!quoted_ssid || length < 3 || static_cast<int>(strlen(quoted_ssid)) < length) return 0;
  std::string line;
  for (int attempt = 0; attempt < kVerifyTries; ++attempt) {
    WifiSeamInUse().Run({{"iwgetid"}, {"-r"}}, &line);
    // Only an empty answer waits before the next try; a different name is asked for again at once.
    if (line.empty()) {
      WifiSeamInUse().Sleep(kVerifyWaitMs);
      continue;
    }
    g_link.last_name = line;
    std::string quoted = "\"" + line + "\"";
    if (quoted.compare(0, static_cast<size_t>(length - 1), quoted_ssid, static_cast<size_t>(length - 1)) == 0)
      return 1;
  }
  WifiDebug(0, "AP is not detect : %s\n", line.c_str());
  return 0;
}

// Checks the configuration, sets the interface's address, then starts the access point. Returns 1
// only when control_ap succeeded.
int wifi_start_dhcpd() {
  // Everything that goes onto a command line is checked before any program runs.
  std::string apip = WifiConfigText(WIFI_KEY_APIP);
  std::string base = Unquoted(WifiConfigText(WIFI_KEY_SSID));
  std::string passphrase = Unquoted(WifiConfigText(WIFI_KEY_WPAPSK));
  bool suffix = !WifiIsExternalConfig();
  if (!bb::ParseDotted(apip, 4)) {
    WifiDebug(-1, "APIP \"%s\" is no IPv4 address\n", apip.c_str());
    return 0;
  }
  // The 7 is the underscore and six hex digits added below, so with a limit of 32 a base name that
  // gets the suffix may have 25 characters.
  if (!IsApName(base) || (suffix && static_cast<int>(base.size()) + 7 > kWifiApNameMax)) {
    WifiDebug(-1, "SSID \"%s\" is no access-point name\n", base.c_str());
    return 0;
  }
  if (!IsPassphrase(passphrase)) {
    WifiDebug(-1, "the passphrase is not 8-63 printable characters\n");
    return 0;
  }
  WifiSeam& seam = WifiSeamInUse();
  std::string prefix = apip.substr(0, apip.rfind('.'));
  std::string ignored;
  if (seam.Exists(kEth0)) seam.Run({{"ifconfig"}, {"eth0"}, {"down"}}, &ignored);

  std::vector<WifiSeam::Arg> up = {{"ifconfig"}, {WifiInterfaceName()}, {prefix + ".1"}, {"netmask"}, {kNetmask},
                                   {"up"}};
  // A failure here is only logged; the start goes on and control_ap's result decides.
  if (seam.Run(up, &ignored) != 0) WifiDebug(-1, "ifconfig failed\n");
  WifiDebug(0, "ifconfig:%s\n", CommandText(up).c_str());
  seam.Sleep(1000);

  std::string name = base;
  if (suffix) {
    char mac[64] = {0};
    std::string hex;
    // Leaving here keeps ap_running at 0, but the interface has already been configured.
    if (!wifi_get_mac_address(mac, sizeof mac) || (hex = MacSuffix(mac)).empty()) {
      WifiDebug(-1, "address File is not existed!\n");
      return 0;
    }
    name += "_" + hex;
  }
  std::vector<WifiSeam::Arg> start = {{"control_ap"}, {"start"}, {prefix}, {name}, {passphrase}};
  std::vector<WifiSeam::Arg> shown = start;
  // Masks the passphrase in the logged copy only. It relies on the passphrase being the last
  // argument.
  shown.back().text = "***";
  WifiDebug(0, "start ap:%s\n", CommandText(shown).c_str());
  if (seam.Run(start, &ignored) != 0) {
    WifiDebug(-1, "control_ap start failed\n");
    return 0;
  }
  // Set only after a successful start, because wifi_stop_dhcpd runs nothing while this is 0.
  g_link.ap_running = 1;
  return 1;
}

int wifi_connect() { return wifi_start_dhcpd(); }

int wifi_stop_dhcpd() {
  if (!g_link.ap_running) {
    WifiDebug(-1, "ap is not run\n");
    return 0;
  }
  std::vector<WifiSeam::Arg> stop = {{"control_ap"}, {"stop"}};
  WifiDebug(0, "stop ap:%s\n", CommandText(stop).c_str());
  std::string ignored;
  WifiSeamInUse().Run(stop, &ignored);
  // Cleared whatever control_ap returned, so a second stop returns 0 without running it again.
  g_link.ap_running = 0;
  return 1;
}

// Returns 1 even when modules were skipped or failed to load; those cases are only logged.
int wifi_insert_driver() {
  std::string list = WifiConfigText(WIFI_KEY_AP_DRIVER);
  size_t at = 0;
  // The <= lets an empty list or a trailing comma give one last empty entry, which is skipped
  // below.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = list.substr(at, comma - at);
    at = comma + 1;
    if (entry.empty()) continue;
    WifiDebug(0, "ap driver:%s\n", entry.c_str());
    // The list may come from the card: only modules of the unit's own folder are loaded.
    std::string resolved;
    // The folder is tested on the resolved path, so a link or a ".." cannot pass by its spelling.
    // Both spellings must end in .ko.
    if (WifiSeamInUse().RealPath(entry, &resolved) != 1 || resolved.compare(0, strlen(kModuleRoot), kModuleRoot) != 0 ||
        !EndsWith(resolved, ".ko") || !EndsWith(entry, ".ko")) {
      WifiDebug(-1, "ap driver %s skipped: no module of %s\n", entry.c_str(), kModuleRoot);
      continue;
    }
    std::string ignored;
    if (WifiSeamInUse().Run({{"insmod"}, {entry, true}}, &ignored) != 0)
      WifiDebug(-1, "insmod %s failed\n", entry.c_str());
  }
  return 1;
}

// The line must open before it can be set; if it does not, the power is left as it was and 0 is
// returned.
int wifiPower(int on) {
  WifiSeam& seam = WifiSeamInUse();
  if (!seam.PowerOpen()) {
    WifiDebug(-1, "WIFI POWER bbGpioInit(%d) returns NULL!\n", kWifiPowerLine);
    return 0;
  }
  seam.PowerSet(on ? 1 : 0);
  WifiDebug(0, "WIFI POWER %s\n", on ? "ON" : "OFF");
  return 1;
}

int send_app_ipc_command(int id) {
  return WifiSeamInUse().Send(IpcMake(IPC_MSG_TYPE_ROADCTL, id));
}

int send_app_stream_info_ipc_command() {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, IPC_MSG_ID_ROADCTL_NETWORK_INFO);
  IpcPutRecord(&m, *WifiStreamInfo());
  return WifiSeamInUse().Send(m);
}
