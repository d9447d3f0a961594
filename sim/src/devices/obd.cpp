// The OBD adapter on the serial line "/dev/ttyAMA1": a pseudo-terminal whose
// slave the simulator holds open (raw) and links into the root; the
// simulator plays the master end. Each command line (ending in CR LF) is
// answered "HEAD=VALUE\r\n": OK, the version "1234,5", the battery in mV
// from the board's supply. After the start command "OBD+SBR+BRT<..." one
// measurement line "OBD+SBR+MES=..." a second, from a script or the built-in
// drive, until the stop command.
//   obd                         commands received, lines sent, the state
//   obd script FILE             CSV rows of the eleven values (broadcast order), repeated
//   obd drive                   the built-in drive again
//   obd silent [HEAD]           never answers (that command)
//   obd fail HEAD               answers that command with "FAIL"
//   obd normal                  answers every command again
//   obd line TEXT [nocr]        one raw line TEXT "\r\n" (with nocr "\n" alone)
// Events "obd": command, line, port.
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "board/host_file.h"
#include "device.h"
#include "serial_pty.h"

namespace sim {

namespace {

constexpr char kPort[] = "/dev/ttyAMA1";
constexpr char kNote[] = "/sim/serial/ttyAMA1";  // board/board_serial.h
constexpr size_t kFields = 11;
constexpr size_t kCommandMax = 1024;

// The built-in drive: speed, RPM, distance, pedal, steering (the battery is
// the board's supply; no brake, lamps off, gear D).
struct DriveRow {
  int kmh, rpm, km, acp, swa;
};
const DriveRow kDrive[] = {{60, 2100, 12345, 20, -5}, {62, 2150, 12345, 22, -3}, {58, 2050, 12346, 15, 0}};

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The head of a command: the text before "<" or "?".
std::string HeadOf(const std::string& command) { return command.substr(0, command.find_first_of("<?")); }

class Obd : public Device {
 public:
  using Device::Device;
  void Start() override { error_ = line_.Open(board_, kPort, kNote); }

  void Tick(double now) override {
    if (line_.master() < 0) return;
    char buf[512];
    ssize_t n;
    while ((n = read(line_.master(), buf, sizeof(buf))) > 0) {
      ReadSettings();
      rx_.append(buf, static_cast<size_t>(n));
    }
    size_t at;
    while ((at = rx_.find('\n')) != std::string::npos) {
      std::string line = rx_.substr(0, at);
      rx_.erase(0, at + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) CommandLine(line, now);
    }
    // A line that never ends is dropped, not kept.
    if (rx_.size() > kCommandMax) rx_.clear();
    if (broadcasting_ && now >= next_line_) {
      next_line_ = now + 1.0;
      SendLine("OBD+SBR+MES=" + NextRow(), "measure");
    }
  }

  Reply Command(const Words& w) override {
    size_t n = w.size();
    if (n == 1) {
      SIM_COMMAND_LOCK(board_);
      return Reply::Data("obd", StateJson().Text());
    }
    const std::string& c = w[1];
    if (c == "script" && n == 3) {
      std::string text;
      if (HostReadWhole(w[2], &text) != 1) return Reply::Fail("obd script: cannot read " + w[2]);
      std::vector<std::string> rows;
      std::istringstream in(text);
      std::string row;
      while (std::getline(in, row)) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (row.empty() || row[0] == '#') continue;
        if (Split(row, ',').size() != kFields) return Reply::Fail("obd script: not eleven values: " + row);
        rows.push_back(row);
      }
      if (rows.empty()) return Reply::Fail("obd script: no row in " + w[2]);
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("obd script " + w[2]);
      script_ = std::move(rows);
      row_ = 0;
      return Reply();
    }
    if ((c == "drive" || c == "normal") && n == 2) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("obd " + c);
      if (c == "drive") {
        script_.clear();
        row_ = 0;
      } else {
        silentAll_ = false;
        silent_.clear();
        fail_.clear();
      }
      return Reply();
    }
    if ((c == "silent" && (n == 2 || n == 3)) || (c == "fail" && n == 3)) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("obd " + c + (n == 3 ? " " + w[2] : ""));
      if (c == "fail") {
        fail_.insert(w[2]);
      } else if (n == 3) {
        silent_.insert(w[2]);
      } else {
        silentAll_ = true;
      }
      return Reply();
    }
    if (c == "line" && (n == 3 || (n == 4 && w[3] == "nocr"))) {
      if (w[2].size() > 2000) return Reply::Fail("obd line: at most 2000 bytes");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("obd line " + w[2] + (n == 4 ? " nocr" : ""));
      SendRaw(w[2] + (n == 4 ? "\n" : "\r\n"), "raw");
      return Reply();
    }
    return Reply::Fail("usage: obd [script FILE | drive | silent [HEAD] | fail HEAD | normal | line TEXT [nocr]]");
  }

  void Status(Json* status) const override { status->Set("obd", StateJson()); }

 private:
  void ReadSettings() {
    std::string text = line_.Settings(board_);
    if (text.empty() || text == settings_) return;
    settings_ = text;
    Json f;
    f.Set("what", "port").Set("settings", text);
    board_.Emit("obd", std::move(f));
  }

  void CommandLine(const std::string& command, double now) {
    ++commands_;
    std::string head = HeadOf(command);
    ++heads_[head];
    Json f;
    f.Set("what", "command").Set("text", command);
    board_.Emit("obd", std::move(f));
    if (silentAll_ || silent_.count(head)) return;
    std::string value;
    if (fail_.count(head)) {
      value = "FAIL";
    } else if (command == "OBD+SBR+BRP<0") {
      broadcasting_ = false;
      value = "OK";
    } else if (command == "OBD+INF+VER?") {
      value = "1234,5";
    } else if (command == "OBD+SRR+BAT?") {
      value = std::to_string(SupplyMv());
    } else if (head == "OBD+INF+PWR" || head == "OBD+SBR+BMC") {
      (head == "OBD+INF+PWR" ? power_ : list_) = command.substr(head.size() + 1);
      value = "OK";
    } else if (head == "OBD+SBR+BRT") {
      broadcasting_ = true;
      next_line_ = now + 1.0;
      value = "OK";
    } else {
      value = "ERROR";
    }
    SendLine(head + "=" + value, "answer");
  }

  int SupplyMv() const { return board_.supply_present ? static_cast<int>(board_.supply_v * 1000 + 0.5) : 0; }

  std::string NextRow() {
    if (!script_.empty()) {
      const std::string& r = script_[row_ % script_.size()];
      ++row_;
      return r;
    }
    const DriveRow& d = kDrive[row_++ % (sizeof(kDrive) / sizeof(kDrive[0]))];
    return std::to_string(d.kmh) + "," + std::to_string(d.rpm) + "," + std::to_string(SupplyMv()) + "," +
           std::to_string(d.km) + "," + std::to_string(d.acp) + ",OFF,OFF,OFF," + std::to_string(d.swa) + ",D,OFF";
  }

  void SendLine(const std::string& text, const char* kind) { SendRaw(text + "\r\n", kind); }

  void SendRaw(const std::string& bytes, const char* kind) {
    ssize_t n = line_.master() >= 0 ? write(line_.master(), bytes.data(), bytes.size()) : -1;
    bool sent = n == static_cast<ssize_t>(bytes.size());
    // Nobody reads the line and its buffer is full.
    if (!sent) {
      ++dropped_;
      return;
    }
    ++lines_;
    Json f;
    f.Set("what", "line").Set("kind", kind).Set("text", bytes.substr(0, bytes.find_last_not_of("\r\n") + 1));
    board_.Emit("obd", std::move(f));
  }

  Json StateJson() const {
    Json j;
    if (!error_.empty()) j.Set("error", error_);
    j.Set("port", settings_);
    j.Set("commands", commands_).Set("lines", lines_).Set("dropped", dropped_);
    j.Set("broadcasting", broadcasting_).Set("source", script_.empty() ? "drive" : "script");
    j.Set("power", power_).Set("list", list_);
    Json heads;
    for (const auto& kv : heads_) heads.Set(kv.first.c_str(), kv.second);
    j.Set("heads", std::move(heads));
    std::string silent = silentAll_ ? "all" : "";
    for (const std::string& h : silent_) silent += (silent.empty() ? "" : ",") + h;
    std::string fail;
    for (const std::string& h : fail_) fail += (fail.empty() ? "" : ",") + h;
    j.Set("silent", silent).Set("fail", fail);
    return j;
  }

  SerialPty line_;
  std::string error_, settings_;
  std::string rx_;
  long commands_ = 0, lines_ = 0, dropped_ = 0;
  std::map<std::string, long> heads_;
  bool broadcasting_ = false;
  double next_line_ = 0;
  std::vector<std::string> script_;
  size_t row_ = 0;
  bool silentAll_ = false;
  std::set<std::string> silent_, fail_;
  std::string power_, list_;
};

const RegisterDevice kObd({"obd", 97, nullptr, {"obd"}, &MakeDevice<Obd>, {}});

}  // namespace

}  // namespace sim
