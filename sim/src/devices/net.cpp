// The board's listening ports: the board layer publishes each one as
// sim/net/tcp/PORT holding where it went on the host's loopback
// ("127.0.0.1:41234"). Power-off clears them.
//   net   {"ok":true,"status":{"tcp":{"80":"127.0.0.1:41234"}}}
#include <dirent.h>

#include <fstream>

#include "board/board_net.h"
#include "device.h"
#include "sim/temp_root.h"

namespace sim {

namespace {

class Net : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    if (w.size() != 1) return Reply::Fail("net takes no arguments");
    SIM_COMMAND_LOCK(board_);
    Json tcp;
    std::string dir = board_.HostOf(kBoardNetTcpDir);
    if (DIR* d = opendir(dir.c_str())) {
      while (struct dirent* e = readdir(d)) {
        std::string port = e->d_name, address;
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) continue;  // locks
        std::ifstream in(dir + "/" + port);
        if (std::getline(in, address) && !address.empty()) tcp.Set(port.c_str(), address);
      }
      closedir(d);
    }
    Json net;
    net.Set("tcp", std::move(tcp));
    return Reply::Data("status", net.Text());
  }

  void PowerOff() override { RemoveTree(board_.HostOf("/sim/net")); }
};

const RegisterDevice kNet({"net", 150, nullptr, {"net"}, &MakeDevice<Net>, {}});

}  // namespace

}  // namespace sim
