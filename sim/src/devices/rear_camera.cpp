// The rear camera behind n3/status and n3/sensor_power_en: "0" unpowered or
// unplugged, "0" for its boot delay after power-on, then "40" (1920) or "9"
// (2560). Without the power file, line 239 powers it.
//   rear plug 1920|2560 | rear unplug | rear code HEX | rear boot MS
//   rear nostatus | rear nopowerfile
#include <cstdlib>

#include "device.h"

namespace sim {

namespace {

// Turns power, plug state and boot delay into one status text, which Update alone computes. File
// writes, line changes, commands and ticks store their input and then call Update, which writes
// the status file and emits an event only when the text has changed. The "connected" fact follows
// from the same text. The nostatus and nopowerfile switches are one-way: nothing in the class
// clears them.
class RearCamera : public Device {
 public:
  using Device::Device;

  void Start() override { board_.AddWatch("/sys/devices/platform/n3"); }

  // Returns true for the two files handled here even when the text is refused, and false for other
  // paths.
  bool OnWrite(const std::string& path, const std::string& text) override {
    if (path == kRearPowerFile) {
      std::string v = Trim(text);
      if (TakeAttrWrite(board_, path, text, v == "0" || v == "1", &power_text_)) Update();
      return true;
    }
    if (path != kRearStatusFile) return false;
    Json f;
    f.Set("path", path).Set("value", Trim(text)).Set("refused", "read-only file");
    board_.Emit("attr", std::move(f));
    // Puts the current status back over whatever was written, so readers see the simulated value
    // again.
    board_.WriteSim(kRearStatusFile, status_ + "\n");
    return true;
  }

  void OnLine(int number, int value) override {
    (void)value;
    // Matters only after "rear nopowerfile"; with the power file present, Powered ignores the line
    // and Update finds nothing new.
    if (number == kLineRearPower) Update();
  }
  void Tick(double now) override {
    (void)now;
    // The boot delay ends by time alone, with no write or line change, so without this call the
    // status would stay "0".
    Update();
  }

  void ResetOutputs() override {
    // A power file taken away by "rear nopowerfile" must not come back at a reset.
    if (!nopower_) board_.WriteSim(kRearPowerFile, "0\n");
    power_text_ = "0";
    Update();
  }

  Reply Command(const Words& w) override {
    size_t n = w.size();
    int v = 0;
    if (n == 3 && w[1] == "plug" && ToInt(w[2], 0, 100000, &v)) return Plug(v);
    if (n == 2 && w[1] == "unplug") return Unplug();
    if (n == 3 && w[1] == "code") return Code(w[2]);
    if (n == 3 && w[1] == "boot" && ToInt(w[2], 0, 600000, &v)) return BootDelay(v);
    if (n == 2 && w[1] == "nostatus") return NoStatus();
    if (n == 2 && w[1] == "nopowerfile") return NoPowerFile();
    return Reply::Fail("usage: rear plug 1920|2560 | rear unplug | rear code HEX | rear boot MS | rear nostatus | "
                       "rear nopowerfile");
  }

  void Status(Json* status) const override {
    Json rear;
    rear.Set("plugged", plugged_).Set("width", width_).Set("powered", powered_);
    rear.Set("connected", Connected()).Set("code", code_).Set("boot_ms", boot_ms_);
    if (nostatus_) {
      rear.SetNull("status");
    } else {
      rear.Set("status", status_);
    }
    rear.Set("power_file", !nopower_);
    status->Set("rear", std::move(rear));
  }

 private:
  Reply Plug(int width) {
    if (width != 1920 && width != 2560) return Reply::Fail("rear plug: 1920 or 2560");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("rear plug " + std::to_string(width));
    plugged_ = true;
    width_ = width;
    // Plugging drops a code set by "rear code", so the width decides the text again.
    code_.clear();
    Update();
    return Reply();
  }

  Reply Unplug() {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("rear unplug");
    plugged_ = false;
    Update();
    return Reply();
  }

  Reply Code(const std::string& hex) {
    // Eight hexadecimal digits are at most 32 bits, which strtoul in Connected can hold.
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return Reply::Fail("rear code: a hexadecimal code of at most 8 digits");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("rear code " + hex);
    code_ = hex;
    Update();
    return Reply();
  }

  Reply BootDelay(int ms) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("rear boot " + std::to_string(ms));
    boot_ms_ = ms;
    Update();
    return Reply();
  }

  Reply NoStatus() {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("rear nostatus");
    nostatus_ = true;
    board_.RemoveSim(kRearStatusFile);
    // Update returns early once nostatus_ is set, so the fact has to be set here; Connected is
    // false by then.
    board_.SetFact(kFactRearConnected, Connected());
    return Reply();
  }

  Reply NoPowerFile() {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("rear nopowerfile");
    nopower_ = true;
    board_.RemoveSim(kRearPowerFile);
    Update();
    return Reply();
  }

  bool Powered() const { return nopower_ ? board_.LineValue(kLineRearPower) == 1 : power_text_ == "1"; }

  bool Connected() const {
    if (nostatus_) return false;
    // Only the low byte of the hexadecimal text counts: "40" is 64 and "9" is 9, both connected,
    // and "140" also gives 64. "0" is not connected.
    unsigned long code = strtoul(status_.c_str(), nullptr, 16) & 0xFF;
    return code == 7 || code == 64 || code == 9;
  }

  void Update() {
    double now = board_.Now();
    bool p = Powered() && board_.power_on;
    // The time is taken only on the change from off to on, so repeated updates do not restart the
    // boot delay.
    if (p && !powered_) power_at_ = now;
    powered_ = p;
    std::string text = "0";
    // With power at 10.0 s and boot_ms_ 1000 the text stays "0" until 11.0 s. The delay counts
    // from power-on, not from plugging, so a camera plugged in later shows at once.
    if (p && plugged_ && now - power_at_ >= boot_ms_ / 1000.0)
      text = !code_.empty() ? code_ : width_ == 2560 ? "9" : "40";
    // Keeps a removed status file from being written again, and repeated ticks from emitting the
    // same event.
    if (nostatus_ || text == status_) return;
    status_ = text;
    // The supply reading first: once the status shows the camera, it is in.
    board_.SetFact(kFactRearConnected, Connected());
    board_.WriteSim(kRearStatusFile, text + "\n");
    Json f;
    f.Set("path", kRearStatusFile).Set("value", text).Set("by", "sim");
    board_.Emit("attr", std::move(f));
  }

  bool plugged_ = false;
  int width_ = 1920;
  std::string code_;  // hexadecimal text that replaces the camera's own, or ""
  int boot_ms_ = 1000;
  bool nostatus_ = false;
  bool nopower_ = false;
  bool powered_ = false;
  double power_at_ = 0;
  std::string status_ = "0";
  std::string power_text_ = "0";
};

// Both files start as "0", like status_ and power_text_; Update writes only changes, so the first
// contents must agree with them.
std::vector<DeviceFile> RearFiles() { return {{kRearStatusFile, "0\n", false}, {kRearPowerFile, "0\n", true}}; }

const RegisterDevice kRearCamera({"rear camera", 70, &RearFiles, {"rear"}, &MakeDevice<RearCamera>, {}});

}  // namespace

}  // namespace sim
