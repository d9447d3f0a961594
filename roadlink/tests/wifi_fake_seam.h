// A fake of the Wi-Fi process's outside world: what the tools print and
// return, the board files, the interface address, the power line, sleeps
// and the queue, all recorded.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ipc_helpers.h"
#include "roadlink/wifi_link.h"
#include "roadlink/wifi_seam.h"

namespace wifitest {

class FakeSeam : public WifiSeam {
 public:
  FakeSeam() {
    WifiLinkReset();
    WifiSetSeamForTest(this);
  }
  ~FakeSeam() override { WifiSetSeamForTest(nullptr); }

  // ---- set-up ----
  std::map<std::string, std::string> files;          // board path -> content
  std::set<std::string> folders;                     // board paths that exist without content
  std::map<std::string, std::string> links;          // board path -> where it leads
  std::map<std::string, std::string> addresses;      // interface -> dotted
  std::map<std::string, int> statuses;               // program -> exit status (0 without)
  std::deque<std::string> iwgetid;                   // lines printed in turn (the last one stays)
  std::deque<IPC_MESSAGE> inbox;                     // queue 9000
  bool power_opens = true;

  // ---- record ----
  std::vector<std::string> calls;  // each argv joined by spaces; board paths marked "@"
  std::vector<int> sleeps;
  std::vector<int> power;          // levels set
  int power_opened = 0, power_released = 0;
  std::vector<IPC_MESSAGE> sent;

  void Dongle(const std::string& product = "8179") {
    files["/sys/kernel/debug/usb/devices"] =
        "T:  Bus=01 Lev=01\nP:  Vendor=ffff ProdID=" + product + " Rev= 2.00\nS:  Product=802.11n WLAN Adapter\n";
  }
  void NoDongle() { files["/sys/kernel/debug/usb/devices"] = "T:  Bus=01 Lev=00\nS:  Product=EHCI Host Controller\n"; }
  void Push(int id, const void* payload = nullptr, size_t length = 0) {
    IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_CONNECT, id);
    if (payload) IpcPutRecord(&m, payload, length);
    inbox.push_back(m);
  }
  std::vector<int> SentIds() const {
    std::vector<int> ids;
    for (const IPC_MESSAGE& m : sent) ids.push_back(m.id);
    return ids;
  }
  void Clear() {
    calls.clear();
    sleeps.clear();
    power.clear();
    sent.clear();
  }

  // ---- the seam ----
  int Run(const std::vector<Arg>& argv, std::string* first_line) override {
    std::string text;
    for (const Arg& a : argv) text += std::string(text.empty() ? "" : " ") + (a.board_path ? "@" : "") + a.text;
    calls.push_back(text);
    first_line->clear();
    if (argv[0].text == "iwgetid" && !iwgetid.empty()) {
      *first_line = iwgetid.front();
      if (iwgetid.size() > 1) iwgetid.pop_front();
    }
    auto s = statuses.find(argv[0].text);
    return s == statuses.end() ? 0 : s->second;
  }
  int ReadFile(const std::string& path, std::string* text) override {
    auto f = files.find(path);
    if (f == files.end()) return 0;
    *text = f->second;
    return 1;
  }
  bool Exists(const std::string& path) override { return files.count(path) || folders.count(path); }
  int RealPath(const std::string& path, std::string* resolved) override {
    auto l = links.find(path);
    *resolved = l == links.end() ? path : l->second;
    return Exists(*resolved) ? 1 : -1;
  }
  int InterfaceAddress(const std::string& ifname, std::string* dotted) override {
    auto a = addresses.find(ifname);
    if (a == addresses.end()) return -1;
    *dotted = a->second;
    return 1;
  }
  bool PowerOpen() override {
    if (power_opens) ++power_opened;
    return power_opens;
  }
  void PowerSet(int level) override { power.push_back(level); }
  void PowerRelease() override { ++power_released; }
  void Sleep(int ms) override { sleeps.push_back(ms); }
  int Send(const IPC_MESSAGE& m) override {
    sent.push_back(m);
    return 1;
  }
  int Receive(IPC_MESSAGE* m) override {
    if (inbox.empty()) return 0;
    *m = inbox.front();
    inbox.pop_front();
    return 1;
  }
};

}  // namespace wifitest
