// The processor's thermal zone 0 (thousandths of a degree); zone 1 is laid
// out and left alone.
//   temp C | temp ramp A B S | temp raw TEXT | temp missing
#include <algorithm>
#include <cmath>

#include "device.h"

namespace sim {

namespace {

// Turns the temp commands into the text of thermal zone 0. Set, Ramp, Raw and Missing each take
// the command lock, log the command and bring text_, missing_ and ramp_on_ in line with what they
// write or remove. Tick then carries a ramp forward and rewrites the file when the rounded value
// changes. Status answers from the same fields without reading the file.
class Temperature : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    size_t n = w.size();
    double a = 0, b = 0, s = 0;
    if (n == 2 && w[1] == "missing") return Missing();
    if (n == 3 && w[1] == "raw") return Raw(w[2]);
    if (n == 5 && w[1] == "ramp" && ToDouble(w[2], -60, 200, &a) && ToDouble(w[3], -60, 200, &b) &&
        ToDouble(w[4], 0, 86400, &s) && s > 0)
      return Ramp(a, b, s);
    if (n == 2 && ToDouble(w[1], -60, 200, &a)) return Set(a);
    return Reply::Fail("usage: temp C | temp ramp A B S | temp raw TEXT | temp missing");
  }

  void Tick(double now) override {
    if (!ramp_on_) return;
    // The share of the ramp done, held at 1 once the time is up. A ramp from 20 to 40 in 10 s is
    // at k = 0.25 after 2.5 s, so c is 25 and the text "25000".
    double k = ramp_s_ <= 0 ? 1 : std::min(1.0, (now - ramp_t0_) / ramp_s_);
    double c = ramp_from_ + (ramp_to_ - ramp_from_) * k;
    // Cleared before the return below, so a ramp ends even when its last step changes nothing, as
    // from 20 to 20.
    if (k >= 1) ramp_on_ = false;
    std::string text = std::to_string(std::lround(c * 1000));
    if (missing_ || text == text_) return;
    text_ = text;
    board_.WriteSim(kThermalZone0, text + "\n");
  }

  void Status(Json* status) const override {
    Json temp;
    if (missing_) {
      temp.SetNull("file");
    } else {
      temp.Set("file", text_);
    }
    temp.Set("ramp", ramp_on_);
    status->Set("temp", std::move(temp));
  }

 private:
  Reply Set(double celsius) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("temp " + Num(celsius));
    ramp_on_ = missing_ = false;
    text_ = std::to_string(std::lround(celsius * 1000));
    board_.WriteSim(kThermalZone0, text_ + "\n");
    return Reply();
  }

  Reply Ramp(double from, double to, double seconds) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("temp ramp " + Num(from) + " " + Num(to) + " " + Num(seconds));
    missing_ = false;
    ramp_on_ = true;
    ramp_t0_ = board_.Now();
    ramp_from_ = from;
    ramp_to_ = to;
    ramp_s_ = seconds;
    text_ = std::to_string(std::lround(from * 1000));
    board_.WriteSim(kThermalZone0, text_ + "\n");
    return Reply();
  }

  Reply Raw(const std::string& text) {
    // The write adds the newline itself, so one inside the text would make a second line.
    if (text.size() > 64 || text.find_first_of("\n\r") != std::string::npos)
      return Reply::Fail("temp raw: one line of at most 64 characters");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("temp raw " + text);
    ramp_on_ = missing_ = false;
    text_ = text;
    board_.WriteSim(kThermalZone0, text + "\n");
    return Reply();
  }

  Reply Missing() {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("temp missing");
    ramp_on_ = false;
    // text_ keeps its old value; this flag makes Status report null instead.
    missing_ = true;
    board_.RemoveSim(kThermalZone0);
    return Reply();
  }

  // The same value ThermalFiles lays out, so the status agrees with the file before the first
  // command.
  std::string text_ = "45000";
  bool missing_ = false;
  bool ramp_on_ = false;
  double ramp_t0_ = 0, ramp_from_ = 0, ramp_to_ = 0, ramp_s_ = 0;
};

std::vector<DeviceFile> ThermalFiles() { return {{kThermalZone0, "45000\n", false}, {kThermalZone1, "45000\n", false}}; }

const RegisterDevice kTemperature({"temperature", 50, &ThermalFiles, {"temp"}, &MakeDevice<Temperature>, {}});

}  // namespace

}  // namespace sim
