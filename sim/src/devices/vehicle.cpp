// The vehicle side of the board: the ignition switch and the supply. Their
// state is the engine's power model; this device takes the commands.
//   acc on | acc off | acc pulse MS   ignition (a pulse flips it for MS)
//   supply V | supply cut             supply voltage, or the cable pulled
//   supply ramp A B S                 from A to B volts in S seconds (a battery sagging in park)
//   supply dip MS                     a contact loss: supply and ignition back after MS
#include <cmath>

#include "device.h"

namespace sim {

namespace {

class Vehicle : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    size_t n = w.size();
    int ms = 0;
    double volts = 0, to = 0, seconds = 0;
    if (w[0] == "acc") {
      if (n == 2 && w[1] == "on") return Ignition(true);
      if (n == 2 && w[1] == "off") return Ignition(false);
      if (n == 3 && w[1] == "pulse" && ToInt(w[2], 1, 600000, &ms)) return Pulse(ms);
      return Reply::Fail("usage: acc on | acc off | acc pulse MS");
    }
    if (n == 2 && w[1] == "cut") return Cut();
    if (n == 2 && ToDouble(w[1], 0, 40, &volts) && volts > 0) return Supply(volts);
    if (n == 3 && w[1] == "dip" && ToInt(w[2], 1, 600000, &ms)) return Dip(ms);
    if (n == 5 && w[1] == "ramp" && ToDouble(w[2], 0, 40, &volts) && volts > 0 && ToDouble(w[3], 0, 40, &to) &&
        to > 0 && ToDouble(w[4], 0, 86400, &seconds) && seconds > 0)
      return Ramp(volts, to, seconds);
    return Reply::Fail("usage: supply V (above 0, at most 40) | supply cut | supply ramp A B S | supply dip MS");
  }

  void Tick(double now) override {
    if (!ramping_) return;
    double f = std::min(1.0, (now - rampStart_) / rampSeconds_);
    // In whole millivolts: the converter cannot tell finer steps.
    double v = std::round((rampFrom_ + (rampTo_ - rampFrom_) * f) * 1000) / 1000;
    if (f >= 1) ramping_ = false;
    if (v == board_.supply_v) return;
    board_.supply_v = v;
    board_.SupplyChanged();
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

  // The supply at volts (a cut or dip ends); a board that is off boots.
  void Connect(double volts, const char* why) {
    Board::Impl& b = board_;
    b.supply_v = volts;
    b.supply_present = true;
    b.cut_at = -1;
    b.SupplyChanged();
    b.UpdateAcc("sim");
    if (!b.power_on && b.opt.config.autoboot) b.Boot(why);
    b.CheckPower();
  }

  void Disconnect() {
    Board::Impl& b = board_;
    if (b.supply_present) b.cut_at = b.Now();
    b.supply_present = false;
    b.SupplyChanged();
    b.UpdateAcc("sim");
    b.CheckPower();
  }

  Reply Supply(double volts) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("supply " + Num(volts));
    NewSupplyCommand();
    Connect(volts, "supply");
    return Reply();
  }

  Reply Cut() {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("supply cut");
    NewSupplyCommand();
    Disconnect();
    return Reply();
  }

  Reply Dip(int ms) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("supply dip " + std::to_string(ms));
    int gen = NewSupplyCommand();
    double volts = board_.supply_v;
    Disconnect();
    board_.Schedule(board_.Now() + ms / 1000.0, [this, gen, volts] {
      if (supplyGeneration_ != gen) return;
      Connect(volts, "supply back");
      // After the files: whoever waits for it reads them back.
      Json f;
      f.Set("what", "supply back").SetFixed("supply", volts, 2);
      board_.Emit("power", std::move(f));
    });
    return Reply();
  }

  Reply Ramp(double from, double to, double seconds) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("supply ramp " + Num(from) + " " + Num(to) + " " + Num(seconds));
    NewSupplyCommand();
    Connect(from, "supply");
    ramping_ = true;
    rampFrom_ = from;
    rampTo_ = to;
    rampSeconds_ = seconds;
    rampStart_ = board_.Now();
    return Reply();
  }

  // A supply command ends what an earlier one left running; its generation.
  int NewSupplyCommand() {
    ramping_ = false;
    return ++supplyGeneration_;
  }

  int generation_ = 0;        // of the ignition commands: a pulse ends only if none came since
  int supplyGeneration_ = 0;  // of the supply commands: a dip ends only if none came since
  bool ramping_ = false;
  double rampFrom_ = 0, rampTo_ = 0, rampSeconds_ = 1, rampStart_ = 0;
};

const RegisterDevice kVehicle({"vehicle", 10, nullptr, {"acc", "supply"}, &MakeDevice<Vehicle>, {}});

}  // namespace

}  // namespace sim
