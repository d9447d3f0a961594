// The external watchdog: armed by the first write to interval; fires when
// no "1" reaches refresh for that many seconds while enable is not "0";
// force N fires it N ms later. Firing resets a board that is on.
//   watchdog   its state as JSON, also the "watchdog" member of the status
#include <algorithm>

#include "device.h"
#include "sim_log.h"

namespace sim {

namespace {

// Runs a countdown steered by writes to the files in the watchdog folder. OnWrite hands the four
// known files to Write, which checks the number and moves the deadline or the forced time. While
// the board is on, Tick compares both with the clock and calls Fire, which disarms, reports and
// resets the board. StateJson gives the command and the status the same picture.
class Watchdog : public Device {
 public:
  using Device::Device;

  void Start() override { board_.AddWatch(kWatchdogDir); }

  bool OnWrite(const std::string& path, const std::string& text) override {
    std::string dir = kWatchdogDir;
    // The slash is part of the comparison, so a sibling whose name only begins like the folder's
    // is not taken. Other files inside the folder are claimed but have no effect.
    if (path.compare(0, dir.size() + 1, dir + "/") != 0) return false;
    std::string file = path.substr(dir.size() + 1);
    if (file == "interval" || file == "refresh" || file == "enable" || file == "force") Write(file, text);
    return true;
  }

  void Tick(double now) override {
    if (!board_.power_on) return;
    // A forced firing needs neither armed_ nor enabled_, and comes first when both are due.
    if (force_at_ >= 0 && now >= force_at_) {
      Fire("force");
    } else if (armed_ && enabled_ && now >= deadline_) {
      Fire("timeout");
    }
  }

  void ResetOutputs() override {
    Device::ResetOutputs();
    // deadline_ can stay stale because it is read only while armed_ is true. The three counters
    // run on across resets.
    armed_ = false;
    interval_ = 0;
    enabled_ = true;
    force_at_ = -1;
  }

  Reply Command(const Words& w) override {
    if (w.size() != 1) return Reply::Fail(w[0] + " takes no arguments");
    SIM_COMMAND_LOCK(board_);
    return Reply::Data("watchdog", StateJson().Text());
  }

  void Status(Json* status) const override { status->Set("watchdog", StateJson()); }

 private:
  void Write(const std::string& file, const std::string& text) {
    std::string v = Trim(text);
    long n = 0;
    bool number = ParseNumber(v, &n);
    double now = board_.Now();
    Json f;
    f.Set("file", file);
    ++writes_;
    // Zero passes for refresh and force but not for interval. A bad value still counts in writes_
    // and leaves the countdown as it was.
    bool good = number && n >= 0;
    if (file == "interval") good = good && n >= 1;
    if (file == "enable") good = good && (n == 0 || n == 1);
    if (!good) {
      f.Set("bad", text);
      board_.Emit("watchdog", std::move(f));
      kSimLog.Print(-1, "watchdog/%s: bad value \"%s\" written\n", file.c_str(), text.c_str());
      return;
    }
    f.Set("value", v);
    if (file == "interval") {
      interval_ = static_cast<int>(n);
      armed_ = true;
      deadline_ = now + interval_;
    } else if (file == "refresh") {
      if (n == 1) {
        ++refreshes_;
        // With interval 10 written at 100 s the deadline is 110; a "1" at 104 s moves it to 114.
        // Before arming, a refresh is only counted.
        if (armed_) deadline_ = now + interval_;
      }
    } else if (file == "enable") {
      enabled_ = n != 0;
      // Enabling grants a full interval again; a deadline that passed while disabled would
      // otherwise fire at the next Tick.
      if (enabled_ && armed_) deadline_ = now + interval_;
    } else {
      // Milliseconds to seconds: "1500" written at 20 s gives 21.5.
      force_at_ = now + n / 1000.0;
    }
    board_.Emit("watchdog", std::move(f));
  }

  void Fire(const char* why) {
    ++fired_;
    // Both triggers are cleared before the reset, so one expiry fires once; the timeout needs a
    // new interval write.
    armed_ = false;
    force_at_ = -1;
    Json f;
    f.Set("what", "fire").Set("why", why);
    board_.Emit("watchdog", std::move(f));
    board_.ResetBoard(std::string("watchdog ") + why);
  }

  Json StateJson() const {
    Json j;
    double now = board_.Now();
    j.Set("armed", armed_).Set("enabled", enabled_).Set("interval", interval_);
    j.Set("writes", writes_).Set("refreshes", refreshes_).Set("fired", fired_);
    if (armed_ && enabled_) {
      j.SetFixed("left", std::max(0.0, deadline_ - now), 3);
    } else {
      j.SetNull("left");
    }
    if (force_at_ >= 0) {
      j.SetFixed("force_in", std::max(0.0, force_at_ - now), 3);
    } else {
      j.SetNull("force_in");
    }
    return j;
  }

  bool armed_ = false;
  int interval_ = 0;
  bool enabled_ = true;
  double deadline_ = 0;
  // Negative means that no forced firing is pending.
  double force_at_ = -1;
  int writes_ = 0;
  int refreshes_ = 0;
  int fired_ = 0;
};

std::vector<DeviceFile> WatchdogFiles() {
  std::string w = kWatchdogDir;
  return {{w + "/interval", "0\n", true},
          {w + "/refresh", "0\n", true},
          {w + "/enable", "1\n", true},
          {w + "/force", "0\n", true}};
}

const RegisterDevice kWatchdog({"watchdog", 60, &WatchdogFiles, {"watchdog"}, &MakeDevice<Watchdog>, {}});

}  // namespace

}  // namespace sim
