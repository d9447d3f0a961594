// grabstore: dumps up to five cameras' raw or coded frames to files.
//
//   grabstore TOTAL {DEVICE WDR ROT WIDTH HEIGHT FPS BUFFERS PIXELFORMAT COUNT PATH}... [INI_PATH]
//
// Without values it reads grabstore.ini beside its path (written with the
// defaults when missing). PVX_CAPTURE_INPUT_<n> selects channel n's capture
// input. The pipe is written to ./grabstore.txt before it runs; runs until
// Ctrl-C.
#include <stdio.h>

#include <string>

#include "common/decimal.h"
#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

namespace {

const GrabIniItem kDefaults[] = {
    {"total_channel", "1"}, {"[ch0]", ""},    {"device", "/dev/video0"}, {"wdr", "0"},
    {"rot", "0"},           {"width", "2560"}, {"height", "1440"},        {"fps", "30"},
    {"buffers", "3"},       {"pixelformat", "6"}, {"dump_count", "10"},   {"dump_path", "./grabstore.yuv"},
};

constexpr int kMaxChannels = 5;
constexpr int kPerChannel = 10;
// Pixel codes 1-8.
const char* const kFourcc[] = {"NV12", "PJPG", "MJPG", "YUYV", "I420", "NV21", "H264", "H265"};

enum ChannelArg { kDevice, kWdr, kRot, kWidth, kHeight, kFps, kBuffers, kPixel, kCount, kPath };

void print_help() {
  printf("This is v4l2src video capture test application.\n");
  printf("Usage:\n");
  printf("grabstore [total v channel] [device] [wdr] [rot] [width] [height] [fps] [buffers] [pixelformat] "
         "[dump count] [dump path] [ini_path]\n");
  printf("total v channel : 1 ~ %d\n", kMaxChannels);
  printf("device     : video capture device (/dev/videoN)\n");
  printf("wdr        : wide dynamic range 0 ~ 2\n");
  printf("rot        : rotation degree (0, 90, 180, 270)\n");
  printf("width      : capture width\n");
  printf("height     : capture height\n");
  printf("fps        : capture frame rate\n");
  printf("buffers    : capture buffer count\n");
  printf("pixelformat: 1 NV12, 2 PJPG, 3 MJPG, 4 YUYV, 5 I420, 6 NV21, 7 H264, 8 H265\n");
  printf("dump count : capture frame dump count\n");
  printf("dump path  : capture frame dump path\n");
  printf("ini_path   : isp ini path (optional)\n");
  printf("Environment : PVX_CAPTURE_INPUT_%%d ( select video capture specific input type )\n");
  printf("     export PVX_CAPTURE_INPUT_0=-1 ( or 0, 1, 2, 3 )\n");
}

int test_pvx_handler(pvx_pipe*, void*, uint32_t, const char*, int32_t, const char*) { return 0; }

struct Channel {
  const char* device;
  const char* path;
  int wdr, rot, width, height, fps, buffers, pixel, count;
};

bool Parse(const GrabArgs& a, int base, Channel* c) {
  c->device = a.values[base + kDevice];
  c->path = a.values[base + kPath];
  return grab_number(a, base + kWdr, "wdr", &c->wdr) && grab_number(a, base + kRot, "rot", &c->rot) &&
         grab_number(a, base + kWidth, "width", &c->width) && grab_number(a, base + kHeight, "height", &c->height) &&
         grab_number(a, base + kFps, "fps", &c->fps) && grab_number(a, base + kBuffers, "buffers", &c->buffers) &&
         grab_number(a, base + kPixel, "pixelformat", &c->pixel) &&
         grab_number(a, base + kCount, "dump count", &c->count) &&
         grab_check_pixel(c->pixel, 8, c->width, c->height, c->fps, c->buffers);
}

// PVX_CAPTURE_INPUT_<ch> as a number; 0 when unset or not a number (logged).
int CaptureInput(int ch) {
  std::string name = "PVX_CAPTURE_INPUT_" + std::to_string(ch);
  const char* text = JNX_GetEnv(name.c_str());
  int input = 0;
  if (text && !bb::ParseDecimal<int>(text, &input)) {
    JNX_Trace(grab_tool.module, 0, grab_tool.source, "CaptureInput", "%s \"%s\" is not a number; input 0\n",
              name.c_str(), text);
    input = 0;
  }
  return input;
}

void Build(pvx_pipe* pipe, int ch, const Channel& c, const char* ini_path) {
  int p = c.pixel;
  int mplane = p == 1 || p == 5 || p == 6 || p == 7 || p == 8 ? 2 : 0;
  pvx_plugin* vcap = grab_add(pipe, "pvxv4l2src", "vcap", ch);
  pvx_plugin* vqueue = grab_add(pipe, "pvxqueue", "vqueue", ch);
  pvx_plugin* vsink = grab_add(pipe, "pvxfilesink", "vsink", ch);
  pvx_plugin_link(vcap, vqueue);
  pvx_plugin_link(vqueue, vsink);

  pvx_structure* s = grab_capture_format(c.device, c.width, c.height, c.fps, c.buffers, kFourcc[p - 1]);
  grab_put_int(s, "input", CaptureInput(ch));
  grab_put_int(s, "wdr", c.wdr);
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "mplane", mplane);
  grab_put_int(s, "rotate", c.rot);
  grab_put_int(s, "useisp", 1);
  if (ini_path) grab_put_string(s, "ini_path", ini_path);
  grab_set_format(vcap, s);

  s = pvx_structure_new("filefmt");
  grab_put_int(s, "count", c.count);
  grab_put_string(s, "filepath", c.path);
  grab_set_format(vsink, s);
}

}  // namespace

const GrabTool grab_tool = {"grabstore-test", "grabstore", kDefaults, int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  grab_begin();
  GrabArgs args;
  int taken = grab_take_args(argc, argv, &args);
  if (taken <= 0) {
    if (taken == 0) print_help();
    return grab_leave(&args, taken == 0 ? 0 : 1);
  }
  int total = 0;
  const char* ini_path = nullptr;
  if (!grab_check_channels(args, kMaxChannels, kPerChannel, &total, &ini_path)) {
    print_help();
    return grab_leave(&args, 1);
  }
  Channel channels[kMaxChannels];
  for (int ch = 0; ch < total; ++ch) {
    if (!Parse(args, 2 + kPerChannel * ch, &channels[ch])) {
      print_help();
      return grab_leave(&args, 1);
    }
  }

  pvx_pipe* pipe = grab_new_pipe(test_pvx_handler);
  for (int ch = 0; ch < total; ++ch) Build(pipe, ch, channels[ch], ini_path);
  pvx_pipe_dump(pipe, "./grabstore.txt");
  grab_run(pipe);
  grab_finish(pipe, &args, false);
  return 0;
}
