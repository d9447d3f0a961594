// The buttons on their GPIO lines (active low: 1 idle, 0 while pressed).
//   key event|voice|wifi short|long|down|up   (short 500 ms, long 2 s)
//   key NAME hold MS
#include "device.h"

namespace sim {

namespace {

class Keys : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    size_t n = w.size();
    int ms = 0;
    if (n == 3 && w[2] != "hold") return Press(w[1], w[2], 0);
    if (n == 4 && w[2] == "hold" && ToInt(w[3], 1, 600000, &ms)) return Press(w[1], w[2], ms);
    return Reply::Fail("usage: key event|voice|wifi short|long|down|up | key NAME hold MS");
  }

 private:
  Reply Press(const std::string& name, const std::string& how, int hold_ms) {
    const KeyInfo* key = FindBoardKey(name);
    if (!key) return Reply::Fail("key: NAME is event, voice or wifi");
    int ms = 0;
    if (how == "short") {
      ms = 500;
    } else if (how == "long") {
      ms = 2000;
    } else if (how == "hold") {
      ms = hold_ms;
    } else if (how != "down" && how != "up") {
      return Reply::Fail("key: short, long, hold MS, down or up");
    }
    SIM_COMMAND_LOCK(board_);
    Board::Impl& b = board_;
    if (b.LineValue(key->line) < 0) return Reply::Fail("key: line " + std::to_string(key->line) + " is absent");
    b.LogCommand("key " + name + " " + how + (how == "hold" ? " " + std::to_string(ms) : ""));
    int gen = ++generation_[name];
    int line = key->line;
    b.SetLineValue(line, how == "up" ? 1 : 0, "sim");
    if (ms > 0) {
      b.Schedule(b.Now() + ms / 1000.0, [this, gen, line, name] {
        if (generation_[name] == gen && board_.LineValue(line) >= 0) board_.SetLineValue(line, 1, "sim");
      });
    }
    return Reply();
  }

  std::map<std::string, int> generation_;  // of each key's presses: a release ends only its own press
};

const RegisterDevice kKeys({"keys", 25, nullptr, {"key"}, &MakeDevice<Keys>, {}});

}  // namespace

}  // namespace sim
