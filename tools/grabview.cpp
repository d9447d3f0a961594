// grabview: shows up to five cameras on the display, each picture in its
// window, every one turned by a quarter.
//
//   grabview TOTAL {DEVICE WIDTH HEIGHT FPS BUFFERS PIXELFORMAT WDR COUNT PATH X Y W H ZORDER}... [INI_PATH]
//
// Without values it reads grabview.ini beside its path (written with the
// defaults when missing). Runs until Ctrl-C.
#include <stdio.h>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

namespace {

// The entries after [ch0] stand in the order of ChannelArg, so a key added or moved here has to
// move there too.
const GrabIniItem kDefaults[] = {
    {"total_channel", "1"}, {"[ch0]", ""},       {"device", "/dev/video0"}, {"width", "2560"},
    {"height", "1440"},     {"fps", "30"},       {"buffers", "3"},          {"pixelformat", "6"},
    {"wdr", "0"},           {"dump_count", "0"}, {"dump_path", "0"},        {"disp_x", "0"},
    {"disp_y", "0"},        {"disp_w", "800"},   {"disp_h", "480"},         {"zorder", "1"},
};

constexpr int kMaxChannels = 5;
// Must equal the number of names in ChannelArg: kDevice is 0 and kZorder 13, which makes 14.
constexpr int kPerChannel = 14;
// Pixel codes 1-6.
const char* const kFourcc[] = {"NV12", "PJPG", "MJPG", "YUYV", "I420", "NV21"};

// A channel's values, from its first one on.
enum ChannelArg {
  // Offsets from a channel's base: with base 2, "disp x" is value 2 + 9 = 11. kDumpCount and
  // kDumpPath are not read by Parse, but they hold two places; without them the window values
  // would be taken two places too early.
  kDevice, kWidth, kHeight, kFps, kBuffers, kPixel, kWdr, kDumpCount, kDumpPath, kX, kY, kW, kH, kZorder
};

void print_help(const char*) {
  printf("This is v4l2src video capture & display test application.\n");
  printf("Usage:\n");
  printf("grabview [total channel] [device] [width] [height] [fps] [buffers] [pixelformat] [wdr] [dump count] "
         "[dump path] [disp x] [disp y] [disp w] [disp h] [zorder] [ini_path]\n");
  printf("total channel : 1 ~ %d\n", kMaxChannels);
  printf("device : video capture device (/dev/videoN)\n");
  printf("width : capture width\n");
  printf("height : capture height\n");
  printf("fps : capture frame rate\n");
  printf("buffers : capture buffer count\n");
  printf("pixelformat : 1 NV12, 2 PJPG, 3 MJPG, 4 YUYV, 5 I420, 6 NV21\n");
  printf("wdr : wide dynamic range 0 ~ 2\n");
  printf("dump count : not used\n");
  printf("dump path : not used\n");
  printf("disp x, disp y, disp w, disp h : display window\n");
  printf("zorder : display layer order 0 ~ 5\n");
  printf("ini_path : isp ini path (optional)\n");
}

int test_pvx_handler(pvx_pipe*, void*, uint32_t, const char*, int32_t, const char*) { return 0; }

// device points into the argument values and is no copy, so those values have to live until Build
// has used it.
struct Channel {
  const char* device;
  int width, height, fps, buffers, pixel, wdr, x, y, w, h, zorder;
};

// Parse fills entry ch and Build reads it, so a channel has to be parsed before it is built.
// Neither checks ch against kMaxChannels.
Channel channels[kMaxChannels];

bool Parse(const GrabArgs& a, int ch, int base) {
  Channel* c = &channels[ch];
  c->device = a.values[base + kDevice];
  // The chain ends at the first value that fails, leaving the later fields as they were. The pixel
  // check comes last because it takes the numbers read before it. Its limit of 6 has to match the
  // length of kFourcc, which Build indexes with pixel - 1.
  return grab_number(a, base + kWidth, "width", &c->width) && grab_number(a, base + kHeight, "height", &c->height) &&
         grab_number(a, base + kFps, "fps", &c->fps) && grab_number(a, base + kBuffers, "buffers", &c->buffers) &&
         grab_number(a, base + kPixel, "pixelformat", &c->pixel) && grab_number(a, base + kWdr, "wdr", &c->wdr) &&
         grab_number(a, base + kX, "disp x", &c->x) && grab_number(a, base + kY, "disp y", &c->y) &&
         grab_number(a, base + kW, "disp w", &c->w) && grab_number(a, base + kH, "disp h", &c->h) &&
         grab_number(a, base + kZorder, "zorder", &c->zorder) &&
         grab_check_pixel(c->pixel, 6, c->width, c->height, c->fps, c->buffers);
}

void PrintCount(const GrabArgs& args) { printf("arguments num(%d)\n", args.count); }

void Build(pvx_pipe* pipe, const GrabArgs&, int ch, const char* ini_path) {
  const Channel& c = channels[ch];
  const char* fourcc = kFourcc[c.pixel - 1];
  // NV12 and NV21 give 2, I420 gives 1, the packed and JPEG codes give 0.
  int mplane = c.pixel == 1 || c.pixel == 6 ? 2 : c.pixel == 5 ? 1 : 0;
  pvx_plugin* vcap = grab_add(pipe, "pvxv4l2src", "vcap", ch);
  pvx_plugin* disp = grab_add(pipe, "pvxdispsink", "disp", ch);
  pvx_plugin_link(vcap, disp);

  pvx_structure* s = grab_capture_format(c.device, c.width, c.height, c.fps, c.buffers, fourcc);
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "mplane", mplane);
  grab_put_int(s, "wdr", c.wdr);
  if (ini_path) grab_put_string(s, "ini_path", ini_path);
  grab_set_format(vcap, s);

  s = pvx_structure_new("dispfmt");
  grab_put_string(s, "device", c.device);
  grab_put_int(s, "enable", 1);
  grab_put_window(s, c.x, c.y, c.w, c.h, c.zorder);
  // No plug-in between camera and display turns the picture, so the size goes in as captured,
  // 2560x1440 by default, and the quarter turn is asked of the sink through "rotation".
  grab_put_int(s, "imgw", c.width);
  grab_put_int(s, "imgh", c.height);
  grab_put_string(s, "infourcc", fourcc);
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "flip", 0);
  grab_put_int(s, "rotation", 90);
  grab_put_flag(s, "sync", false);
  grab_put_flag(s, "verbose", true);
  grab_set_format(disp, s);
}

}  // namespace

const GrabTool grab_tool = {"v4l2srcdisp-test", "grabview", kDefaults, int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  // One value, TOTAL, comes before the channels, then kPerChannel values for each. The null after
  // the handler is the place where a tool can name a function that writes the pipe to a file.
  return grab_channel_main(argc, argv,
                           {kMaxChannels, 1, kPerChannel, nullptr, print_help, PrintCount, Parse, Build,
                            test_pvx_handler, nullptr, true});
}
