// The vehicle side of the board: the ignition switch and the supply. Their
// state is the engine's power model; this device takes the commands.
//   acc on | acc off | acc pulse MS   ignition (a pulse flips it for MS)
//   supply V | supply cut             supply voltage, or the cable pulled
#include "device.h"

namespace sim {

namespace {

class Vehicle : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    size_t n = w.size();
    int ms = 0;
    double volts = 0;
    if (w[0] == "acc") {
      if (n == 2 && w[1] == "on") return Ignition(true);
      if (n == 2 && w[1] == "off") return Ignition(false);
      if (n == 3 && w[1] == "pulse" && ToInt(w[2], 1, 600000, &ms)) return Pulse(ms);
      return Reply::Fail("usage: acc on | acc off | acc pulse MS");
    }
    if (n == 2 && w[1] == "cut") return Cut();
    if (n == 2 && ToDouble(w[1], 0, 40, &volts) && volts > 0) return Supply(volts);
    return Reply::Fail("usage: supply V (above 0, at most 40) | supply cut");
  }

 private:
  Reply Ignition(bool on) {
    SIM_COMMAND_LOCK(board_);
    Board::Impl& b = board_;
    b.LogCommand(on ? "acc on" : "acc off");
    b.ign_switch = on;
    ++generation_;
    b.UpdateAcc("sim");
    if (on && !b.power_on && b.opt.config.autoboot && b.supply_present) b.Boot("ignition on");
    b.CheckPower();
    return Reply();
  }

  void Flip(const char* why) {
    Board::Impl& b = board_;
    b.ign_switch = !b.ign_switch;
    b.UpdateAcc("sim");
    if (b.ign_switch && !b.power_on && b.opt.config.autoboot && b.supply_present) b.Boot(why);
    b.CheckPower();
  }

  Reply Pulse(int ms) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("acc pulse " + std::to_string(ms));
    Flip("ignition pulse");
    int gen = ++generation_;
    board_.Schedule(board_.Now() + ms / 1000.0, [this, gen] {
      if (generation_ == gen) Flip("ignition pulse end");
    });
    return Reply();
  }

  Reply Supply(double volts) {
    SIM_COMMAND_LOCK(board_);
    Board::Impl& b = board_;
    b.LogCommand("supply " + Num(volts));
    b.supply_v = volts;
    b.supply_present = true;
    b.cut_at = -1;
    b.SupplyChanged();
    b.UpdateAcc("sim");
    if (!b.power_on && b.opt.config.autoboot) b.Boot("supply");
    b.CheckPower();
    return Reply();
  }

  Reply Cut() {
    SIM_COMMAND_LOCK(board_);
    Board::Impl& b = board_;
    b.LogCommand("supply cut");
    if (b.supply_present) b.cut_at = b.Now();
    b.supply_present = false;
    b.SupplyChanged();
    b.UpdateAcc("sim");
    b.CheckPower();
    return Reply();
  }

  int generation_ = 0;  // of the ignition commands: a pulse ends only if none came since
};

const RegisterDevice kVehicle({"vehicle", 10, nullptr, {"acc", "supply"}, &MakeDevice<Vehicle>, {}});

}  // namespace

}  // namespace sim
