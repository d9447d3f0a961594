// The control commands: one Board method each, and the parser of the text
// form that the socket, Execute and scenarios use.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "board/board_net.h"
#include "board_impl.h"
#include "sim/standin.h"

namespace sim {

namespace {

bool ToInt(const std::string& text, long lo, long hi, int* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ToDouble(const std::string& text, double lo, double hi, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = strtod(text.c_str(), &end);
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string Num(double v) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%g", v);
  return buf;
}

bool ValidEnvName(const std::string& name) {
  if (name.empty() || name == "BB_ROOT" || isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!(isupper(static_cast<unsigned char>(c)) || isdigit(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

constexpr double kMaxWait = 3600;

}  // namespace

bool SplitCommand(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  std::string cur;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) {
        cur += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      quoted = in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (in_word) words->push_back(cur);
      cur.clear();
      in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  if (quoted) return false;
  if (in_word) words->push_back(cur);
  return true;
}

// ---------------------------------------------------------------- commands

// Every command needs a running simulator (a board that failed to start or
// has stopped must not write into its root).
#define BOARD_LOCK                                                       \
  std::lock_guard<std::mutex> lock(impl_->mu);                           \
  if (!impl_->started || impl_->stopping.load()) return Reply::Fail("the simulator is not running")

namespace {

void Cmd(Board::Impl* impl, const std::string& text) {
  Json f;
  f.Set("cmd", text);
  impl->Emit("cmd", std::move(f));
}

}  // namespace

Reply Board::Status() {
  BOARD_LOCK;
  return Reply::Data("status", impl_->StatusJson().Text());
}

// {"tcp":{"80":"127.0.0.1:41234"}}: the board ports that listen, and where
// on the host's loopback (the files the board layer publishes).
Reply Board::Net() {
  BOARD_LOCK;
  Json tcp;
  std::string dir = impl_->HostOf(kBoardNetTcpDir);
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      std::string address;
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(dir + "/" + name);
      if (std::getline(in, address) && !address.empty()) tcp.Set(name.c_str(), address);
    }
    closedir(d);
  }
  Json net;
  net.Set("tcp", std::move(tcp));
  return Reply::Data("status", net.Text());
}

Reply Board::Leds() {
  BOARD_LOCK;
  return Reply::Data("leds", impl_->LedsJson().Text());
}

Reply Board::Watchdog() {
  BOARD_LOCK;
  return Reply::Data("watchdog", impl_->WatchdogJson().Text());
}

Reply Board::AccOn() {
  BOARD_LOCK;
  Cmd(impl_.get(), "acc on");
  impl_->ign_switch = true;
  ++impl_->acc_generation;
  impl_->UpdateAcc("sim");
  if (!impl_->power_on && impl_->opt.config.autoboot && impl_->supply_present) impl_->Boot("ignition on");
  impl_->CheckPower();
  return Reply();
}

Reply Board::AccOff() {
  BOARD_LOCK;
  Cmd(impl_.get(), "acc off");
  impl_->ign_switch = false;
  ++impl_->acc_generation;
  impl_->UpdateAcc("sim");
  impl_->CheckPower();
  return Reply();
}

Reply Board::AccPulse(int ms) {
  if (ms < 1 || ms > 600000) return Reply::Fail("acc pulse: MS must be 1 to 600000");
  BOARD_LOCK;
  Impl* d = impl_.get();
  Cmd(d, "acc pulse " + std::to_string(ms));
  auto flip = [d](const char* why) {
    d->ign_switch = !d->ign_switch;
    d->UpdateAcc("sim");
    if (d->ign_switch && !d->power_on && d->opt.config.autoboot && d->supply_present) d->Boot(why);
    d->CheckPower();
  };
  flip("ignition pulse");
  int gen = ++d->acc_generation;
  d->Schedule(d->Now() + ms / 1000.0, [d, gen, flip] {
    if (d->acc_generation == gen) flip("ignition pulse end");
  });
  return Reply();
}

Reply Board::Supply(double volts) {
  if (!(volts > 0 && volts <= 40)) return Reply::Fail("supply: V must be above 0 and at most 40");
  BOARD_LOCK;
  Cmd(impl_.get(), "supply " + Num(volts));
  impl_->supply_v = volts;
  impl_->supply_present = true;
  impl_->cut_at = -1;
  impl_->adc_override[1] = impl_->adc_missing[1] = false;
  impl_->UpdateSupplyAdc();
  impl_->UpdateAcc("sim");
  if (!impl_->power_on && impl_->opt.config.autoboot) impl_->Boot("supply");
  impl_->CheckPower();
  return Reply();
}

Reply Board::SupplyCut() {
  BOARD_LOCK;
  Cmd(impl_.get(), "supply cut");
  if (impl_->supply_present) impl_->cut_at = impl_->Now();
  impl_->supply_present = false;
  impl_->adc_override[1] = impl_->adc_missing[1] = false;
  impl_->UpdateSupplyAdc();
  impl_->UpdateAcc("sim");
  impl_->CheckPower();
  return Reply();
}

Reply Board::Adc(int channel, int raw) {
  if (channel < 1 || channel > 3) return Reply::Fail("adc: channel 1 to 3");
  if (raw < 0 || raw > 65535) return Reply::Fail("adc: N must be 0 to 65535");
  BOARD_LOCK;
  Cmd(impl_.get(), "adc" + std::to_string(channel) + " " + std::to_string(raw));
  impl_->adc_raw[channel] = raw;
  impl_->adc_override[channel] = true;
  impl_->adc_missing[channel] = false;
  impl_->UpdateSupplyAdc();
  return Reply();
}

Reply Board::AdcMissing(int channel) {
  if (channel < 1 || channel > 3) return Reply::Fail("adc: channel 1 to 3");
  BOARD_LOCK;
  Cmd(impl_.get(), "adc" + std::to_string(channel) + " missing");
  impl_->adc_missing[channel] = true;
  impl_->UpdateSupplyAdc();
  return Reply();
}

Reply Board::Temp(double celsius) {
  if (!(celsius >= -60 && celsius <= 200)) return Reply::Fail("temp: C must be -60 to 200");
  BOARD_LOCK;
  Cmd(impl_.get(), "temp " + Num(celsius));
  impl_->ramp_on = impl_->temp_missing = false;
  impl_->temp_text = std::to_string(std::lround(celsius * 1000));
  impl_->WriteSim(kThermalZone0, impl_->temp_text + "\n");
  return Reply();
}

Reply Board::TempRamp(double from, double to, double seconds) {
  if (!(from >= -60 && from <= 200 && to >= -60 && to <= 200))
    return Reply::Fail("temp ramp: A and B must be -60 to 200");
  if (!(seconds > 0 && seconds <= 86400)) return Reply::Fail("temp ramp: S must be above 0 and at most 86400");
  BOARD_LOCK;
  Cmd(impl_.get(), "temp ramp " + Num(from) + " " + Num(to) + " " + Num(seconds));
  Impl* d = impl_.get();
  d->temp_missing = false;
  d->ramp_on = true;
  d->ramp_t0 = d->Now();
  d->ramp_from = from;
  d->ramp_to = to;
  d->ramp_s = seconds;
  d->temp_text = std::to_string(std::lround(from * 1000));
  d->WriteSim(kThermalZone0, d->temp_text + "\n");
  return Reply();
}

Reply Board::TempRaw(const std::string& text) {
  if (text.size() > 64 || text.find_first_of("\n\r") != std::string::npos)
    return Reply::Fail("temp raw: one line of at most 64 characters");
  BOARD_LOCK;
  Cmd(impl_.get(), "temp raw " + text);
  impl_->ramp_on = impl_->temp_missing = false;
  impl_->temp_text = text;
  impl_->WriteSim(kThermalZone0, text + "\n");
  return Reply();
}

Reply Board::TempMissing() {
  BOARD_LOCK;
  Cmd(impl_.get(), "temp missing");
  impl_->ramp_on = false;
  impl_->temp_missing = true;
  impl_->RemoveSim(kThermalZone0);
  return Reply();
}

Reply Board::Key(const std::string& name, const std::string& how, int hold_ms) {
  const KeyInfo* key = FindBoardKey(name);
  if (!key) return Reply::Fail("key: NAME is event, voice or wifi");
  int ms = 0;
  if (how == "short") {
    ms = 500;
  } else if (how == "long") {
    ms = 2000;
  } else if (how == "hold") {
    if (hold_ms < 1 || hold_ms > 600000) return Reply::Fail("key hold: MS must be 1 to 600000");
    ms = hold_ms;
  } else if (how != "down" && how != "up") {
    return Reply::Fail("key: short, long, hold MS, down or up");
  }
  BOARD_LOCK;
  Impl* d = impl_.get();
  if (d->LineValue(key->line) < 0) return Reply::Fail("key: line " + std::to_string(key->line) + " is absent");
  Cmd(d, "key " + name + " " + how + (how == "hold" ? " " + std::to_string(ms) : ""));
  int gen = ++d->key_generation[name];
  int line = key->line;
  d->SetLineValue(line, how == "up" ? 1 : 0, "sim");
  if (ms > 0) {
    d->Schedule(d->Now() + ms / 1000.0, [d, gen, line, name] {
      if (d->key_generation[name] == gen && d->LineValue(line) >= 0) d->SetLineValue(line, 1, "sim");
    });
  }
  return Reply();
}

Reply Board::GpioAbsent(int number) {
  if (number < 0 || number > 100000) return Reply::Fail("gpio absent: N must be 0 to 100000");
  BOARD_LOCK;
  Impl* d = impl_.get();
  Cmd(d, "gpio absent " + std::to_string(number));
  LineState& st = d->lines[number];
  st.number = number;
  if (st.exported) {
    d->RemoveWatch(GpioDir(number));
    d->RemoveSim(GpioDir(number) + "/direction");
    d->RemoveSim(GpioDir(number) + "/value");
    rmdir(d->HostOf(GpioDir(number)).c_str());
  }
  st.exported = st.declared = false;
  return Reply();
}

Reply Board::GpioInput(int number, int value) {
  if (number < 0 || number > 100000) return Reply::Fail("gpio: N must be 0 to 100000");
  if (value != 0 && value != 1) return Reply::Fail("gpio: the value is 0 or 1");
  BOARD_LOCK;
  Impl* d = impl_.get();
  auto it = d->lines.find(number);
  if (it != d->lines.end() && it->second.declared && it->second.role == LineDir::kOut)
    return Reply::Fail("gpio: line " + std::to_string(number) + " is an output of the board");
  Cmd(d, "gpio " + std::to_string(number) + " " + std::to_string(value));
  LineState& st = d->lines[number];
  if (!st.declared) {
    st.number = number;
    if (st.name.empty()) st.name = "declared";
    st.role = LineDir::kIn;
    st.direction = "in";
    st.declared = true;
  }
  d->SetLineValue(number, value, "sim");
  d->CheckPower();
  return Reply();
}

Reply Board::RearPlug(int width) {
  if (width != 1920 && width != 2560) return Reply::Fail("rear plug: 1920 or 2560");
  BOARD_LOCK;
  Cmd(impl_.get(), "rear plug " + std::to_string(width));
  impl_->rear_plugged = true;
  impl_->rear_width = width;
  impl_->rear_code.clear();
  impl_->UpdateRear();
  return Reply();
}

Reply Board::RearUnplug() {
  BOARD_LOCK;
  Cmd(impl_.get(), "rear unplug");
  impl_->rear_plugged = false;
  impl_->UpdateRear();
  return Reply();
}

Reply Board::RearCode(const std::string& hex) {
  if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return Reply::Fail("rear code: a hexadecimal code of at most 8 digits");
  BOARD_LOCK;
  Cmd(impl_.get(), "rear code " + hex);
  impl_->rear_code = hex;
  impl_->UpdateRear();
  return Reply();
}

Reply Board::RearBoot(int ms) {
  if (ms < 0 || ms > 600000) return Reply::Fail("rear boot: MS must be 0 to 600000");
  BOARD_LOCK;
  Cmd(impl_.get(), "rear boot " + std::to_string(ms));
  impl_->rear_boot_ms = ms;
  impl_->UpdateRear();
  return Reply();
}

Reply Board::RearNoStatus() {
  BOARD_LOCK;
  Cmd(impl_.get(), "rear nostatus");
  bool was = impl_->RearConnected();
  impl_->rear_nostatus = true;
  impl_->RemoveSim(kRearStatusFile);
  if (was) impl_->UpdateSupplyAdc();
  return Reply();
}

Reply Board::RearNoPowerFile() {
  BOARD_LOCK;
  Cmd(impl_.get(), "rear nopowerfile");
  impl_->rear_nopower = true;
  impl_->RemoveSim(kRearPowerFile);
  impl_->UpdateRear();
  return Reply();
}

Reply Board::CameraScene(int channel, const std::string& scene) {
  if (channel < 0 || channel > 3) return Reply::Fail("camera: channel 0 to 3");
  if (scene != "static" && scene != "motion" && scene != "dark" && scene != "moving")
    return Reply::Fail("camera: scene static, motion, dark or moving");
  BOARD_LOCK;
  Cmd(impl_.get(), "camera " + std::to_string(channel) + " " + scene);
  std::string file = "/sim/camera" + std::to_string(channel) + ".scene";
  if (scene == "moving")
    impl_->RemoveSim(file);
  else
    impl_->WriteSim(file, scene + "\n");
  return Reply();
}

Reply Board::CardWriteFault(int card, const std::string& fault) {
  if (card != 1 && card != 2) return Reply::Fail("card: 1 or 2");
  int ms = 0;
  bool slow = fault.compare(0, 5, "slow ") == 0 && ToInt(fault.substr(5), 1, 2000, &ms);
  if (fault != "EIO" && fault != "ENOSPC" && fault != "off" && !slow)
    return Reply::Fail("card writefault: EIO, ENOSPC, slow MS (1 to 2000) or off");
  BOARD_LOCK;
  Cmd(impl_.get(), "card " + std::to_string(card) + " writefault " + fault);
  std::string file = "/sim/card" + std::to_string(card) + ".writefault";
  if (fault == "off")
    impl_->RemoveSim(file);
  else
    impl_->WriteSim(file, (slow ? "slow " + std::to_string(ms) : fault) + "\n");
  return Reply();
}

Reply Board::AdasScript(const std::string& kind, const std::string& steps) {
  if (kind != "lane" && kind != "stopngo") return Reply::Fail("adas: lane or stopngo");
  std::string text;
  if (steps != "off") {
    size_t at = 0;
    while (at <= steps.size()) {
      size_t end = steps.find(',', at);
      std::string step = steps.substr(at, end == std::string::npos ? std::string::npos : end - at);
      size_t colon = step.find(':');
      int ms = 0, result = 0;
      if (colon == std::string::npos || !ToInt(step.substr(0, colon), 0, 86400000, &ms) ||
          !ToInt(step.substr(colon + 1), -1000, 1000, &result))
        return Reply::Fail("adas: steps MS:RESULT separated by commas, or off");
      text += std::to_string(ms) + " " + std::to_string(result) + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  BOARD_LOCK;
  Cmd(impl_.get(), "adas " + kind + " " + steps);
  std::string file = kind == "lane" ? "/sim/adas.lane" : "/sim/adas.stopngo";
  if (steps == "off")
    impl_->RemoveSim(file);
  else
    impl_->WriteSim(file, text);
  return Reply();
}

Reply Board::GpsNoPowerFile() {
  BOARD_LOCK;
  Cmd(impl_.get(), "gps nopowerfile");
  impl_->gps_nopower = true;
  impl_->RemoveSim(kGpsPowerFile);
  return Reply();
}

Reply Board::Reset(const std::string& why) {
  BOARD_LOCK;
  if (!impl_->power_on) return Reply::Fail("reset: the board is off");
  Cmd(impl_.get(), why.empty() ? "reset" : "reset " + why);
  impl_->ResetBoard(why.empty() ? "command" : why);
  return Reply();
}

Reply Board::Env(const std::string& name, const std::string& value) {
  if (!ValidEnvName(name)) return Reply::Fail("env: NAME of capitals, digits and _ (not BB_ROOT)");
  if (value.find('\0') != std::string::npos) return Reply::Fail("env: bad value");
  BOARD_LOCK;
  Cmd(impl_.get(), "env " + name + " " + value);
  for (auto& kv : impl_->extra_env) {
    if (kv.first == name) {
      kv.second = value;
      return Reply();
    }
  }
  impl_->extra_env.emplace_back(name, value);
  return Reply();
}

Reply Board::Wait(const std::string& kind, const std::string& pattern, double seconds, size_t* from) {
  return impl_->WaitFor(kind, pattern, seconds, from);
}

Reply Board::LastEvents(int count) {
  if (count < 1 || count > 1000) return Reply::Fail("events: N must be 1 to 1000");
  Json list = Json::Array();
  {
    std::lock_guard<std::mutex> lock(impl_->ev_mu);
    size_t n = impl_->events.size();
    size_t first = n > static_cast<size_t>(count) ? n - static_cast<size_t>(count) : 0;
    for (size_t i = first; i < n; ++i) list.Push(Json::Parse(impl_->events[i].json));
  }
  return Reply::Data("events", list.Text());
}

// ---------------------------------------------------------------- waiting

namespace {

bool Contains(const std::string& text, const std::string& pattern) { return text.find(pattern) != std::string::npos; }

}  // namespace

Reply Board::Impl::WaitFor(const std::string& kind, const std::string& pattern, double seconds, size_t* cursor) {
  if (!(seconds >= 0 && seconds <= kMaxWait)) return Reply::Fail("wait: SECONDS must be 0 to 3600");
  double deadline = Now() + seconds;
  auto fail = [&] {
    return Reply::Fail("timed out after " + Num(seconds) + " s waiting for " + kind + " \"" + pattern + "\"");
  };
  if (kind == "event") {
    Event found;
    size_t local = 0;
    if (!WaitEvent([&](const Event& e) { return Contains(e.json, pattern); }, deadline, cursor ? cursor : &local,
                   &found))
      return fail();
    return Reply::Data("event", found.json);
  }
  std::function<bool(std::string*)> check;
  if (kind == "console" || kind == "call") {
    std::string file = HostOf(kind == "console" ? "/sim/console.log" : "/sim/calls.jsonl");
    check = [file, pattern, kind](std::string* match) {
      std::ifstream in(file);
      std::string line;
      while (std::getline(in, line)) {
        std::string text = line;
        if (kind == "call") {
          Json j = Json::Parse(line);
          json_object* argv = j.Get("argv");
          if (argv && json_object_is_type(argv, json_type_array)) {
            text.clear();
            for (size_t i = 0; i < json_object_array_length(argv); ++i) {
              if (i) text += ' ';
              text += json_object_get_string(json_object_array_get_idx(argv, i));
            }
          }
          if (!Contains(text, pattern) && !Contains(line, pattern)) continue;
        } else if (!Contains(text, pattern)) {
          continue;
        }
        *match = text;
        return true;
      }
      return false;
    };
  } else if (kind == "file") {
    size_t eq = pattern.find('=');
    std::string path = pattern.substr(0, eq);
    if (path.empty() || path[0] != '/') return Reply::Fail("wait file: PATH or PATH=TEXT with a board path");
    bool want_text = eq != std::string::npos;
    std::string text = want_text ? pattern.substr(eq + 1) : "";
    check = [this, path, want_text, text](std::string* match) {
      struct stat st;
      if (stat(HostOf(path).c_str(), &st) != 0) return false;
      if (!want_text) return true;
      std::string content;
      if (!ReadBoardFile(path, &content)) return false;
      std::string first = content.substr(0, content.find('\n'));
      *match = first;
      return first == text;
    };
  } else if (kind == "gpio") {
    size_t eq = pattern.find('=');
    int line = -1, value = -1;
    if (eq == std::string::npos || !ToInt(pattern.substr(0, eq), 0, 100000, &line) ||
        !ToInt(pattern.substr(eq + 1), 0, 1, &value))
      return Reply::Fail("wait gpio: N=V");
    check = [this, line, value](std::string* match) {
      std::lock_guard<std::mutex> lock(mu);
      *match = std::to_string(LineValue(line));
      return LineValue(line) == value;
    };
  } else if (kind == "power") {
    if (pattern != "on" && pattern != "off") return Reply::Fail("wait power: on or off");
    bool want = pattern == "on";
    check = [this, want](std::string* match) {
      std::lock_guard<std::mutex> lock(mu);
      *match = power_on ? "on" : "off";
      return power_on == want;
    };
  } else {
    return Reply::Fail("wait: KIND is event, console, call, file, gpio or power");
  }
  std::string match;
  while (true) {
    if (check(&match)) {
      return Reply::Data("match", Json(json_object_new_string(match.c_str())).Text());
    }
    if (Now() >= deadline || stopping.load()) return fail();
    std::unique_lock<std::mutex> lock(ev_mu);
    ev_cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

// ---------------------------------------------------------------- parser

Reply Board::Impl::Run(const std::string& line, size_t* cursor) {
  std::vector<std::string> w;
  if (!SplitCommand(line, &w)) return Reply::Fail("unbalanced quotes");
  if (w.empty()) return Reply::Fail("empty command");
  Board& b = *owner;
  const std::string& c = w[0];
  size_t n = w.size();
  int i1 = 0, i2 = 0;
  double d1 = 0, d2 = 0, d3 = 0;
  if ((c == "status" || c == "leds" || c == "watchdog" || c == "mark" || c == "shutdown") && n != 1)
    return Reply::Fail(c + " takes no arguments");
  if (c == "status") return b.Status();
  if (c == "net") return n == 1 ? b.Net() : Reply::Fail("net takes no arguments");
  if (c == "leds") return b.Leds();
  if (c == "watchdog") return b.Watchdog();
  if (c == "mark") {
    size_t count = b.EventCount();
    if (cursor) *cursor = count;
    return Reply::Data("mark", std::to_string(count));
  }
  if (c == "shutdown") {
    shutdown_req = true;
    shut_cv.notify_all();
    return Reply();
  }
  if (c == "acc") {
    if (n == 2 && w[1] == "on") return b.AccOn();
    if (n == 2 && w[1] == "off") return b.AccOff();
    if (n == 3 && w[1] == "pulse" && ToInt(w[2], 1, 600000, &i1)) return b.AccPulse(i1);
    return Reply::Fail("usage: acc on | acc off | acc pulse MS");
  }
  if (c == "supply") {
    if (n == 2 && w[1] == "cut") return b.SupplyCut();
    if (n == 2 && ToDouble(w[1], 0, 40, &d1) && d1 > 0) return b.Supply(d1);
    return Reply::Fail("usage: supply V (above 0, at most 40) | supply cut");
  }
  if (c == "adc1" || c == "adc2" || c == "adc3") {
    int ch = c[3] - '0';
    if (n == 2 && w[1] == "missing") return b.AdcMissing(ch);
    if (n == 2 && ToInt(w[1], 0, 65535, &i1)) return b.Adc(ch, i1);
    return Reply::Fail("usage: " + c + " N | " + c + " missing");
  }
  if (c == "temp") {
    if (n == 2 && w[1] == "missing") return b.TempMissing();
    if (n == 3 && w[1] == "raw") return b.TempRaw(w[2]);
    if (n == 5 && w[1] == "ramp" && ToDouble(w[2], -60, 200, &d1) && ToDouble(w[3], -60, 200, &d2) &&
        ToDouble(w[4], 0, 86400, &d3) && d3 > 0)
      return b.TempRamp(d1, d2, d3);
    if (n == 2 && ToDouble(w[1], -60, 200, &d1)) return b.Temp(d1);
    return Reply::Fail("usage: temp C | temp ramp A B S | temp raw TEXT | temp missing");
  }
  if (c == "key") {
    if (n == 3 && w[2] != "hold") return b.Key(w[1], w[2]);
    if (n == 4 && w[2] == "hold" && ToInt(w[3], 1, 600000, &i1)) return b.Key(w[1], w[2], i1);
    return Reply::Fail("usage: key event|voice|wifi short|long|down|up | key NAME hold MS");
  }
  if (c == "gpio") {
    if (n == 3 && w[1] == "absent" && ToInt(w[2], 0, 100000, &i1)) return b.GpioAbsent(i1);
    if (n == 3 && ToInt(w[1], 0, 100000, &i1) && ToInt(w[2], 0, 1, &i2)) return b.GpioInput(i1, i2);
    return Reply::Fail("usage: gpio absent N | gpio N 0|1");
  }
  if (c == "rear") {
    if (n == 3 && w[1] == "plug" && ToInt(w[2], 0, 100000, &i1)) return b.RearPlug(i1);
    if (n == 2 && w[1] == "unplug") return b.RearUnplug();
    if (n == 3 && w[1] == "code") return b.RearCode(w[2]);
    if (n == 3 && w[1] == "boot" && ToInt(w[2], 0, 600000, &i1)) return b.RearBoot(i1);
    if (n == 2 && w[1] == "nostatus") return b.RearNoStatus();
    if (n == 2 && w[1] == "nopowerfile") return b.RearNoPowerFile();
    return Reply::Fail("usage: rear plug 1920|2560 | rear unplug | rear code HEX | rear boot MS | rear nostatus | "
                       "rear nopowerfile");
  }
  if (c == "gps") {
    if (n == 2 && w[1] == "nopowerfile") return b.GpsNoPowerFile();
    return Reply::Fail("usage: gps nopowerfile");
  }
  if (c == "camera") {
    if (n == 3 && ToInt(w[1], 0, 3, &i1)) return b.CameraScene(i1, w[2]);
    return Reply::Fail("usage: camera N static|motion|dark|moving");
  }
  if (c == "card" && n >= 2 && w[1] != "1" && w[1] != "2") {
    if (n >= 3 && w[1] == "new") return b.CardNew(w[2], std::vector<std::string>(w.begin() + 3, w.end()));
    if (n == 3 && w[1] == "insert") return b.CardInsert(w[2]);
    if (n == 2 && w[1] == "remove") return b.CardRemove();
    if (n == 3 && w[1] == "info") return b.CardInfo(w[2]);
    if (n == 2 && (w[1] == "hold" || w[1] == "release")) return b.CardHold(w[1] == "hold");
    return Reply::Fail("usage: card new NAME [KEY=VALUE...] | card insert NAME | card remove | card info NAME | "
                       "card hold | card release");
  }
  if (c == "card") {
    if (n == 4 && w[2] == "writefault" && ToInt(w[1], 1, 2, &i1)) return b.CardWriteFault(i1, w[3]);
    if (n == 5 && w[2] == "writefault" && w[3] == "slow" && ToInt(w[1], 1, 2, &i1))
      return b.CardWriteFault(i1, "slow " + w[4]);
    return Reply::Fail("usage: card N writefault EIO|ENOSPC|slow MS|off");
  }
  if (c == "adas") {
    if (n == 3) return b.AdasScript(w[1], w[2]);
    return Reply::Fail("usage: adas lane|stopngo MS:RESULT,...|off");
  }
  if (c == "reset") {
    std::string why;
    for (size_t i = 1; i < n; ++i) why += (i > 1 ? " " : "") + w[i];
    return b.Reset(why);
  }
  if (c == "env") {
    if (n == 3) return b.Env(w[1], w[2]);
    return Reply::Fail("usage: env NAME VALUE");
  }
  if (c == "wait") {
    if (n >= 4 && ToDouble(w[n - 1], 0, kMaxWait, &d1)) {
      std::string pattern;
      for (size_t i = 2; i + 1 < n; ++i) pattern += (i > 2 ? " " : "") + w[i];
      return b.Wait(w[1], pattern, d1, cursor);
    }
    return Reply::Fail("usage: wait KIND PATTERN SECONDS");
  }
  if (c == "events") {
    if (n == 1) return b.LastEvents(50);
    if (n == 2 && ToInt(w[1], 1, 1000, &i1)) return b.LastEvents(i1);
    return Reply::Fail("usage: events [N]");
  }
  return Reply::Fail("unknown command \"" + c + "\"");
}

}  // namespace sim
