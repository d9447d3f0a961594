// The camera devices of the capture plug-in, and the clips they play.
//   /dev/video0 ... /dev/video3: plain files that name their camera
//   camera N clip FILE   (a YUV4MPEG2 file of the host, copied to /sim/cameraN.y4m)
//   camera N clip off    (the camera shows its scene again)
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "board/host_file.h"
#include "device.h"

namespace sim {

namespace {

constexpr int kCameras = 4;
constexpr off_t kMaxClip = off_t(1) << 30;

class CameraClip : public Device {
 public:
  using Device::Device;

  bool Takes(const Words& w) const override { return w.size() >= 3 && w[2] == "clip"; }

  Reply Command(const Words& w) override {
    int channel = 0;
    if (w.size() != 4 || !ToInt(w[1], 0, kCameras - 1, &channel)) return Reply::Fail("usage: camera N clip FILE|off");
    const std::string& file = w[3];
    std::string target = "/sim/camera" + std::to_string(channel) + ".y4m";
    std::string data;
    if (file != "off") {
      if (file.empty() || file[0] != '/') return Reply::Fail("camera: the clip needs an absolute path");
      struct stat st;
      if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Reply::Fail("camera: no clip file " + file);
      if (st.st_size > kMaxClip) return Reply::Fail("camera: the clip is larger than 1 GiB");
      if (HostReadWhole(file, &data) <= 0) return Reply::Fail("camera: " + file + ": " + strerror(errno));
      if (data.compare(0, 10, "YUV4MPEG2 ") != 0) return Reply::Fail("camera: " + file + " is no YUV4MPEG2 clip");
    }
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("camera " + std::to_string(channel) + " clip " + file);
    if (file == "off") {
      board_.RemoveSim(target);
    } else if (!board_.WriteSim(target, data)) {
      return Reply::Fail("camera: the clip could not be placed");
    }
    return Reply();
  }
};

std::vector<DeviceFile> CameraFiles() {
  std::vector<DeviceFile> files;
  for (int n = 0; n < kCameras; ++n)
    files.push_back({"/dev/video" + std::to_string(n), "camera " + std::to_string(n) + "\n", false});
  return files;
}

// Before the scene device, which takes the other camera commands.
const RegisterDevice kCameraClip({"camera clip", 109, &CameraFiles, {"camera"}, &MakeDevice<CameraClip>, {}});

}  // namespace

}  // namespace sim
