// The LEDs on GPIO lines (their blinking measured from the line changes)
// and the dimming files.
//   leds   the LEDs as JSON, also the "leds" member of the status
#include <algorithm>
#include <cmath>
#include <deque>

#include "device.h"

namespace sim {

namespace {

// The changes of an LED line, for the blink measurement.
struct LedTrack {
  std::deque<std::pair<double, int>> changes;  // (t, value), oldest first
  int value = 0;
};

class Leds : public Device {
 public:
  using Device::Device;

  void Start() override {
    for (const LedInfo& led : BoardLeds()) leds_[led.line].value = board_.lines[led.line].value;
    board_.AddWatch(kLedDimmingDir);
  }

  void OnLine(int number, int value) override {
    auto led = leds_.find(number);
    if (led == leds_.end()) return;
    led->second.value = value;
    led->second.changes.emplace_back(board_.Now(), value);
    while (led->second.changes.size() > 16) led->second.changes.pop_front();
  }

  bool OnWrite(const std::string& path, const std::string& text) override {
    std::string dim = kLedDimmingDir;
    std::string* target = path == dim + "/mode" ? &mode_ : path == dim + "/speed" ? &speed_ : nullptr;
    if (!target) return false;
    long n;
    TakeAttrWrite(board_, path, text, ParseNumber(Trim(text), &n) && n >= 0, target);
    return true;
  }

  void ResetOutputs() override {
    Device::ResetOutputs();
    mode_ = speed_ = "0";
  }

  Reply Command(const Words& w) override {
    if (w.size() != 1) return Reply::Fail(w[0] + " takes no arguments");
    SIM_COMMAND_LOCK(board_);
    return Reply::Data("leds", LedsJson().Text());
  }

  void Status(Json* status) const override { status->Set("leds", LedsJson()); }

 private:
  Json LedJson(const LedTrack& led, int line) const {
    Json j;
    j.Set("line", line).Set("value", led.value).Set("changes", static_cast<int>(led.changes.size()));
    std::vector<double> rises, periods, ons;
    for (size_t i = 0; i < led.changes.size(); ++i) {
      if (led.changes[i].second == 1) {
        rises.push_back(led.changes[i].first);
        if (i + 1 < led.changes.size()) ons.push_back(led.changes[i + 1].first - led.changes[i].first);
      }
    }
    for (size_t i = 1; i < rises.size(); ++i) periods.push_back(rises[i] - rises[i - 1]);
    auto mean_last = [](const std::vector<double>& v) {
      size_t n = std::min<size_t>(v.size(), 4);
      double sum = 0;
      for (size_t i = v.size() - n; i < v.size(); ++i) sum += v[i];
      return n ? sum / n : 0.0;
    };
    double last = led.changes.empty() ? -1 : led.changes.back().first;
    double period = mean_last(periods);
    bool blinking = !periods.empty() && board_.Now() - last <= 2 * period + 0.2;
    j.Set("state", blinking ? "blink" : led.value ? "on" : "off");
    if (blinking) {
      j.Set("period_ms", static_cast<int>(std::lround(period * 1000)));
      j.Set("on_ms", static_cast<int>(std::lround(mean_last(ons) * 1000)));
    }
    if (last >= 0) j.SetFixed("changed", last, 3);
    return j;
  }

  Json LedsJson() const {
    Json j;
    for (const LedInfo& info : BoardLeds()) {
      auto it = leds_.find(info.line);
      if (it != leds_.end()) j.Set(info.name, LedJson(it->second, info.line));
    }
    Json dim;
    dim.Set("mode", mode_).Set("speed", speed_);
    j.Set("dimming", std::move(dim));
    return j;
  }

  std::map<int, LedTrack> leds_;
  std::string mode_ = "0", speed_ = "0";
};

std::vector<DeviceFile> DimmingFiles() {
  std::string dim = kLedDimmingDir;
  return {{dim + "/mode", "0\n", true}, {dim + "/speed", "0\n", true}};
}

const RegisterDevice kLeds({"leds", 30, &DimmingFiles, {"leds"}, &MakeDevice<Leds>, {}});

}  // namespace

}  // namespace sim
