// grabscaleview: captures up to ten cameras, shows each on the display
// (turned by the image processor when asked) and dumps frames of each.
//
//   grabscaleview TOTAL {DEVICE WDR ROT WIDTH HEIGHT FPS BUFFERS PIXELFORMAT COUNT PATH
//                        DISP_ENABLE ROTATE X Y W H ZORDER}... [ISP_INI]
//
// Without values it reads grabscaleview.ini beside its path (written with
// the defaults when missing). PVX_CAPTURE_INPUT_<n> selects channel n's
// capture input. Runs until Ctrl-C.
#include <stdio.h>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

namespace {

// Gives each camera its own group of plug-ins in one shared pipe: a tee splits the capture into a
// display branch and a dump branch. grab_channel_main drives the run and calls back into this
// code, with Parse filling a channel's entry in the channels table and Build reading it
// afterwards. The defaults stand in the order in which Parse expects the values, since the INI
// keys are not looked up. They hold 18 values and one section line, which is just enough for one
// channel without the optional ISP path.
const GrabIniItem kDefaults[] = {
    {"total_channel", "1"}, {"[ch0]", ""},        {"device", "/dev/video0"},
    {"wdr", "0"},           {"rot", "0"},         {"width", "1920"},
    {"height", "1080"},     {"fps", "30"},        {"buffers", "3"},
    {"pixelformat", "6"},   {"dump_count", "30"}, {"dump_path", "./grabscaleview.yuv"},
    {"disp_enable", "1"},   {"ipp_rot", "90"},    {"disp_x", "0"},
    {"disp_y", "0"},        {"disp_w", "800"},    {"disp_h", "480"},
    {"zorder", "1"},
};

// Also the size of the channels table, so the count check against it keeps Parse and Build inside
// the table.
constexpr int kMaxChannels = 10;
// The ten values of grab_parse_dump and the seven of DisplayArg. kZorder, the last offset, is 16,
// so a value added there must raise this number too.
constexpr int kPerChannel = 17;
// Pixel codes 1-8.
const char* const kFourcc[] = {"NV12", "PJPG", "MJPG", "YUYV", "I420", "NV21", "BG12", "RG12"};

// A channel's values after the ten of the capture and the dump.
enum DisplayArg { kDispEnable = GRAB_DUMP_VALUES, kRotate, kX, kY, kW, kH, kZorder };

void grab_print_help(const char* program) {
  printf("This is %s video capture test application.\n", program);
  printf("Usage:\n");
  printf("%s [total channel] [device] [wdr] [rot] [width] [height] [fps] [buffers] [pixelformat] [dump count] "
         "[dump path] [disp enable] [rotate] [disp x] [disp y] [disp w] [disp h] [zorder] [ini_path]\n\n",
         program);
  printf("total channel : 1 ~ %d\n", kMaxChannels);
  printf("device : video capture device (/dev/videoN)\n");
  printf("wdr : 0 (platform function normal) 1 (platform function wdr) 2 (camera normal)\n");
  printf("rot : capture rotation degree (0, 90, 180, 270)\n");
  printf("width : capture width\n");
  printf("height : capture height\n");
  printf("fps : capture frame rate\n");
  printf("buffers : capture buffer count\n");
  printf("pixelformat : 1 ~ 6\n");
  printf("  1 : V4L2_PIX_FMT_NV12 ('N', 'V', '1', '2') UV Combine Y/CbCr 4:2:0\n");
  printf("  2 : V4L2_PIX_FMT_PJPG ('P', 'J', 'P', 'G') JPEG\n");
  printf("  3 : V4L2_PIX_FMT_MJPEG ('M', 'J', 'P', 'G') Motion-JPEG\n");
  printf("  4 : V4L2_PIX_FMT_YUYV ('Y', 'U', 'Y', 'V') YUV 4:2:2\n");
  printf("  5 : V4L2_PIX_FMT_YUV420 ('I', '4', '2', '0') Y/Cb/Cr 4:2:0\n");
  printf("  6 : V4L2_PIX_FMT_NV21 ('N', 'V', '2', '1') VU Combine Y/CrCb 4:2:0\n");
  printf("  7 : V4L2_PIX_FMT_SBGGR12 ('B', 'G', '1', '2') RAW BAYER BGGR12\n");
  printf("  8 : V4L2_PIX_FMT_SRGGB12 ('R', 'G', '1', '2') RAW BAYER RGGB12\n");
  printf("dump count : capture frame dump count\n");
  printf("dump path : capture frame dump path\n");
  printf("disp enable : 0 (no display) 1 (display)\n");
  printf("rotate : display rotation degree (0, 90, 180, 270)\n");
  printf("disp x : display x\n");
  printf("disp y : display y\n");
  printf("disp w : display width\n");
  printf("disp h : display height\n");
  printf("zorder : display layer 0 (not set) 1 (lowest) 2 (low) 3 (middle) 4 (high) 5 (top)\n");
  printf("ini_path : ispini [fullpath] (optional)\n");
  // The doubled percent sign prints a plain "%d" for the user to replace with the channel number.
  printf("Environment : PVX_CAPTURE_INPUT_%%d ( select video capture specific input type )\n");
  printf("     export PVX_CAPTURE_INPUT_0=-1 ( or 0, 1, 2, 3 )\n");
}

// Derives from GrabDumpChannel so that grab_parse_dump can fill the first ten values in place.
struct Channel : GrabDumpChannel {
  int disp_enable, rotate, x, y, w, h, zorder;
};

// The strings in each entry point into the argument array and hold only as long as it does.
Channel channels[kMaxChannels];

// The offsets count from base. With the total at index 1, channel 0 takes indexes 2 to 18 and
// channel 1 starts at 19. The pixel check runs last, as its message prints the sizes parsed before
// it, and it is what makes the kFourcc lookup in Build valid.
bool Parse(const GrabArgs& a, int ch, int base) {
  Channel* c = &channels[ch];
  return grab_parse_dump(a, base, c) && grab_number(a, base + kDispEnable, "disp enable", &c->disp_enable) &&
         grab_number(a, base + kRotate, "rotate", &c->rotate) && grab_number(a, base + kX, "disp x", &c->x) &&
         grab_number(a, base + kY, "disp y", &c->y) && grab_number(a, base + kW, "disp w", &c->w) &&
         grab_number(a, base + kH, "disp h", &c->h) && grab_number(a, base + kZorder, "zorder", &c->zorder) &&
         grab_check_pixel(c->pixel, 8, c->width, c->height, c->fps, c->buffers, ch);
}

// The image processor that turns the picture for the display.
void SetTurn(pvx_plugin* imgpp, const Channel& c, const char* fourcc) {
  pvx_structure* s = pvx_structure_new("ippfmt");
  // 4 asks for the turn alone, the same value that grabscale adds for a rotation; no scaling is
  // asked for here.
  grab_put_int(s, "process", 4);
  grab_put_int(s, "enable", 1);
  grab_put_int(s, "imgw", c.width);
  grab_put_int(s, "imgh", c.height);
  grab_put_int(s, "imgsx", 0);
  grab_put_int(s, "imgsy", 0);
  grab_put_int(s, "imgsw", c.width);
  grab_put_int(s, "imgsh", c.height);
  // The size given is the one before the turn, so it equals the capture size even for 90 degrees.
  // SetDisplay does the exchange of the sides.
  grab_put_int(s, "dstw", c.width);
  grab_put_int(s, "dsth", c.height);
  grab_put_string(s, "infourcc", fourcc);
  grab_put_string(s, "outfourcc", fourcc);
  grab_put_int(s, "degree", c.rotate);
  grab_put_int(s, "flip", 0);
  grab_set_format(imgpp, s);
}

void SetDisplay(pvx_plugin* disp, int ch, const Channel& c, const char* fourcc) {
  // A quarter turn exchanges the sides of the picture that reaches the display: a 1920x1080
  // capture at 90 degrees is announced as 1080x1920. At 0 and 180 degrees the size stays.
  bool swap = c.rotate == 90 || c.rotate == 270;
  pvx_structure* s = pvx_structure_new("dispfmt");
  grab_put_string(s, "device", "/dev/fb0");
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "enable", 1);
  // The window is passed as typed; the rotation does not change it.
  grab_put_window(s, c.x, c.y, c.w, c.h, c.zorder);
  grab_put_int(s, "imgw", swap ? c.height : c.width);
  grab_put_int(s, "imgh", swap ? c.width : c.height);
  grab_put_string(s, "infourcc", fourcc);
  grab_put_int(s, "flip", 0);
  grab_put_int(s, "rotation", c.rotate);
  grab_put_flag(s, "sync", false);
  grab_set_format(disp, s);
}

// vcap -> tee -> que -> [imgpp -> dispque ->] disp; tee -> dumpque -> dump.
void Build(pvx_pipe* pipe, const GrabArgs&, int ch, const char* ini_path) {
  // Relies on Parse having filled this entry with a pixel code of 1 to 8.
  const Channel& c = channels[ch];
  const char* fourcc = kFourcc[c.pixel - 1];
  // Without a display the ROTATE value has no effect, and the image processor and its queue are
  // left out. Both pointers are then null, so each use of them must stay behind this flag.
  bool turn = c.disp_enable && c.rotate != 0;
  pvx_plugin* vcap = grab_add(pipe, "pvxv4l2src", "vcap", ch);
  pvx_plugin* tee = grab_add(pipe, "pvxtee", "tee", ch);
  pvx_plugin* que = grab_add(pipe, "pvxqueue", "que", ch);
  pvx_plugin* imgpp = turn ? grab_add(pipe, "pvximagepp", "imgpp", ch) : nullptr;
  pvx_plugin* dispque = turn ? grab_add(pipe, "pvxqueue", "dispque", ch) : nullptr;
  // With the display off a fake sink takes its place, so the tee's first branch still has an end.
  pvx_plugin* disp = grab_add(pipe, c.disp_enable ? "pvxdispsink" : "pvxfakesink", "disp", ch);
  pvx_plugin* dumpque = grab_add(pipe, "pvxqueue", "dumpque", ch);
  pvx_plugin* dump = grab_add(pipe, "pvxfilesink", "dump", ch);
  pvx_plugin_link(vcap, tee);
  pvx_plugin_link(tee, que);
  if (turn) {
    pvx_plugin_link(que, imgpp);
    pvx_plugin_link(imgpp, dispque);
    pvx_plugin_link(dispque, disp);
  } else {
    pvx_plugin_link(que, disp);
  }
  // The dump branches off before the image processor, so the file gets frames as captured, turned
  // by ROT at most and never by ROTATE.
  pvx_plugin_link(tee, dumpque);
  pvx_plugin_link(dumpque, dump);

  pvx_structure* s = grab_capture_format(c.device, c.width, c.height, c.fps, c.buffers, fourcc);
  grab_put_int(s, "input", grab_capture_input(ch));
  grab_put_int(s, "wdr", c.wdr);
  grab_put_int(s, "channel", ch);
  // 2 for NV12 and NV21, the codes 1 and 6, and 1 for the other formats.
  grab_put_int(s, "mplane", c.pixel == 1 || c.pixel == 6 ? 2 : 1);
  grab_put_int(s, "rotate", c.rot);
  grab_put_int(s, "useisp", 1);
  // Null when no value follows the last channel; the key is then left out.
  if (ini_path) grab_put_string(s, "ini_path", ini_path);
  grab_set_format(vcap, s);

  if (turn) SetTurn(imgpp, c, fourcc);
  if (c.disp_enable) SetDisplay(disp, ch, c, fourcc);

  s = pvx_structure_new("filefmt");
  grab_put_int(s, "count", c.count);
  grab_put_string(s, "filepath", c.path);
  // Only a dump of exactly one frame gets a "skip".
  if (c.count == 1) grab_put_int(s, "skip", 10);
  grab_set_format(dump, s);
}

}  // namespace

// Stands outside the unnamed namespace, and the extern declaration in grab_frame.h gives this
// constant external linkage, so the shared code can find it.
const GrabTool grab_tool = {"grabscaleview-test", "grabscaleview", kDefaults,
                            int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  // The fields go by position in GrabChannelTool. The three nulls mean the trace filter from
  // JNX_TRACE, no call once the values are taken and no call once the pipe is built.
  return grab_channel_main(argc, argv,
                           {kMaxChannels, 1, kPerChannel, nullptr, grab_print_help, nullptr, Parse, Build,
                            grab_pvx_handler, nullptr, true});
}
