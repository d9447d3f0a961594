// grabstore: dumps up to five cameras' raw or coded frames to files.
//
//   grabstore TOTAL {DEVICE WDR ROT WIDTH HEIGHT FPS BUFFERS PIXELFORMAT COUNT PATH}... [INI_PATH]
//
// Without values it reads grabstore.ini beside its path (written with the
// defaults when missing). PVX_CAPTURE_INPUT_<n> selects channel n's capture
// input. The pipe is written to ./grabstore.txt before it runs; runs until
// Ctrl-C.
#include <stdio.h>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

namespace {

const GrabIniItem kDefaults[] = {
    {"total_channel", "1"}, {"[ch0]", ""},    {"device", "/dev/video0"}, {"wdr", "0"},
    {"rot", "0"},           {"width", "2560"}, {"height", "1440"},        {"fps", "30"},
    {"buffers", "3"},       {"pixelformat", "6"}, {"dump_count", "10"},   {"dump_path", "./grabstore.yuv"},
};

constexpr int kMaxChannels = 5;
// Pixel codes 1-8.
const char* const kFourcc[] = {"NV12", "PJPG", "MJPG", "YUYV", "I420", "NV21", "H264", "H265"};

void print_help(const char*) {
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

GrabDumpChannel channels[kMaxChannels];

bool Parse(const GrabArgs& a, int ch, int base) {
  GrabDumpChannel* c = &channels[ch];
  return grab_parse_dump(a, base, c) && grab_check_pixel(c->pixel, 8, c->width, c->height, c->fps, c->buffers);
}

void Build(pvx_pipe* pipe, const GrabArgs&, int ch, const char* ini_path) {
  const GrabDumpChannel& c = channels[ch];
  int p = c.pixel;
  int mplane = p == 1 || p == 5 || p == 6 || p == 7 || p == 8 ? 2 : 0;
  pvx_plugin* vcap = grab_add(pipe, "pvxv4l2src", "vcap", ch);
  pvx_plugin* vqueue = grab_add(pipe, "pvxqueue", "vqueue", ch);
  pvx_plugin* vsink = grab_add(pipe, "pvxfilesink", "vsink", ch);
  pvx_plugin_link(vcap, vqueue);
  pvx_plugin_link(vqueue, vsink);

  pvx_structure* s = grab_capture_format(c.device, c.width, c.height, c.fps, c.buffers, kFourcc[p - 1]);
  grab_put_int(s, "input", grab_capture_input(ch));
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

// The pipe is written beside the dumps before it runs.
void WritePipe(pvx_pipe* pipe) { pvx_pipe_dump(pipe, "./grabstore.txt"); }

}  // namespace

const GrabTool grab_tool = {"grabstore-test", "grabstore", kDefaults, int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  return grab_channel_main(argc, argv,
                           {kMaxChannels, 1, GRAB_DUMP_VALUES, nullptr, print_help, nullptr, Parse, Build,
                            test_pvx_handler, WritePipe, false});
}
