// The GPS receiver's supply: line 226 together with the rail file
// qj_gpspwr/mode decides whether it is powered.
//   gps nopowerfile   the board has no rail file (the line alone decides)
#include "device.h"

namespace sim {

namespace {

class GpsPower : public Device {
 public:
  using Device::Device;

  void Start() override { board_.AddWatch("/sys/devices/platform/qj_gpspwr"); }

  bool OnWrite(const std::string& path, const std::string& text) override {
    if (path != kGpsPowerFile) return false;
    std::string v = Trim(text);
    TakeAttrWrite(board_, path, text, v == "0" || v == "1", &mode_);
    return true;
  }

  void ResetOutputs() override {
    if (!nopower_) board_.WriteSim(kGpsPowerFile, "0\n");
    mode_ = "0";
  }

  Reply Command(const Words& w) override {
    if (w.size() != 2 || w[1] != "nopowerfile") return Reply::Fail("usage: gps nopowerfile");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("gps nopowerfile");
    nopower_ = true;
    board_.RemoveSim(kGpsPowerFile);
    return Reply();
  }

  void Status(Json* status) const override {
    Json gps;
    int line = board_.LineValue(kLineGpsPower);
    gps.Set("powered", board_.power_on && line == 1 && (nopower_ || mode_ != "0")).Set("line", line);
    if (nopower_) {
      gps.SetNull("mode");
    } else {
      gps.Set("mode", mode_);
    }
    status->Set("gps", std::move(gps));
  }

 private:
  bool nopower_ = false;
  std::string mode_ = "0";
};

std::vector<DeviceFile> GpsFiles() { return {{kGpsPowerFile, "0\n", true}}; }

const RegisterDevice kGpsPower({"gps power", 80, &GpsFiles, {"gps"}, &MakeDevice<GpsPower>, {}});

}  // namespace

}  // namespace sim
