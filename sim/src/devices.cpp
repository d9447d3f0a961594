// The device models: GPIO lines, ADC, temperature, watchdog, rear camera,
// GPS supply rail, LEDs; what a board write means and what the inputs show.
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/host_file.h"
#include "board_impl.h"
#include "common/decimal.h"
#include "sim_log.h"

namespace sim {

namespace {

// Turns what the board programs write into simulated state and events, and writes back what the
// inputs show. OnBoardWrite reads the changed file and hands its text to the handler for exports,
// lines, the watchdog or the plain value files, which keep the state and emit the event. Tick
// drives what depends on the clock: timed actions, the temperature ramp, the camera's boot delay
// and the watchdog. The Update functions compare with the value last shown, so an unchanged one
// causes no write. StatusJson reports the same state. No function here locks mu itself.
std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

bool ParseNumber(const std::string& text, long* out) { return bb::ParseDecimal(text, out); }

// Needs a slash in the path: without one rfind gives npos and the whole text comes back.
std::string Dir(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

// ---------------------------------------------------------------- files

bool Board::Impl::WriteSim(const std::string& board_path, const std::string& text) {
  std::string host = HostOf(board_path);
  if (HostMakeFolders(Dir(host), 0755) <= 0 || HostReplaceFileAs(host, text, true, 0644, "sim") <= 0) {
    kSimLog.Print(-1, "WriteSim: %s: %s\n", host.c_str(), strerror(errno));
    return false;
  }
  return true;
}

void Board::Impl::RemoveSim(const std::string& board_path) {
  // A file that is already gone is no error, so callers need not check for it first.
  if (unlink(HostOf(board_path).c_str()) != 0 && errno != ENOENT)
    kSimLog.Print(-1, "RemoveSim: %s: %s\n", HostOf(board_path).c_str(), strerror(errno));
}

// The text is emptied first, so a file that cannot be opened gives false and an empty text.
// Reading stops once at least 4096 bytes have come, which bounds what a board program can make the
// simulator hold.
bool Board::Impl::ReadBoardFile(const std::string& board_path, std::string* text) const {
  text->clear();
  int fd = open(HostOf(board_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  while (text->size() < sizeof(buf) && (n = read(fd, buf, sizeof(buf))) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// ---------------------------------------------------------------- lines

void Board::Impl::InitLines() {
  // A line counts as exported when its folder already exists in the root. Such a folder gets its
  // first direction and value before the watch is added, so these writes come before the watching
  // starts.
  for (const LineInfo& info : BoardLines()) {
    LineState st;
    st.number = info.number;
    st.name = info.name;
    st.role = info.dir;
    st.declared = true;
    st.direction = info.dir == LineDir::kIn ? "in" : "out";
    st.value = info.idle;
    struct stat sb;
    // An interrupted read is tried again; n is negative here and must not reach append.
    st.exported = stat(HostOf(GpioDir(info.number)).c_str(), &sb) == 0;
    lines[info.number] = st;
    if (st.exported) {
      WriteSim(GpioDir(info.number) + "/direction", st.direction + "\n");
      WriteSim(GpioDir(info.number) + "/value", std::to_string(st.value) + "\n");
      AddWatch(GpioDir(info.number));
    }
  }
  for (const LedInfo& led : BoardLeds()) leds[led.line].value = lines[led.line].value;
  // Runs after the table is filled, since it compares with the line's current value; the null name
  // keeps this first setting out of the event log.
  UpdateAcc(nullptr);
}

// An unknown or undeclared line gives -1, so a caller that tests for 1 treats it as not high.
int Board::Impl::LineValue(int number) const {
  auto it = lines.find(number);
  if (it == lines.end() || !it->second.declared) return -1;
  return it->second.value;
}

// The one place where a known line's level changes after InitLines. With write the value file of
// an exported line is rewritten even when the level is the same, while the LED record and the
// event need a real change. A null by means no event, for callers that have logged the write
// themselves or want silence.
void Board::Impl::SetLineValue(int number, int value, const char* by, bool write) {
  auto it = lines.find(number);
  if (it == lines.end()) return;
  LineState& st = it->second;
  bool changed = st.value != value;
  st.value = value;
  if (st.exported && write) WriteSim(GpioDir(number) + "/value", std::to_string(value) + "\n");
  auto led = leds.find(number);
  if (led != leds.end() && changed) {
    led->second.value = value;
    // Changes of level are all that is recorded, so neighbouring entries differ in value; LedJson
    // relies on this to take the entry after a rise as its end. The 16 latest are kept.
    led->second.changes.emplace_back(Now(), value);
    while (led->second.changes.size() > 16) led->second.changes.pop_front();
  }
  if (by && changed) {
    Json f;
    f.Set("line", number).Set("name", st.name).Set("file", "value").Set("value", value).Set("by", by);
    Emit("gpio", std::move(f));
  }
}

void Board::Impl::OnBoardWrite(const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name;
  std::string text;
  if (!ReadBoardFile(path, &text)) return;
  std::string gpio_prefix = std::string(kGpioBase) + "/gpio";
  if (dir == kGpioBase) {
    if (name == "export" || name == "unexport") OnExport(text, name == "unexport");
  } else if (dir.compare(0, gpio_prefix.size(), gpio_prefix) == 0) {
    // The text after the prefix is the line number: the folder gpio45 gives 45. A folder such as
    // gpiochip0 leaves "chip0", which is no number, and the write is ignored.
    long n;
    if ((name == "value" || name == "direction") && ParseNumber(dir.substr(gpio_prefix.size()), &n))
      OnLineWrite(static_cast<int>(n), name, text);
  } else if (dir == kWatchdogDir) {
    if (name == "interval" || name == "refresh" || name == "enable" || name == "force") OnWatchdogWrite(name, text);
  } else {
    OnAttrWrite(path, text);
  }
}

// Each call ends in one event, which carries either the bad text or the line with a result. The
// range check comes before the cast to int, and an undeclared line is answered without being added
// to the table.
void Board::Impl::OnExport(const std::string& text, bool unexport) {
  const char* file = unexport ? "unexport" : "export";
  long n;
  Json f;
  f.Set("file", file);
  if (!ParseNumber(Trim(text), &n) || n < 0 || n > 100000) {
    f.Set("bad", text);
    Emit("gpio", std::move(f));
    return;
  }
  int number = static_cast<int>(n);
  f.Set("line", number);
  auto it = lines.find(number);
  bool known = it != lines.end() && it->second.declared;
  if (!known) {
    f.Set("result", "no such line");
  } else if (!unexport && it->second.exported) {
    f.Set("result", "busy");
  } else if (unexport && !it->second.exported) {
    f.Set("result", "not exported");
  } else if (!unexport) {
    // Laid out under a hidden name and renamed, so the folder appears whole.
    LineState& st = it->second;
    std::string tmp = std::string(kGpioBase) + "/.gpio" + std::to_string(number) + ".sim";
    HostMakeFolders(HostOf(tmp), 0755);
    HostWriteWhole(HostOf(tmp + "/direction"), st.direction + "\n", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    HostWriteWhole(HostOf(tmp + "/value"), std::to_string(st.value) + "\n", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Watched before the rename, so no write to the new folder is missed.
    AddWatch(tmp, GpioDir(number));
    // The line counts as exported once the rename has worked. On failure the error text is taken
    // before RemoveWatch, which could change errno, and the watch added for the new folder is
    // dropped again.
    if (rename(HostOf(tmp).c_str(), HostOf(GpioDir(number)).c_str()) == 0) {
      st.exported = true;
      f.Set("result", "exported");
    } else {
      f.Set("result", strerror(errno));
      RemoveWatch(GpioDir(number));
    }
  } else {
    // The watch goes first, so the removals below happen outside it. Both files must be gone
    // before rmdir, which takes an empty folder.
    RemoveWatch(GpioDir(number));
    RemoveSim(GpioDir(number) + "/direction");
    RemoveSim(GpioDir(number) + "/value");
    rmdir(HostOf(GpioDir(number)).c_str());
    it->second.exported = false;
    f.Set("result", "unexported");
  }
  Emit("gpio", std::move(f));
}

// Handles a board write to the value or direction of an exported line. A refused write leaves the
// state alone, puts the kept text back in the file and returns early, so the checks at the end run
// after accepted writes.
void Board::Impl::OnLineWrite(int number, const std::string& file, const std::string& text) {
  auto it = lines.find(number);
  if (it == lines.end() || !it->second.exported) return;
  LineState& st = it->second;
  std::string v = Trim(text);
  Json f;
  f.Set("line", number).Set("name", st.name).Set("file", file);
  if (file == "value") {
    if (v != "0" && v != "1") {
      f.Set("bad", text);
      Emit("gpio", std::move(f));
      kSimLog.Print(-1, "gpio%d/value: bad value \"%s\" written, kept %d\n", number, text.c_str(), st.value);
      WriteSim(GpioDir(number) + "/value", std::to_string(st.value) + "\n");
      return;
    }
    // The text is exactly "0" or "1" here, so one digit is enough.
    int value = v[0] - '0';
    f.Set("value", value);
    if (st.direction == "in") {
      f.Set("refused", "input line");
      Emit("gpio", std::move(f));
      WriteSim(GpioDir(number) + "/value", std::to_string(st.value) + "\n");
      return;
    }
    // The write is logged here, and SetLineValue below gets a null name, so one write gives one
    // event.
    Emit("gpio", std::move(f));
    // The file stays as the board wrote it: a rewrite could undo its next write.
    SetLineValue(number, value, nullptr, false);
  } else {
    if (v != "in" && v != "out" && v != "high" && v != "low") {
      f.Set("bad", text);
      Emit("gpio", std::move(f));
      kSimLog.Print(-1, "gpio%d/direction: bad direction \"%s\" written\n", number, text.c_str());
      WriteSim(GpioDir(number) + "/direction", st.direction + "\n");
      return;
    }
    f.Set("value", v);
    Emit("gpio", std::move(f));
    // "high" and "low" are stored as "out", so the kept direction is "in" or "out". A plain "out"
    // leaves the level as it was.
    st.direction = v == "in" ? "in" : "out";
    // "high" and "low" set the level too; the board writes the value next.
    if (v == "high" || v == "low") SetLineValue(number, v == "high" ? 1 : 0, nullptr, false);
  }
  // Without a rear power file this line is what powers the camera (see RearPowered), so its status
  // is worked out at once and need not wait for the next tick.
  if (number == kLineRearPower) UpdateRear();
  CheckPower();
}

// ---------------------------------------------------------------- watchdog

void Board::Impl::OnWatchdogWrite(const std::string& file, const std::string& text) {
  // A valid interval arms the watchdog and starts the count, and a refresh of 1 restarts it:
  // interval 30 written at 100 s sets the deadline to 130, and a refresh at 120 moves it to 150.
  // The deadline is checked in Tick, so nothing fires from here.
  std::string v = Trim(text);
  long n = 0;
  bool number = ParseNumber(v, &n);
  double now = Now();
  Json f;
  f.Set("file", file);
  // Counted before the check, so bad writes are included.
  ++wd_writes;
  bool good = number && n >= 0;
  if (file == "interval") good = good && n >= 1;
  if (file == "enable") good = good && (n == 0 || n == 1);
  if (!good) {
    f.Set("bad", text);
    Emit("watchdog", std::move(f));
    kSimLog.Print(-1, "watchdog/%s: bad value \"%s\" written\n", file.c_str(), text.c_str());
    return;
  }
  f.Set("value", v);
  if (file == "interval") {
    wd_interval = static_cast<int>(n);
    wd_armed = true;
    wd_deadline = now + wd_interval;
  } else if (file == "refresh") {
    // Another number, such as 0, is accepted and logged but does not move the deadline.
    if (n == 1) {
      ++wd_refreshes;
      wd_last_refresh = now;
      if (wd_armed) wd_deadline = now + wd_interval;
    }
  } else if (file == "enable") {
    wd_enabled = n != 0;
    // Enabling again gives a full interval, so a deadline that passed while disabled does not fire
    // at once.
    if (wd_enabled && wd_armed) wd_deadline = now + wd_interval;
  } else {
    // The number is in milliseconds: 1500 sets the forced reset 1.5 s from now. Neither wd_armed
    // nor wd_enabled holds it back.
    wd_force_at = now + n / 1000.0;
  }
  Emit("watchdog", std::move(f));
}

void Board::Impl::FireWatchdog(const char* why) {
  ++wd_fired;
  // Both triggers are cleared before the reset, so neither is still due at the next tick. The
  // event also goes out first and so stands ahead of what the reset logs.
  wd_armed = false;
  wd_force_at = -1;
  Json f;
  f.Set("what", "fire").Set("why", why);
  Emit("watchdog", std::move(f));
  ResetBoard(std::string("watchdog ") + why);
}

// ---------------------------------------------------------------- other files

void Board::Impl::OnAttrWrite(const std::string& path, const std::string& text) {
  std::string v = Trim(text);
  long n;
  Json f;
  f.Set("path", path);
  std::string dim = kLedDimmingDir;
  // Each branch picks the kept text that belongs to the path and judges the new one; the shared
  // end then either stores it or writes the kept text back. A path that matches no branch is
  // ignored without an event.
  std::string* target = nullptr;
  bool good = false;
  if (path == kGpsPowerFile) {
    target = &gps_mode;
    good = v == "0" || v == "1";
  } else if (path == kRearPowerFile) {
    target = &rear_power_text;
    good = v == "0" || v == "1";
  } else if (path == dim + "/mode") {
    target = &dim_mode;
    good = ParseNumber(v, &n) && n >= 0;
  } else if (path == dim + "/speed") {
    target = &dim_speed;
    good = ParseNumber(v, &n) && n >= 0;
  } else if (path == kRearStatusFile) {
    // The simulator owns this file, so a board write is logged as refused and the current status
    // is put back.
    f.Set("value", v).Set("refused", "read-only file");
    Emit("attr", std::move(f));
    WriteSim(kRearStatusFile, rear_status + "\n");
    return;
  } else {
    return;
  }
  if (!good) {
    f.Set("bad", text);
    Emit("attr", std::move(f));
    kSimLog.Print(-1, "%s: bad value \"%s\" written, kept \"%s\"\n", path.c_str(), text.c_str(), target->c_str());
    WriteSim(path, *target + "\n");
    return;
  }
  *target = v;
  f.Set("value", v);
  Emit("attr", std::move(f));
  // Runs after the new text is stored, because RearPowered reads it.
  if (path == kRearPowerFile) UpdateRear();
}

void Board::Impl::UpdateAcc(const char* by) {
  // The level is inverted: 0 with the ignition switch on and the supply present, 1 otherwise.
  // Cutting the supply therefore looks to the board like switching the ignition off.
  int v = ign_switch && supply_present ? 0 : 1;
  if (LineValue(kLineAcc) != v) SetLineValue(kLineAcc, v, by);
}

void Board::Impl::UpdateSupplyAdc() {
  // The arrays are indexed by channel number, so entry 0 is not used here. adc_text holds what the
  // file shows, and empty stands for no file; clearing it makes sure the file is written again
  // when the channel returns.
  for (int ch = 1; ch <= 3; ++ch) {
    std::string text;
    if (adc_missing[ch]) {
      if (!adc_text[ch].empty()) RemoveSim(AdcFile(ch));
      adc_text[ch].clear();
      continue;
    }
    // Channel 1 follows the supply unless it is overridden; channels 2 and 3 show their raw number
    // in either case.
    if (ch != 1 || adc_override[ch]) {
      text = std::to_string(adc_raw[ch]);
    } else if (!supply_present) {
      text = "0";
    } else {
      // Volts become whole millivolts, rounded so that a product just below the whole number does
      // not lose one: 12.6 V gives 12600. The connected camera is passed in too, so UpdateRear
      // must call this when that changes.
      text = std::to_string(AdcForSupply(static_cast<int>(std::lround(supply_v * 1000)), RearConnected()));
    }
    if (text != adc_text[ch]) {
      WriteSim(AdcFile(ch), text + "\n");
      adc_text[ch] = text;
    }
  }
}

bool Board::Impl::RearPowered() const {
  // The power file decides when the board has one; without it the level of the line does.
  return rear_nopower ? LineValue(kLineRearPower) == 1 : rear_power_text == "1";
}

bool Board::Impl::RearConnected() const {
  if (rear_nostatus) return false;
  // The status is hexadecimal and its low byte counts: "40" is 64 and means connected, "9" is 9
  // and does too, "0" does not.
  unsigned long code = strtoul(rear_status.c_str(), nullptr, 16) & 0xFF;
  return code == 7 || code == 64 || code == 9;
}

// Works out the camera's status from power, plug and boot time. It is called on every tick because
// the boot delay runs out without any write to announce it.
void Board::Impl::UpdateRear() {
  double now = Now();
  bool p = RearPowered() && power_on;
  // The start time is taken when power comes on and not while it stays on. With a boot time of
  // 1500 ms, power at 10.0 s shows "0" until 11.5 s; a break in power that is seen here starts the
  // wait again.
  if (p && !rear_powered) rear_power_at = now;
  rear_powered = p;
  std::string text = "0";
  if (p && rear_plugged && now - rear_power_at >= rear_boot_ms / 1000.0)
    text = !rear_code.empty() ? rear_code : rear_width == 2560 ? "9" : "40";
  if (rear_nostatus || text == rear_status) return;
  // Taken before rear_status changes, as RearConnected reads that text. UpdateSupplyAdc reads it
  // as well, so the new status must be stored before the supply reading is renewed.
  bool was = RearConnected();
  rear_status = text;
  // The supply reading first: once the status shows the camera, it is in.
  if (was != RearConnected()) UpdateSupplyAdc();
  WriteSim(kRearStatusFile, text + "\n");
  Json f;
  f.Set("path", kRearStatusFile).Set("value", text).Set("by", "sim");
  Emit("attr", std::move(f));
}

void Board::Impl::UpdateTemp() {
  if (!ramp_on) return;
  double now = Now();
  // The share of the ramp that has passed, held at 1 so the end value is not overshot; a length of
  // 0 jumps straight to the end and avoids the division.
  double k = ramp_s <= 0 ? 1 : std::min(1.0, (now - ramp_t0) / ramp_s);
  double c = ramp_from + (ramp_to - ramp_from) * k;
  // The ramp is switched off after the end value is computed, so that value still gets written
  // below. With the file missing the ramp runs out all the same.
  if (k >= 1) ramp_on = false;
  // Thousandths of a degree: a ramp from 20 to 60 over 10 s gives 30 after 2.5 s, written as
  // "30000".
  std::string text = std::to_string(std::lround(c * 1000));
  if (temp_missing || text == temp_text) return;
  temp_text = text;
  WriteSim(kThermalZone0, text + "\n");
}

void Board::Impl::Schedule(double at, std::function<void()> fn) { timed.push_back({at, std::move(fn)}); }

void Board::Impl::Tick() {
  double now = Now();
  // Due actions are moved out of the list before the first one runs, because an action may call
  // Schedule and change the list under the loop. What it adds waits for a later tick, even if its
  // time has come.
  std::vector<Timed> due;
  for (auto it = timed.begin(); it != timed.end();) {
    if (it->at <= now) {
      due.push_back(std::move(*it));
      it = timed.erase(it);
    } else {
      ++it;
    }
  }
  // Late actions run in the order of their times; those with equal times have no set order.
  std::sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  for (Timed& t : due) t.fn();
  UpdateTemp();
  UpdateRear();
  if (power_on) {
    // One reset per tick at most: a forced one goes before a timeout, and FireWatchdog clears
    // both. While the board is off neither is looked at.
    if (wd_force_at >= 0 && now >= wd_force_at) {
      FireWatchdog("force");
    } else if (wd_armed && wd_enabled && now >= wd_deadline) {
      FireWatchdog("timeout");
    }
  }
  CheckPower();
}

void Board::Impl::ResetOutputs() {
  for (auto& kv : lines) {
    LineState& st = kv.second;
    // Chosen by the declared role and not by the present direction, so an output that the board
    // has turned into an input is set to 0 too.
    if (st.role != LineDir::kOut || !st.declared) continue;
    SetLineValue(st.number, 0, nullptr);
  }
  for (const DeviceFile& f : BoardDeviceFiles()) {
    if (!f.output) continue;
    // WriteSim would create the file, so a power file that this board is set to lack has to be
    // skipped.
    if (f.path == kGpsPowerFile && gps_nopower) continue;
    if (f.path == kRearPowerFile && rear_nopower) continue;
    WriteSim(f.path, f.text);
  }
  // The kept texts are reset along with the files; otherwise a later bad write would bring back a
  // value from before the reset.
  gps_mode = rear_power_text = dim_mode = dim_speed = "0";
  wd_armed = false;
  wd_interval = 0;
  wd_enabled = true;
  wd_force_at = -1;
  // Last, because it reads the rear power line and text that were reset above.
  UpdateRear();
}

// ---------------------------------------------------------------- reports

Json Board::Impl::LedJson(const LedTrack& led, int line) const {
  // Finds out from the recorded changes whether the LED blinks. On at 0.0, off at 0.2, on at 1.0
  // and off at 1.2 gives rises 1.0 s apart and two on-times of 0.2 s, so period_ms is 1000 and
  // on_ms 200.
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
    // The mean of the last four at most, so a new blink rate soon replaces the old one; an empty
    // list gives 0 and no division.
    size_t n = std::min<size_t>(v.size(), 4);
    double sum = 0;
    for (size_t i = v.size() - n; i < v.size(); ++i) sum += v[i];
    return n ? sum / n : 0.0;
  };
  double last = led.changes.empty() ? -1 : led.changes.back().first;
  double period = mean_last(periods);
  // Blinking needs two rises and a recent change. With a period of 1 s the LED still counts as
  // blinking up to 2.2 s after its last change, then as steadily on or off.
  bool blinking = !periods.empty() && Now() - last <= 2 * period + 0.2;
  j.Set("state", blinking ? "blink" : led.value ? "on" : "off");
  if (blinking) {
    j.Set("period_ms", static_cast<int>(std::lround(period * 1000)));
    j.Set("on_ms", static_cast<int>(std::lround(mean_last(ons) * 1000)));
  }
  if (last >= 0) j.SetFixed("changed", last, 3);
  return j;
}

Json Board::Impl::LedsJson() const {
  Json j;
  for (const LedInfo& info : BoardLeds()) {
    auto it = leds.find(info.line);
    if (it != leds.end()) j.Set(info.name, LedJson(it->second, info.line));
  }
  Json dim;
  dim.Set("mode", dim_mode).Set("speed", dim_speed);
  j.Set("dimming", std::move(dim));
  return j;
}

Json Board::Impl::WatchdogJson() const {
  Json j;
  double now = Now();
  j.Set("armed", wd_armed).Set("enabled", wd_enabled).Set("interval", wd_interval);
  j.Set("writes", wd_writes).Set("refreshes", wd_refreshes).Set("fired", wd_fired);
  if (wd_armed && wd_enabled) {
    // Held at 0, since the deadline may have passed while the next tick is still to come. The time
    // left is null unless the watchdog is both armed and enabled.
    j.SetFixed("left", std::max(0.0, wd_deadline - now), 3);
  } else {
    j.SetNull("left");
  }
  if (wd_force_at >= 0) {
    j.SetFixed("force_in", std::max(0.0, wd_force_at - now), 3);
  } else {
    j.SetNull("force_in");
  }
  return j;
}

Json Board::Impl::StatusJson() const {
  double now = Now();
  Json power;
  power.Set("on", power_on).Set("boots", boots);
  if (power_on) {
    power.SetFixed("since", boot_at, 3);
    // Counts down from the boot until the hold line has been seen: with 10 s of grace and a boot
    // at 5 s, 7 s are left at 8 s. Once hold was seen it is 0.
    power.SetFixed("grace_left", hold_seen ? 0.0 : std::max(0.0, opt.config.bootgrace_s - (now - boot_at)), 3);
  } else {
    power.Set("off_why", off_why);
  }
  power.Set("hold", LineValue(kLineHold) == 1).Set("hold_seen", hold_seen);
  power.Set("ignition", ign_switch && supply_present).Set("ignition_switch", ign_switch);
  power.Set("supply_present", supply_present).SetFixed("supply", supply_v, 2);
  if (!supply_present && cut_at >= 0)
    power.SetFixed("supercap_left", std::max(0.0, opt.config.supercap_s - (now - cut_at)), 3);
  if (boot_pending_at >= 0) power.SetFixed("boot_in", std::max(0.0, boot_pending_at - now), 3);
  power.Set("program", opt.program).Set("program_group", static_cast<int>(program_group));

  Json lines_j;
  for (const auto& kv : lines) {
    const LineState& st = kv.second;
    if (!st.declared) continue;
    Json l;
    l.Set("name", st.name).Set("dir", st.direction).Set("value", st.value).Set("exported", st.exported);
    lines_j.Set(std::to_string(st.number).c_str(), std::move(l));
  }
  Json adc;
  for (int ch = 1; ch <= 3; ++ch) {
    std::string key = "gp" + std::to_string(ch) + "data";
    if (adc_missing[ch]) {
      adc.SetNull(key.c_str());
    } else {
      // The text as the file shows it, not the raw setting, so channel 1 reports the value derived
      // from the supply.
      adc.Set(key.c_str(), adc_text[ch]);
    }
  }
  Json temp;
  if (temp_missing) {
    temp.SetNull("file");
  } else {
    temp.Set("file", temp_text);
  }
  temp.Set("ramp", ramp_on);
  Json rear;
  rear.Set("plugged", rear_plugged).Set("width", rear_width).Set("powered", rear_powered);
  rear.Set("connected", RearConnected()).Set("code", rear_code).Set("boot_ms", rear_boot_ms);
  if (rear_nostatus) {
    rear.SetNull("status");
  } else {
    rear.Set("status", rear_status);
  }
  rear.Set("power_file", !rear_nopower);
  Json gps;
  int g = LineValue(kLineGpsPower);
  // Needs the board on, the line high and a mode other than "0"; without a mode file the line
  // alone decides.
  gps.Set("powered", power_on && g == 1 && (gps_nopower || gps_mode != "0")).Set("line", g);
  if (gps_nopower) {
    gps.SetNull("mode");
  } else {
    gps.Set("mode", gps_mode);
  }
  Json wifi;
  wifi.Set("powered", LineValue(kLineWifiPower) == 1);
  // CPU time of the processes this one has reaped: in the simulator
  // program, the board's processes that have ended.
  Json cpu;
  rusage ru{};
  // If the call fails the cpu object stays empty and the rest of the answer is still given.
  if (getrusage(RUSAGE_CHILDREN, &ru) == 0) {
    cpu.SetFixed("ended_user", ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6, 3);
    cpu.SetFixed("ended_sys", ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6, 3);
  }

  Json j;
  j.Set("power", std::move(power));
  j.Set("lines", std::move(lines_j));
  j.Set("leds", LedsJson());
  j.Set("adc", std::move(adc));
  j.Set("temp", std::move(temp));
  j.Set("watchdog", WatchdogJson());
  j.Set("rear", std::move(rear));
  j.Set("gps", std::move(gps));
  j.Set("wifi", std::move(wifi));
  j.Set("cpu", std::move(cpu));
  return j;
}

}  // namespace sim
