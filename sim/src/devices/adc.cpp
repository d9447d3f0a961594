// The ADC channels gp1data..gp3data. Channel 1 reads the supply through the
// inverse of the driver's conversion (its drop depends on whether the rear
// camera is connected); "0" with the supply cut. A set value stands until
// the supply changes; a glitch stands for its time, whatever else changes.
//   adc1 N | adc2 N | adc3 N | adcN missing
//   adcN glitch N MS   one raw value for MS, then what the channel read before
#include <cmath>

#include "device.h"

namespace sim {

namespace {

class Adc : public Device {
 public:
  using Device::Device;

  void Start() override { Update(); }
  void OnSupply() override {
    override_[1] = missing_[1] = false;
    Update();
  }
  void OnFact(const std::string& name) override {
    if (name == kFactRearConnected) Update();
  }

  Reply Command(const Words& w) override {
    int ch = w[0][3] - '0';
    int raw = 0;
    int ms = 0;
    if (w.size() == 2 && w[1] == "missing") return Missing(ch);
    if (w.size() == 2 && ToInt(w[1], 0, 65535, &raw)) return Set(ch, raw);
    if (w.size() == 4 && w[1] == "glitch" && ToInt(w[2], 0, 65535, &raw) && ToInt(w[3], 1, 600000, &ms))
      return Glitch(ch, raw, ms);
    return Reply::Fail("usage: " + w[0] + " N | " + w[0] + " missing | " + w[0] + " glitch N MS");
  }

  void Status(Json* status) const override {
    Json adc;
    for (int ch = 1; ch <= 3; ++ch) {
      std::string key = "gp" + std::to_string(ch) + "data";
      if (missing_[ch]) {
        adc.SetNull(key.c_str());
      } else {
        adc.Set(key.c_str(), text_[ch]);
      }
    }
    status->Set("adc", std::move(adc));
  }

 private:
  Reply Set(int ch, int raw) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("adc" + std::to_string(ch) + " " + std::to_string(raw));
    raw_[ch] = raw;
    override_[ch] = true;
    missing_[ch] = false;
    EndGlitch(ch);
    Update();
    return Reply();
  }

  Reply Missing(int ch) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("adc" + std::to_string(ch) + " missing");
    missing_[ch] = true;
    EndGlitch(ch);
    Update();
    return Reply();
  }

  Reply Glitch(int ch, int raw, int ms) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("adc" + std::to_string(ch) + " glitch " + std::to_string(raw) + " " + std::to_string(ms));
    glitching_[ch] = true;
    glitchRaw_[ch] = raw;
    int gen = ++glitchGeneration_[ch];
    Update();
    board_.Schedule(board_.Now() + ms / 1000.0, [this, ch, gen] {
      if (glitchGeneration_[ch] != gen) return;
      glitching_[ch] = false;
      Update();
    });
    return Reply();
  }

  // A later command of the channel ends its glitch.
  void EndGlitch(int ch) {
    glitching_[ch] = false;
    ++glitchGeneration_[ch];
  }

  void Update() {
    for (int ch = 1; ch <= 3; ++ch) {
      std::string text;
      if (glitching_[ch]) {
        text = std::to_string(glitchRaw_[ch]);
      } else if (missing_[ch]) {
        if (!text_[ch].empty()) board_.RemoveSim(AdcFile(ch));
        text_[ch].clear();
        continue;
      } else if (ch != 1 || override_[ch]) {
        text = std::to_string(raw_[ch]);
      } else if (!board_.supply_present) {
        text = "0";
      } else {
        text = std::to_string(AdcForSupply(static_cast<int>(std::lround(board_.supply_v * 1000)),
                                           board_.Fact(kFactRearConnected) != 0));
      }
      if (text != text_[ch]) {
        board_.WriteSim(AdcFile(ch), text + "\n");
        text_[ch] = text;
      }
    }
  }

  // Channels 1..3.
  int raw_[4] = {0, 0, 0, 0};
  bool override_[4] = {false, false, false, false};
  bool missing_[4] = {false, false, false, false};
  bool glitching_[4] = {false, false, false, false};
  int glitchRaw_[4] = {0, 0, 0, 0};
  int glitchGeneration_[4] = {0, 0, 0, 0};
  std::string text_[4];
};

std::vector<DeviceFile> AdcFiles() {
  return {{AdcFile(1), std::to_string(AdcForSupply(12600, false)) + "\n", false},
          {AdcFile(2), "0\n", false},
          {AdcFile(3), "0\n", false}};
}

const RegisterDevice kAdc({"adc", 40, &AdcFiles, {"adc1", "adc2", "adc3"}, &MakeDevice<Adc>, {}});

}  // namespace

}  // namespace sim
