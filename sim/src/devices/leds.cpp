// The LEDs on GPIO lines (their blinking measured from the line changes)
// and the security LED's dimming files.
//   leds   the LEDs as JSON, also the "leds" member of the status; "security"
//          holds the dimming mode and speed, when each was written, how long
//          the setting has lasted and the previous setting with how long it
//          lasted
//   wait led NAME on|off|blink[:PERIOD_MS]   until the LED shows that (a
//          period within 20 %)
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>

#include "device.h"

namespace sim {

namespace {

// The changes of an LED line, for the blink measurement.
struct LedTrack {
  std::deque<std::pair<double, int>> changes;  // (t, value), oldest first
  int value = 0;
};

// A setting of the security LED: mode and speed, from when.
struct DimSetting {
  std::string mode, speed;
  double since;
};

// Writes of the two files this close together make one setting; a speed
// written after a mode (the drivers' order) joins it up to kDimPairS later,
// so that a loaded machine does not split one setting in two.
constexpr double kDimMergeS = 0.05;
constexpr double kDimPairS = 1.0;
constexpr size_t kDimHistory = 8;

class Leds : public Device {
 public:
  using Device::Device;

  void Start() override {
    for (const LedInfo& led : BoardLeds()) leds_[led.line].value = board_.lines[led.line].value;
    board_.AddWatch(kLedDimmingDir);
    if (settings_.empty()) NewSetting(board_.Now(), false);
    last_from_mode_ = false;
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
    if (TakeAttrWrite(board_, path, text, ParseNumber(Trim(text), &n) && n >= 0, target)) {
      double now = board_.Now();
      (target == &mode_ ? mode_at_ : speed_at_) = now;
      NewSetting(now, target == &speed_);
    }
    return true;
  }

  void ResetOutputs() override {
    Device::ResetOutputs();
    mode_ = speed_ = "0";
    mode_at_ = speed_at_ = -1;
    settings_.clear();
    NewSetting(board_.Now(), false);
    last_from_mode_ = false;
  }

  bool WaitKind(const std::string& kind, const std::string& pattern, std::function<bool(std::string*)>* check,
                std::string* error) override {
    if (kind != "led") return false;
    size_t space = pattern.find(' ');
    std::string name = pattern.substr(0, space), want = space == std::string::npos ? "" : pattern.substr(space + 1);
    int line = -1;
    for (const LedInfo& info : BoardLeds())
      if (name == info.name) line = info.line;
    int period = 0;
    std::string state = want.substr(0, want.find(':'));
    bool good = line >= 0 && (want == "on" || want == "off" || want == "blink" ||
                              (want.compare(0, 6, "blink:") == 0 && ToInt(want.substr(6), 1, 600000, &period)));
    if (!good) {
      *error = "wait led: NAME on|off|blink[:PERIOD_MS], NAME mic, status, wifi or gps";
      return true;
    }
    *check = [this, line, state, period](std::string* match) {
      std::lock_guard<std::mutex> lock(board_.mu);
      auto it = leds_.find(line);
      if (it == leds_.end()) return false;
      Blink b = Measure(it->second);
      *match = b.state == "blink" ? "blink:" + std::to_string(b.period_ms) : b.state;
      return b.state == state && (period == 0 || std::abs(b.period_ms - period) <= 0.2 * period);
    };
    return true;
  }

  Reply Command(const Words& w) override {
    if (w.size() != 1) return Reply::Fail(w[0] + " takes no arguments");
    SIM_COMMAND_LOCK(board_);
    return Reply::Data("leds", LedsJson().Text());
  }

  void Status(Json* status) const override { status->Set("leds", LedsJson()); }

 private:
  // What the changes of a line show: "on", "off" or "blink" with its
  // period and on time (the means of the last four).
  struct Blink {
    std::string state;
    int period_ms = 0, on_ms = 0;
    double last = -1;  // the last change, -1 for none
  };

  Blink Measure(const LedTrack& led) const {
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
    Blink b;
    b.last = led.changes.empty() ? -1 : led.changes.back().first;
    double period = mean_last(periods);
    bool blinking = !periods.empty() && board_.Now() - b.last <= 2 * period + 0.2;
    b.state = blinking ? "blink" : led.value ? "on" : "off";
    if (blinking) {
      b.period_ms = static_cast<int>(std::lround(period * 1000));
      b.on_ms = static_cast<int>(std::lround(mean_last(ons) * 1000));
    }
    return b;
  }

  Json LedJson(const LedTrack& led, int line) const {
    Json j;
    j.Set("line", line).Set("value", led.value).Set("changes", static_cast<int>(led.changes.size()));
    Blink b = Measure(led);
    j.Set("state", b.state);
    if (b.state == "blink") j.Set("period_ms", b.period_ms).Set("on_ms", b.on_ms);
    if (b.last >= 0) j.SetFixed("changed", b.last, 3);
    return j;
  }

  Json LedsJson() const {
    Json j;
    for (const LedInfo& info : BoardLeds()) {
      auto it = leds_.find(info.line);
      if (it != leds_.end()) j.Set(info.name, LedJson(it->second, info.line));
    }
    j.Set("security", SecurityJson());
    return j;
  }

  // A write of mode or speed: a new setting, or part of the one just begun.
  void NewSetting(double now, bool speed_write) {
    bool after_mode = last_from_mode_;
    if (!settings_.empty()) {
      DimSetting& last = settings_.back();
      if (last.mode == mode_ && last.speed == speed_) return;  // the same value again
      last_from_mode_ = false;
      bool pair = now - last.since < kDimMergeS || (speed_write && after_mode && now - last.since < kDimPairS);
      if (pair && settings_.size() > 1) {
        last.mode = mode_;
        last.speed = speed_;
        if (settings_[settings_.size() - 2].mode == mode_ && settings_[settings_.size() - 2].speed == speed_)
          settings_.pop_back();
        return;
      }
    }
    settings_.push_back({mode_, speed_, now});
    last_from_mode_ = !speed_write;
    while (settings_.size() > kDimHistory) settings_.pop_front();
  }

  Json SecurityJson() const {
    Json j;
    j.Set("mode", mode_).Set("speed", speed_);
    auto at = [&j](const char* key, double t) {
      if (t >= 0) {
        j.SetFixed(key, t, 3);
      } else {
        j.SetNull(key);
      }
    };
    at("mode_written", mode_at_);
    at("speed_written", speed_at_);
    double now = board_.Now();
    if (!settings_.empty()) j.SetFixed("for_s", now - settings_.back().since, 2);
    if (settings_.size() > 1) {
      const DimSetting& prev = settings_[settings_.size() - 2];
      Json p;
      p.Set("mode", prev.mode).Set("speed", prev.speed).SetFixed("for_s", settings_.back().since - prev.since, 2);
      j.Set("previous", std::move(p));
    } else {
      j.SetNull("previous");
    }
    return j;
  }

  std::map<int, LedTrack> leds_;
  std::string mode_ = "0", speed_ = "0";
  double mode_at_ = -1, speed_at_ = -1;  // when each was last written (-1: not yet)
  bool last_from_mode_ = false;           // the last setting began with a mode write, no speed since
  std::deque<DimSetting> settings_;      // oldest first, the last is the current one
};

std::vector<DeviceFile> DimmingFiles() {
  std::string dim = kLedDimmingDir;
  return {{dim + "/mode", "0\n", true}, {dim + "/speed", "0\n", true}};
}

const RegisterDevice kLeds({"leds", 30, &DimmingFiles, {"leds"}, &MakeDevice<Leds>, {}});

}  // namespace

}  // namespace sim
