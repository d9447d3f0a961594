// Further board programs while the board is on, started as the first one is
// (a process group of their own, killed at power-off):
//   launch PROGRAM [ARGS...]
// answers {"ok":true,"pid":N}; event {"src":"power","what":"launch",
// "program":...,"pid":N}; its end is reported as "program ended".
#include "device.h"

namespace sim {

namespace {

class Launcher : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    if (w.size() < 2) return Reply::Fail("usage: launch PROGRAM [ARGS...]");
    Words args(w.begin() + 2, w.end());
    SIM_COMMAND_LOCK(board_);
    if (!board_.power_on) return Reply::Fail("launch: the board is off");
    std::string program = board_.FindProgram(w[1]);
    if (program.empty()) return Reply::Fail("launch: no program " + w[1] + " in the board root");
    std::string line = "launch " + program;
    for (const std::string& a : args) line += " " + a;
    board_.LogCommand(line);
    std::string failure;
    pid_t pid = board_.LaunchProgram(program, args, "launch", &failure);
    if (pid < 0) return Reply::Fail("launch: " + program + ": " + failure);
    return Reply::Data("pid", std::to_string(pid));
  }
};

const RegisterDevice kLauncher({"launcher", 160, nullptr, {"launch"}, &MakeDevice<Launcher>, {}});

}  // namespace

}  // namespace sim
