// The Wi-Fi dongle behind the supply line 195 and the tools that drive it
// (insmod, ifconfig, control_ap, iwgetid). The whole state is the file
// sim/wifi/state, changed only under sim/wifi/lock by the simulator and by
// the stand-ins alike; the board files (the USB list, /sys/class/net/<if>,
// the simulated address in /sim/netif/<if>) follow from it.
//
//   wifi plug | unplug | product 8179|902d|none | enum MS | addr lose
//   wifi ap fail|ok | ap name TEXT | interface NAME | eth0 on|off
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "board/board_net.h"
#include "common/decimal.h"
#include "board/host_file.h"
#include "device.h"
#include "sim/temp_root.h"

namespace sim {

namespace {

// Keeps the state of a simulated Wi-Fi adapter in one text file and derives the board's files from
// it. The tools and the device share it through StateLock: building one takes the lock and parses
// the file, the caller edits the state, and Save has Apply make it consistent before writing it.
// WifiDongle adds what needs the board's clock and lines: supply changes, delayed enumeration and
// events. EmitChanges finds the events by comparing a state with the last one reported, and Tick
// polls the file so that changes made by the tools are reported too.
constexpr char kUsbList[] = "/sys/kernel/debug/usb/devices";
constexpr char kNetClass[] = "/sys/class/net";
constexpr char kStateFile[] = "/sim/wifi/state";
constexpr char kLockFile[] = "/sim/wifi/lock";
constexpr char kModuleDir[] = "/mnt/blackbox";

// The two host controllers stay listed with the power off; Apply appends the dongle's block after
// them.
const char kHostBlocks[] =
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 1\n"
    "B:  Alloc=  0/800 us ( 0%), #Int=  0, #Iso=  0\n"
    "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0002 Rev= 4.09\n"
    "S:  Product=EHCI Host Controller\n"
    "S:  SerialNumber=sunxi-ehci\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
    "\n"
    "T:  Bus=02 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=12   MxCh= 1\n"
    "B:  Alloc=  0/900 us ( 0%), #Int=  0, #Iso=  0\n"
    "D:  Ver= 1.10 Cls=09(hub  ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0001 Rev= 4.09\n"
    "S:  Product=OHCI Host Controller\n"
    "S:  SerialNumber=sunxi-ohci\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n";

// Product "none" still lists a device, but under the ID 0001; it does not take the dongle off the
// bus. The leading newline makes the blank line between blocks.
std::string DongleBlock(const std::string& product) {
  std::string id = product == "none" ? "0001" : product;
  return "\n"
         "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n"
         "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
         "P:  Vendor=ffff ProdID=" +
         id +
         " Rev= 2.00\n"
         "S:  Product=802.11n WLAN Adapter\n"
         "C:* #Ifs= 1 Cfg#= 1 Atr=80 MxPwr=500mA\n"
         "I:* If#= 0 Alt= 0 #EPs= 4 Cls=ff(vend.) Sub=ff Prot=ff Driver=(none)\n";
}

// The shared state, as key=value lines.
struct WifiState {
  bool powered = false;
  bool plugged = true;
  bool enumerated = false;
  std::string product = "8179";
  int enum_ms = 800;
  std::string iface = "ra0";
  // Kept apart from iface so that after a rename Apply still knows which old folder to remove.
  std::string shown;  // the interface folder that exists now
  bool eth0 = false;
  std::string modules;  // loaded module names, comma separated
  std::string address, netmask, eth0_address;
  std::string ap;       // the running access point's name
  std::string ap_name;  // what iwgetid reports in its place, when set
  bool ap_fail = false;

  // Computed rather than stored, so it cannot disagree with its three conditions. An address is
  // not needed: an interface that is down still exists.
  bool InterfaceUp() const { return powered && enumerated && !modules.empty(); }
  std::string Text() const {
    std::ostringstream o;
    o << "powered=" << powered << "\nplugged=" << plugged << "\nenumerated=" << enumerated
      << "\nproduct=" << product << "\nenum_ms=" << enum_ms << "\niface=" << iface << "\nshown=" << shown
      << "\neth0=" << eth0 << "\nmodules=" << modules << "\naddress=" << address << "\nnetmask=" << netmask
      << "\neth0_address=" << eth0_address << "\nap=" << ap << "\nap_name=" << ap_name << "\nap_fail=" << ap_fail
      << "\n";
    return o.str();
  }
  // Keys absent from the text keep their present values, so an empty file leaves a new WifiState
  // at its defaults. Lines are split at the first '=', so an access point named "a=b" comes back
  // whole.
  void Parse(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string k = line.substr(0, eq), v = line.substr(eq + 1);
      bool b = v == "1";
      if (k == "powered") powered = b;
      else if (k == "plugged") plugged = b;
      else if (k == "enumerated") enumerated = b;
      else if (k == "product") product = v;
      else if (k == "enum_ms") enum_ms = atoi(v.c_str());
      else if (k == "iface") iface = v;
      else if (k == "shown") shown = v;
      else if (k == "eth0") eth0 = b;
      else if (k == "modules") modules = v;
      else if (k == "address") address = v;
      else if (k == "netmask") netmask = v;
      else if (k == "eth0_address") eth0_address = v;
      else if (k == "ap") ap = v;
      else if (k == "ap_name") ap_name = v;
      else if (k == "ap_fail") ap_fail = b;
    }
  }
};

// A locally administered unicast MAC derived from the root.
std::string RootMac(const std::string& root) {
  // Each byte of the root is mixed in by xor and multiply, so one root gives the same address on
  // every run. Five bytes of the result follow the fixed 02, making 17 characters plus the
  // terminator.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : root) h = (h ^ c) * 1099511628211ull;
  char mac[18];
  snprintf(mac, sizeof mac, "02:%02x:%02x:%02x:%02x:%02x", unsigned(h >> 8 & 0xff), unsigned(h >> 16 & 0xff),
           unsigned(h >> 24 & 0xff), unsigned(h >> 32 & 0xff), unsigned(h >> 40 & 0xff));
  return mac;
}

void RemoveInterface(const std::string& root, const std::string& name) {
  // With an empty name the path below would be the network class folder itself, and the whole of
  // it would be removed.
  if (name.empty()) return;
  RemoveTree(root + kNetClass + "/" + name);
  unlink((root + BoardNetIfFile(name)).c_str());
}

void ShowInterface(const std::string& root, const std::string& name, const std::string& mac,
                   const std::string& address) {
  std::string dir = root + kNetClass + "/" + name;
  HostMakeFolders(dir, 0755);
  // Each file is compared before it is replaced, so a Save that changes nothing here leaves the
  // existing files in place.
  if (HostFileText(dir + "/address") != mac + "\n") HostReplaceFile(dir + "/address", mac + "\n", true, 0644);
  std::string oper = address.empty() ? "down\n" : "up\n";
  if (HostFileText(dir + "/operstate") != oper) HostReplaceFile(dir + "/operstate", oper, true, 0644);
  std::string file = root + BoardNetIfFile(name);
  if (address.empty()) {
    unlink(file.c_str());
  } else if (HostFileText(file) != address + "\n") {
    HostMakeFolders(root + kBoardNetIfDir, 0755);
    HostReplaceFile(file, address + "\n", true, 0644);
  }
}

// Makes the state consistent (list only while powered, interface only while
// listed and loaded, address and access point only with the interface) and
// the board files follow it. Each file is replaced whole.
void Apply(const std::string& root, WifiState* s) {
  // The order matters, since each step relies on the one before: InterfaceUp reads enumerated, and
  // the access point depends on the address. Unplugging thus clears enumerated, then address and
  // netmask, then ap. The modules stay, so the interface returns after the next enumeration
  // without another insmod, but with no address.
  if (!s->powered || !s->plugged) s->enumerated = false;
  if (!s->InterfaceUp()) {
    s->address.clear();
    s->netmask.clear();
  }
  if (s->address.empty()) s->ap.clear();
  std::string list = std::string(kHostBlocks) + (s->enumerated ? DongleBlock(s->product) : "");
  if (HostFileText(root + kUsbList) != list) HostReplaceFile(root + kUsbList, list, true, 0644);
  // Uses the name from the previous Save, so it must run before shown is cleared and set again. A
  // rename from ra0 to wlan0 removes ra0 here and creates wlan0 below.
  if (!s->shown.empty() && (s->shown != s->iface || !s->InterfaceUp())) RemoveInterface(root, s->shown);
  s->shown.clear();
  if (s->InterfaceUp()) {
    ShowInterface(root, s->iface, RootMac(root), s->address);
    s->shown = s->iface;
  }
  // When the Wi-Fi interface is itself called eth0, both branches are skipped; otherwise the wired
  // one would overwrite or remove the folder just shown.
  if (s->eth0 && s->iface != "eth0") {
    ShowInterface(root, "eth0", "02:00:00:00:00:01", s->eth0_address);
  } else if (s->iface != "eth0") {
    s->eth0_address.clear();
    RemoveInterface(root, "eth0");
  }
}

// The state under its lock: read, changed by fn, made consistent, written.
// fn returns the exit status; the state is written when it is 0 or write_always.
class StateLock {
 public:
  // The lock is taken before the file is read, so no other holder can change the state between
  // this read and Save. flock belongs to the open file, so a second StateLock made in the same
  // thread while one is alive would wait forever.
  explicit StateLock(const std::string& root) : root_(root) {
    HostMakeFolders(root + "/sim/wifi", 0755);
    fd_ = open((root + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
    state.Parse(HostFileText(root + kStateFile));
  }
  ~StateLock() {
    // Closing the descriptor releases the lock, so it is held for as long as the object lives,
    // including any events sent meanwhile.
    if (fd_ >= 0) close(fd_);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  void Save() {
    // Apply comes first because it changes the state too: the cleared fields and the new shown
    // must reach the file.
    Apply(root_, &state);
    HostReplaceFile(root_ + kStateFile, state.Text(), true, 0644);
  }
  WifiState state;

 private:
  std::string root_;
  int fd_ = -1;
};

// Spaces pass and so does an empty text, so callers check the length themselves. A newline fails,
// which would otherwise split a value in the line-based state file.
bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

bool GoodIfName(const std::string& name) {
  // Linux allows 15 characters in an interface name, plus the terminator.
  if (name.empty() || name.size() > 15) return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

bool HasModule(const std::string& list, const std::string& name) {
  // The added commas make only whole names match: "wlan" is not found in "cfg80211,wlan_ap",
  // because ",wlan," does not occur in it.
  return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

// insmod MODULE: a regular file "*.ko" inside the root's /mnt/blackbox.
int RunInsmod(const std::string& root, int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: insmod MODULE\n");
    return 1;
  }
  std::string arg = argv[1];
  // Both paths are resolved, so links and ".." are gone before the comparison and a root reached
  // through a link still matches. The slash added to the folder keeps out siblings whose names
  // merely start the same.
  char* real = realpath(arg.c_str(), nullptr);
  char* base = realpath((root + kModuleDir).c_str(), nullptr);
  std::string path = real ? real : "", dir = base ? std::string(base) + "/" : "";
  free(real);
  free(base);
  struct stat st;
  // An unresolved module folder leaves dir empty, and an empty prefix would match every path,
  // hence the size test before the comparison.
  if (path.empty() || dir.size() < 2 || path.compare(0, dir.size(), dir) != 0 || stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || path.size() < 4 || path.compare(path.size() - 3, 3, ".ko") != 0) {
    fprintf(stderr, "insmod: ERROR: could not load module %s: No such module file in /mnt/blackbox\n", arg.c_str());
    return 1;
  }
  std::string name = path.substr(path.rfind('/') + 1);
  // Drops ".ko", so ".../wlan_ap.ko" is listed as "wlan_ap".
  name.resize(name.size() - 3);
  StateLock lock(root);
  if (!lock.ok()) return 1;
  if (HasModule(lock.state.modules, name)) {
    fprintf(stderr, "insmod: ERROR: could not insert module %s: File exists\n", arg.c_str());
    return 1;
  }
  // Loading works without a dongle present; Apply shows the interface once power, enumeration and
  // a module come together.
  lock.state.modules += (lock.state.modules.empty() ? "" : ",") + name;
  lock.Save();
  return 0;
}

bool InterfaceExists(const WifiState& s, const std::string& name) {
  return (name == s.iface && s.InterfaceUp()) || (name == "eth0" && s.eth0);
}

// ifconfig IF ADDR netmask MASK up | ifconfig IF down
int RunIfconfig(const std::string& root, int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  // The size is tested first, so the later elements are read only when they exist.
  bool up = a.size() == 5 && bb::ParseDotted(a[1], 4) && a[2] == "netmask" && bb::ParseDotted(a[3], 4) && a[4] == "up";
  bool down = a.size() == 2 && a[1] == "down";
  if (!up && !down) {
    fprintf(stderr, "usage: ifconfig IF ADDR netmask MASK up | ifconfig IF down\n");
    return 1;
  }
  StateLock lock(root);
  if (!lock.ok()) return 1;
  WifiState& s = lock.state;
  if (!GoodIfName(a[0]) || !InterfaceExists(s, a[0])) {
    fprintf(stderr, "ifconfig: %s: error fetching interface information: No such device\n", a[0].c_str());
    return 1;
  }
  // If the Wi-Fi interface is named eth0, it takes precedence over the wired one. Only the Wi-Fi
  // side stores a netmask.
  bool wifi = a[0] == s.iface;
  std::string& address = wifi ? s.address : s.eth0_address;
  // "down" empties the address but keeps the interface; on the Wi-Fi side Save then stops the
  // access point as well.
  address = up ? a[1] : "";
  if (wifi) s.netmask = up ? a[3] : "";
  lock.Save();
  return 0;
}

// control_ap start PREFIX NAME PASSPHRASE | control_ap stop
int RunControlAp(const std::string& root, int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  bool start = a.size() == 4 && a[0] == "start";
  if (!start && !(a.size() == 1 && a[0] == "stop")) {
    fprintf(stderr, "usage: control_ap start PREFIX NAME PASSPHRASE | control_ap stop\n");
    return 1;
  }
  StateLock lock(root);
  if (!lock.ok()) return 1;
  WifiState& s = lock.state;
  if (!start) {
    // Stopping succeeds even when no access point is running.
    s.ap.clear();
    lock.Save();
    return 0;
  }
  const char* why = nullptr;
  // The first failing test gives the message, arguments before state. The address must equal the
  // prefix followed by ".1", so ifconfig has to run before this.
  if (!bb::ParseDotted(a[1], 3)) why = "the prefix is not three dotted numbers";
  else if (a[2].empty() || a[2].size() > 32 || !Printable(a[2])) why = "the name must be 1-32 printable characters";
  else if (a[3].size() < 8 || a[3].size() > 63 || !Printable(a[3])) why = "the passphrase must be 8-63 printable characters";
  else if (!s.InterfaceUp()) why = "no interface";
  else if (s.address != a[1] + ".1") why = "the interface is not up with the prefix's .1 address";
  else if (s.ap_fail) why = "the access point did not start";
  // Nothing is saved on failure, so an access point already running keeps running.
  if (why) {
    fprintf(stderr, "control_ap: %s\n", why);
    return 1;
  }
  s.ap = a[2];
  lock.Save();
  return 0;
}

// The passphrase never reaches the call log.
void MaskControlAp(std::vector<std::string>* argv) {
  // Index 0 is the tool's name, which puts the passphrase at 4. The mask goes by position and also
  // covers calls that are refused later.
  if (argv->size() >= 5 && (*argv)[1] == "start") (*argv)[4] = "***";
}

// iwgetid -r: the running access point's name.
int RunIwgetid(const std::string& root, int argc, char** argv) {
  if (argc != 2 || strcmp(argv[1], "-r") != 0) {
    fprintf(stderr, "usage: iwgetid -r\n");
    return 1;
  }
  StateLock lock(root);
  // With no access point the exit status is 255 and nothing is printed.
  if (!lock.ok() || lock.state.ap.empty()) return 255;
  // ap_name replaces the name only in this output; the state and its events keep the one given to
  // control_ap.
  printf("%s\n", (lock.state.ap_name.empty() ? lock.state.ap : lock.state.ap_name).c_str());
  return 0;
}

class WifiDongle : public Device {
 public:
  using Device::Device;

  void Start() override {
    StateLock lock(board_.root);
    // Whatever an earlier run left in the file is dropped; only the supply comes from the board's
    // line.
    lock.state = WifiState();
    lock.state.powered = board_.LineValue(kLineWifiPower) == 1;
    Commit(&lock);
  }

  void OnLine(int number, int value) override {
    if (number != kLineWifiPower) return;
    StateLock lock(board_.root);
    // A repeated level ends here, so it neither writes the file nor restarts a pending
    // enumeration.
    if (lock.state.powered == (value == 1)) return;
    lock.state.powered = value == 1;
    Commit(&lock);
    if (value == 1) ScheduleEnumeration(lock.state);
  }

  void PowerOff() override {
    StateLock lock(board_.root);
    lock.state.powered = false;
    // Switching the supply line off keeps the loaded modules; powering the board off forgets them,
    // so insmod is needed again.
    lock.state.modules.clear();
    lock.state.eth0_address.clear();
    Commit(&lock);
  }

  void ResetOutputs() override {
    Device::ResetOutputs();
    // Reads the line after the base class has done its reset, and does nothing if the level is the
    // one already stored.
    OnLine(kLineWifiPower, board_.LineValue(kLineWifiPower));
  }

  // What the stand-ins changed shows up as events.
  void Tick(double now) override {
    if (now < next_look_) return;
    // Limits the polling to about 20 looks per second of board time.
    next_look_ = now + 0.05;
    std::string text = HostFileText(board_.HostOf(kStateFile));
    // EmitChanges stores the text of what it reported, so the device's own commits are not parsed
    // and reported again here.
    if (text == last_text_) return;
    WifiState s;
    s.Parse(text);
    EmitChanges(s);
  }

  Reply Command(const Words& w) override {
    auto usage = [] {
      return Reply::Fail(
          "usage: wifi plug|unplug|product 8179|902d|none|enum MS|addr lose|ap fail|ok|ap name TEXT|interface "
          "NAME|eth0 on|off");
    };
    if (w.size() < 2) return usage();
    const std::string& c = w[1];
    int ms = 0;
    // The whole command is checked before the lock and the log, so a refused one leaves no trace
    // in either. The enum case also fills ms, which is used further down.
    bool good = (w.size() == 2 && (c == "plug" || c == "unplug")) ||
                (w.size() == 3 && c == "product" && (w[2] == "8179" || w[2] == "902d" || w[2] == "none")) ||
                (w.size() == 3 && c == "enum" && ToInt(w[2], 0, 600000, &ms)) ||
                (w.size() == 3 && c == "addr" && w[2] == "lose") ||
                (w.size() == 3 && c == "ap" && (w[2] == "fail" || w[2] == "ok")) ||
                (w.size() == 4 && c == "ap" && w[2] == "name" && !w[3].empty() && w[3].size() <= 32 &&
                 Printable(w[3])) ||
                (w.size() == 3 && c == "interface" && GoodIfName(w[2])) ||
                (w.size() == 3 && c == "eth0" && (w[2] == "on" || w[2] == "off"));
    if (!good) return usage();
    SIM_COMMAND_LOCK(board_);
    std::string text = w[0];
    for (size_t i = 1; i < w.size(); ++i) text += " " + w[i];
    board_.LogCommand(text);
    StateLock lock(board_.root);
    WifiState& s = lock.state;
    bool enumerate = false;
    if (c == "plug") {
      // Must be read before plugged is set: only a change from unplugged to plugged under power
      // starts an enumeration, and a second "plug" does nothing.
      enumerate = !s.plugged && s.powered;
      s.plugged = true;
    } else if (c == "unplug") {
      s.plugged = false;
    } else if (c == "product") {
      s.product = w[2];
    } else if (c == "enum") {
      s.enum_ms = ms;
    } else if (c == "addr") {
      // Only the address and netmask are dropped here; Apply then ends the access point, while the
      // interface stays.
      s.address.clear();
      s.netmask.clear();
    } else if (c == "ap") {
      if (w.size() == 4) s.ap_name = w[3];
      else s.ap_fail = w[2] == "fail";
    } else if (c == "interface") {
      // Apply moves the folder to the new name; an address in use carries over while the interface
      // is up.
      s.iface = w[2];
    } else {
      s.eth0 = w[2] == "on";
    }
    Commit(&lock);
    if (enumerate) ScheduleEnumeration(s);
    return Reply();
  }

  void Status(Json* status) const override {
    WifiState s;
    // Read without the lock, which relies on the state file being replaced whole.
    s.Parse(HostFileText(board_.HostOf(kStateFile)));
    Json wifi;
    wifi.Set("powered", board_.LineValue(kLineWifiPower) == 1);
    wifi.Set("plugged", s.plugged);
    wifi.Set("enumerated", s.enumerated);
    wifi.Set("product", s.product);
    Json modules = Json::Array();
    std::istringstream in(s.modules);
    std::string m;
    while (std::getline(in, m, ','))
      if (!m.empty()) modules.Push(m);
    wifi.Set("modules", std::move(modules));
    wifi.Set("interface", s.InterfaceUp() ? s.iface : "");
    wifi.Set("address", s.address);
    wifi.Set("ap", s.ap);
    status->Set("wifi", std::move(wifi));
  }

 private:
  void Commit(StateLock* lock) {
    lock->Save();
    EmitChanges(lock->state);
  }

  // The dongle appears enum_ms after power and plug, if both still hold.
  void ScheduleEnumeration(const WifiState& s) {
    if (!s.powered || !s.plugged) return;
    // A new number retires any timer still waiting. With 800 ms, power on at 0, off at 200 and on
    // at 300 ms makes the timer due at 800 do nothing, and the dongle appears at 1100.
    unsigned gen = ++enum_gen_;
    board_.Schedule(board_.Now() + s.enum_ms / 1000.0, [this, gen] {
      if (gen != enum_gen_) return;
      StateLock lock(board_.root);
      // Power off and unplug do not change the number, so the state is checked again when the
      // timer runs.
      if (!lock.state.powered || !lock.state.plugged || lock.state.enumerated) return;
      lock.state.enumerated = true;
      Commit(&lock);
    });
  }

  // Compares field by field with the last reported state, so several changes in one step give
  // several events in this fixed order. A value that changes and returns between two looks gives
  // none.
  void EmitChanges(const WifiState& s) {
    auto emit = [this](const char* what, const char* key, const std::string& value) {
      Json f;
      f.Set("what", what);
      if (key) f.Set(key, value);
      board_.Emit("wifi", std::move(f));
    };
    if (s.powered != seen_.powered) emit(s.powered ? "power on" : "power off", nullptr, "");
    if (s.plugged != seen_.plugged) emit(s.plugged ? "plug" : "unplug", nullptr, "");
    if (s.enumerated != seen_.enumerated) {
      if (s.enumerated) emit("enumerate", "product", s.product);
      else emit("removed", nullptr, "");
    }
    if (s.product != seen_.product) emit("product", "product", s.product);
    if (s.modules != seen_.modules) emit("modules", "modules", s.modules);
    if (s.InterfaceUp() != seen_.InterfaceUp() || s.iface != seen_.iface)
      emit(s.InterfaceUp() ? "interface" : "no interface", "interface", s.iface);
    if (s.address != seen_.address) emit("address", "address", s.address);
    if (s.ap != seen_.ap) emit(s.ap.empty() ? "ap stopped" : "ap started", "name", s.ap);
    if (s.ap_name != seen_.ap_name || s.ap_fail != seen_.ap_fail) emit("ap settings", "ap name", s.ap_name);
    if (s.eth0 != seen_.eth0) emit(s.eth0 ? "eth0 on" : "eth0 off", nullptr, "");
    if (s.enum_ms != seen_.enum_ms) emit("enum", "ms", std::to_string(s.enum_ms));
    // Both are updated last, after the comparisons that need the old state. Save writes the same
    // Text(), so the next Tick finds the file equal.
    seen_ = s;
    last_text_ = s.Text();
  }

  WifiState seen_;
  std::string last_text_;
  double next_look_ = 0;
  unsigned enum_gen_ = 0;
};

std::vector<DeviceFile> WifiFiles() {
  // The USB list starts without the dongle, and the two placeholder files give insmod something to
  // load.
  return {{kUsbList, kHostBlocks, false},
          {"/mnt/blackbox/bin/modules/cfg80211.ko", "placeholder module cfg80211\n", false},
          {"/mnt/blackbox/bin/modules/wlan_ap.ko", "placeholder module wlan_ap\n", false}};
}

const RegisterDevice kWifiDongle({"wifi", 90, &WifiFiles, {"wifi"}, &MakeDevice<WifiDongle>,
                                  {{"insmod", &RunInsmod},
                                   {"ifconfig", &RunIfconfig},
                                   {"control_ap", &RunControlAp, &MaskControlAp},
                                   {"iwgetid", &RunIwgetid}}});

}  // namespace

}  // namespace sim
