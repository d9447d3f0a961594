// What the cameras see, for the recorder pipeline: sim/cameraN.scene
// (none: a moving scene).
//   camera N static|motion|dark|moving   (N 0 to 3, 0 the front camera)
#include "device.h"

namespace sim {

namespace {

class CameraScene : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    int channel = 0;
    if (w.size() != 3 || !ToInt(w[1], 0, 3, &channel)) return Reply::Fail("usage: camera N static|motion|dark|moving");
    const std::string& scene = w[2];
    if (scene != "static" && scene != "motion" && scene != "dark" && scene != "moving")
      return Reply::Fail("camera: scene static, motion, dark or moving");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("camera " + std::to_string(channel) + " " + scene);
    std::string file = "/sim/camera" + std::to_string(channel) + ".scene";
    if (scene == "moving")
      board_.RemoveSim(file);
    else
      board_.WriteSim(file, scene + "\n");
    return Reply();
  }
};

const RegisterDevice kCameraScene({"camera scene", 110, nullptr, {"camera"}, &MakeDevice<CameraScene>, {}});

}  // namespace

}  // namespace sim
