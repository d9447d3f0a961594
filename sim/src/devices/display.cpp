// The display: the frame buffer "/dev/fb0", a regular file of width x height
// x 4 bytes holding the last committed frame, its mode "800 480 32" in
// "/sim/fb0" (board/board_fb.h), and the display driver "/dev/disp", which
// the GUI only opens and closes. The panel is blank (zeros) at power-on and
// power-off. `boardsim fbshot` turns the frame into a PNG (sim/frame_shot.h).
#include "board/board_fb.h"
#include "device.h"

namespace sim {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kBytesPerPixel = 4;

std::vector<DeviceFile> DisplayFiles() {
  std::string mode = std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + std::to_string(kBytesPerPixel * 8);
  return {
      {"/dev/fb0", std::string(static_cast<size_t>(kWidth) * kHeight * kBytesPerPixel, '\0'), true},
      {BoardFbModeFile("/dev/fb0"), mode + "\n", false},
      {"/dev/disp", "", false},
  };
}

class Display : public Device {
 public:
  using Device::Device;
};

const RegisterDevice kDisplay({"display", 160, &DisplayFiles, {}, &MakeDevice<Display>, {}});

}  // namespace

}  // namespace sim
