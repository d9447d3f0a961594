// The processor's time spent on the board programs: user and system
// seconds of the board processes that have ended, as getrusage counts the
// children the simulator reaped. The "cpu" member of the status.
#include <sys/resource.h>

#include "device.h"

namespace sim {

namespace {

class Cpu : public Device {
 public:
  using Device::Device;

  void Status(Json* status) const override {
    Json cpu;
    rusage ru{};
    if (getrusage(RUSAGE_CHILDREN, &ru) == 0) {
      cpu.SetFixed("ended_user", ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6, 3);
      cpu.SetFixed("ended_sys", ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6, 3);
    }
    status->Set("cpu", std::move(cpu));
  }
};

const RegisterDevice kCpu({"cpu", 100, nullptr, {}, &MakeDevice<Cpu>, {}});

}  // namespace

}  // namespace sim
