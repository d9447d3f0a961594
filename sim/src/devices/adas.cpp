// Results of the lane and stop-and-go analysis for the recorder pipeline,
// at media times after a start: sim/adas.lane, sim/adas.stopngo.
//   adas lane|stopngo MS:RESULT,... | adas lane|stopngo off
#include "device.h"

namespace sim {

namespace {

// Turns one command line into a result file for the lane or the stop-and-go analysis. Every step
// is parsed and checked before the board lock is taken, so a bad step leaves the old file and the
// command log as they were. A good list replaces the whole file, and "off" removes it.
class Adas : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    if (w.size() != 3) return Reply::Fail("usage: adas lane|stopngo MS:RESULT,...|off");
    const std::string& kind = w[1];
    const std::string& steps = w[2];
    if (kind != "lane" && kind != "stopngo") return Reply::Fail("adas: lane or stopngo");
    std::string text;
    if (steps != "off") {
      size_t at = 0;
      // The bound includes the end of the text, so "0:1," yields an empty last step and is
      // refused. "0:1,1500:-3" becomes the two lines "0 1" and "1500 -3".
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
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("adas " + kind + " " + steps);
    std::string file = kind == "lane" ? "/sim/adas.lane" : "/sim/adas.stopngo";
    if (steps == "off")
      board_.RemoveSim(file);
    else
      board_.WriteSim(file, text);
    return Reply();
  }
};

const RegisterDevice kAdas({"adas", 130, nullptr, {"adas"}, &MakeDevice<Adas>, {}});

}  // namespace

}  // namespace sim
