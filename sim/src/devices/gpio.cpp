// The GPIO lines as a device of their own: removing a line, declaring or
// setting an input, and the "lines" member of the status. The lines
// themselves are the engine's (lines.cpp), shared by the devices on them.
//   gpio absent N | gpio N 0|1
#include "device.h"

namespace sim {

namespace {

class Gpio : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    size_t n = w.size();
    int number = 0, value = 0;
    if (n == 3 && w[1] == "absent" && ToInt(w[2], 0, 100000, &number)) return Absent(number);
    if (n == 3 && ToInt(w[1], 0, 100000, &number) && ToInt(w[2], 0, 1, &value)) return Input(number, value);
    return Reply::Fail("usage: gpio absent N | gpio N 0|1");
  }

  void Status(Json* status) const override {
    Json lines;
    for (const auto& kv : board_.lines) {
      const LineState& st = kv.second;
      if (!st.declared) continue;
      Json l;
      l.Set("name", st.name).Set("dir", st.direction).Set("value", st.value).Set("exported", st.exported);
      lines.Set(std::to_string(st.number).c_str(), std::move(l));
    }
    status->Set("lines", std::move(lines));
  }

 private:
  Reply Absent(int number) {
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("gpio absent " + std::to_string(number));
    LineState& st = board_.lines[number];
    st.number = number;
    if (st.exported) board_.RemoveLineFolder(number);
    st.exported = st.declared = false;
    return Reply();
  }

  Reply Input(int number, int value) {
    SIM_COMMAND_LOCK(board_);
    auto it = board_.lines.find(number);
    if (it != board_.lines.end() && it->second.declared && it->second.role == LineDir::kOut)
      return Reply::Fail("gpio: line " + std::to_string(number) + " is an output of the board");
    board_.LogCommand("gpio " + std::to_string(number) + " " + std::to_string(value));
    LineState& st = board_.lines[number];
    if (!st.declared) {
      st.number = number;
      if (st.name.empty()) st.name = "declared";
      st.role = LineDir::kIn;
      st.direction = "in";
      st.declared = true;
    }
    board_.SetLineValue(number, value, "sim");
    board_.CheckPower();
    return Reply();
  }
};

const RegisterDevice kGpio({"gpio", 20, nullptr, {"gpio"}, &MakeDevice<Gpio>, {}});

}  // namespace

}  // namespace sim
