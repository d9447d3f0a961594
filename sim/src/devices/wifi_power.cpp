// The Wi-Fi module's supply on line 195 (the module itself is still to
// come): the "wifi" member of the status.
#include "device.h"

namespace sim {

namespace {

class WifiPower : public Device {
 public:
  using Device::Device;

  void Status(Json* status) const override {
    Json wifi;
    wifi.Set("powered", board_.LineValue(kLineWifiPower) == 1);
    status->Set("wifi", std::move(wifi));
  }
};

const RegisterDevice kWifiPower({"wifi power", 90, nullptr, {}, &MakeDevice<WifiPower>, {}});

}  // namespace

}  // namespace sim
