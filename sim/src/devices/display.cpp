// The display panel: the video layers "/sim/display/layerN" that the board
// programs write (board/board_display.h), under the GUI's frame buffer
// "/dev/fb0": a file of 800 x 480 x 4 bytes holding the last frame the GUI
// committed (zeros, all transparent, at power-on and power-off), its mode
// "800 480 32" in "/sim/fb0" (board/board_fb.h), and the display driver
// "/dev/disp", which the GUI only opens and closes. `boardsim fbshot` turns
// the frame buffer alone into a PNG (sim/frame_shot.h). The GUI's pictures
// that the build wrote beside boardsim (res/, roadui/tools/resgen) are
// linked in at their board paths below "/mnt/blackbox".
//   display shot FILE   the panel as a JPEG at host path FILE: black, the
//                       enabled layers by zorder, each scaled into its
//                       window, then the frame buffer, its pixels of alpha
//                       0 and of colour (1, 2, 3) transparent
//   display layers      the layer headers
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board_display.h"
#include "board/board_fb.h"
#include "board/host_file.h"
#include "device.h"

namespace sim {

namespace {

constexpr uint32_t kColourKey = 0x010203;  // the GUI's transparent colour
constexpr int kShotQuality = 90;
constexpr int kBytesPerPixel = 4;

std::vector<DeviceFile> DisplayFiles() {
  std::string mode = std::to_string(kBoardPanelWidth) + " " + std::to_string(kBoardPanelHeight) + " " +
                     std::to_string(kBytesPerPixel * 8);
  return {
      {"/dev/fb0", std::string(size_t(kBoardPanelWidth) * kBoardPanelHeight * kBytesPerPixel, '\0'), true},
      {BoardFbModeFile("/dev/fb0"), mode + "\n", false},
      {"/dev/disp", "", false},
  };
}

// Bilinear scale of a layer's picture into its window, clipped to the panel.
void DrawLayer(const BoardLayer& layer, int panel_w, int panel_h, std::vector<uint32_t>* panel) {
  const BoardLayerHeader& h = layer.header;
  if (h.win_w <= 0 || h.win_h <= 0) return;
  int sw = int(h.width), sh = int(h.height);
  int x0 = std::max(h.win_x, 0), y0 = std::max(h.win_y, 0);
  int x1 = int(std::min<int64_t>(int64_t(h.win_x) + h.win_w, panel_w));
  int y1 = int(std::min<int64_t>(int64_t(h.win_y) + h.win_h, panel_h));
  for (int y = y0; y < y1; ++y) {
    double fy = (y - h.win_y + 0.5) * sh / h.win_h - 0.5;
    int sy = std::clamp(int(fy), 0, sh - 1);
    int sy1 = std::min(sy + 1, sh - 1);
    double wy = std::clamp(fy - sy, 0.0, 1.0);
    for (int x = x0; x < x1; ++x) {
      double fx = (x - h.win_x + 0.5) * sw / h.win_w - 0.5;
      int sx = std::clamp(int(fx), 0, sw - 1);
      int sx1 = std::min(sx + 1, sw - 1);
      double wx = std::clamp(fx - sx, 0.0, 1.0);
      const uint32_t* r0 = &layer.pixels[size_t(sy) * size_t(sw)];
      const uint32_t* r1 = &layer.pixels[size_t(sy1) * size_t(sw)];
      uint32_t out = 0xff000000;
      for (int shift = 0; shift < 24; shift += 8) {
        double a = (r0[sx] >> shift & 0xff) * (1 - wx) + (r0[sx1] >> shift & 0xff) * wx;
        double b = (r1[sx] >> shift & 0xff) * (1 - wx) + (r1[sx1] >> shift & 0xff) * wx;
        out |= uint32_t(a * (1 - wy) + b * wy + 0.5) << shift;
      }
      (*panel)[size_t(y) * size_t(panel_w) + size_t(x)] = out;
    }
  }
}

Json HeaderJson(int n, const BoardLayerHeader& h) {
  Json j;
  j.Set("layer", n);
  j.Set("width", long(h.width));
  j.Set("height", long(h.height));
  j.Set("stride", long(h.stride));
  j.Set("format", long(h.format));
  Json win;
  win.Set("x", h.win_x).Set("y", h.win_y).Set("w", h.win_w).Set("h", h.win_h);
  j.Set("window", std::move(win));
  j.Set("zorder", h.zorder);
  j.Set("enable", h.enable != 0);
  j.Set("rotation", long(h.rotation));
  j.Set("frames", long(h.frames));
  j.Set("seq", long(h.seq));
  return j;
}

class Display : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    if (w.size() == 3 && w[1] == "shot") {
      if (w[2].empty()) return Reply::Fail("usage: display shot FILE");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("display shot " + w[2]);
      return Shot(w[2]);
    }
    if (w.size() == 2 && w[1] == "layers") {
      SIM_COMMAND_LOCK(board_);
      Json list = Json::Array();
      for (int n = 0; n < kBoardLayerCount; ++n) {
        BoardLayer layer;
        if (BoardReadLayer(board_.root, n, &layer) == 1) list.Push(HeaderJson(n, layer.header));
      }
      return Reply::Data("layers", list.Text());
    }
    return Reply::Fail("usage: display shot FILE | display layers");
  }

 private:
  Reply Shot(const std::string& file) {
    int pw, ph;
    BoardPanelSize(board_.root, &pw, &ph);
    std::vector<uint32_t> panel(size_t(pw) * size_t(ph), 0xff000000);
    std::vector<BoardLayer> layers;
    for (int n = 0; n < kBoardLayerCount; ++n) {
      BoardLayer layer;
      int r = BoardReadLayer(board_.root, n, &layer);
      if (r < 0) return Reply::Fail("layer " + std::to_string(n) + " changes without end");
      if (r == 1 && layer.header.enable) layers.push_back(std::move(layer));
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const BoardLayer& a, const BoardLayer& b) { return a.header.zorder < b.header.zorder; });
    for (const BoardLayer& l : layers) DrawLayer(l, pw, ph, &panel);
    bool fb = false;
    std::string fb_text;
    if (HostReadWhole(board_.root + "/dev/fb0", &fb_text) == 1 && fb_text.size() == panel.size() * 4) {
      fb = true;
      const uint8_t* p = reinterpret_cast<const uint8_t*>(fb_text.data());
      for (size_t i = 0; i < panel.size(); ++i) {
        uint32_t v = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16;
        if (p[4 * i + 3] != 0 && v != kColourKey) panel[i] = 0xff000000 | v;
      }
    }
    tjhandle tj = tjInitCompress();
    if (!tj) return Reply::Fail("no JPEG encoder");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    int r = tjCompress2(tj, reinterpret_cast<const unsigned char*>(panel.data()), pw, pw * 4, ph, TJPF_BGRX, &jpeg,
                        &size, TJSAMP_420, kShotQuality, 0);
    tjDestroy(tj);
    if (r != 0) {
      tjFree(jpeg);
      return Reply::Fail("the panel cannot be encoded");
    }
    std::string tmp = file + ".part";
    int w = HostWriteWhole(tmp, std::string(reinterpret_cast<const char*>(jpeg), size), O_WRONLY | O_CREAT | O_TRUNC,
                           0644);
    tjFree(jpeg);
    if (w != 1 || rename(tmp.c_str(), file.c_str()) != 0) {
      unlink(tmp.c_str());
      return Reply::Fail("cannot write " + file);
    }
    Json j;
    j.Set("file", file).Set("width", pw).Set("height", ph).Set("layers", int(layers.size())).Set("fb", fb);
    return Reply::Data("shot", j.Text());
  }
};

int LayOutPictures(const std::string& root, const std::string& standin_exe) {
  return LinkBuildTree(root, standin_exe, "res", "/mnt/blackbox", "GUI pictures", "the board has no GUI pictures");
}

const RegisterDevice kDisplay({"display", 125, &DisplayFiles, {"display"}, &MakeDevice<Display>, {}, &LayOutPictures});

}  // namespace

}  // namespace sim
