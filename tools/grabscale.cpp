// grabscale: captures one camera, scales and turns its picture with the
// image processor and dumps the frames to a file.
//
//   grabscale DEVICE WIDTH HEIGHT FPS BUFFERS PIXELFORMAT OUTW OUTH ROT COUNT PATH
//
// Without values it reads grabscale.ini beside its path (written with the
// defaults when missing). Runs until Ctrl-C.
#include <stdio.h>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

namespace {

// Runs one camera through a single chain: capture, queue, image processor, queue, file. main takes
// the values, Parse turns them into a Values, Build creates the plug-ins and hands each its
// properties, and grab_run then blocks until Ctrl-C. The INI defaults, the Arg indexes and the
// usage line share one order, because values are found by position and not by key; a new value has
// to go into all three at the same place.
const GrabIniItem kDefaults[] = {
    {"device", "/dev/video0"}, {"width", "1920"}, {"height", "1080"}, {"fps", "30"},
    {"buffers", "3"},          {"pixelformat", "6"}, {"out_w", "800"}, {"out_h", "480"},
    {"rot", "90"},             {"dump_count", "30"}, {"dump_path", "./grabscale.yuv"},
};

// Pixel codes 1-8.
const char* const kFourcc[] = {"NV12", "PJPG", "MJPG", "YUYV", "I420", "NV21", "BG12", "RG12"};

// Starts at 1 because index 0 is the program path. kArgCount is therefore 12, the path and eleven
// values, which is the least args.count that main accepts.
enum Arg { kDevice = 1, kWidth, kHeight, kFps, kBuffers, kPixel, kOutW, kOutH, kRot, kCount, kPath, kArgCount };

void grab_print_help(const char* program) {
  printf("This is %s video capture and ipp test application.\n", program);
  printf("Usage:\n");
  printf("%s [device] [width] [height] [fps] [buffers] [pixelformat] [outw] [outh] [rot] [dump count] [dump path]\n\n",
         program);
  printf("device : video capture device (/dev/videoN)\n");
  printf("width  : capture width\n");
  printf("height : capture height\n");
  printf("fps    : capture frame rate\n");
  printf("buffers: capture buffer count\n");
  printf("pixelformat : 1 NV12, 2 PJPG, 3 MJPG, 4 YUYV, 5 I420, 6 NV21, 7 BG12, 8 RG12\n");
  printf("outw: output width  (scale-down)\n");
  printf("outh: output height (scale-down)\n");
  printf("rot : rotation degree\n");
  printf("dump count : capture frame dump count\n");
  printf("dump path : capture frame dump path\n");
}

// The two strings point into the argument array, so they hold only until grab_finish or grab_leave
// frees it.
struct Values {
  const char* device;
  const char* path;
  int width, height, fps, buffers, pixel, outw, outh, rot, count;
};

// Reads the array directly, so args.count must be checked first. The chain stops at the first bad
// value, which gives one message, and the pixel check comes last because it prints the sizes
// parsed before it.
bool Parse(const GrabArgs& a, Values* v) {
  v->device = a.values[kDevice];
  v->path = a.values[kPath];
  return grab_number(a, kWidth, "width", &v->width) && grab_number(a, kHeight, "height", &v->height) &&
         grab_number(a, kFps, "fps", &v->fps) && grab_number(a, kBuffers, "buffers", &v->buffers) &&
         grab_number(a, kPixel, "pixelformat", &v->pixel) && grab_number(a, kOutW, "outw", &v->outw) &&
         grab_number(a, kOutH, "outh", &v->outh) && grab_number(a, kRot, "rot", &v->rot) &&
         grab_number(a, kCount, "dump count", &v->count) &&
         grab_check_pixel(v->pixel, 8, v->width, v->height, v->fps, v->buffers);
}

// Needs a pixel code that Parse accepted, as code 1 to 8 picks kFourcc[0] to kFourcc[7]; code 6
// gives "NV21".
void Build(pvx_pipe* pipe, const Values& v) {
  const int ch = 0;
  const char* fourcc = kFourcc[v.pixel - 1];
  bool two_planes = v.pixel == 1 || v.pixel == 6;
  pvx_plugin* vcap = grab_add(pipe, "pvxv4l2src", "vcap", ch);
  pvx_plugin* que = grab_add(pipe, "pvxqueue", "que", ch);
  pvx_plugin* imgpp = grab_add(pipe, "pvximagepp", "imgpp", ch);
  pvx_plugin* dumpque = grab_add(pipe, "pvxqueue", "dumpque", ch);
  pvx_plugin* dump = grab_add(pipe, "pvxfilesink", "dump", ch);
  pvx_plugin_link(vcap, que);
  pvx_plugin_link(que, imgpp);
  pvx_plugin_link(imgpp, dumpque);
  pvx_plugin_link(dumpque, dump);

  pvx_structure* s = grab_capture_format(v.device, v.width, v.height, v.fps, v.buffers, fourcc);
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "mplane", two_planes ? 2 : 1);
  grab_put_int(s, "rotate", 0);
  grab_set_format(vcap, s);

  bool swap = v.rot == 90 || v.rot == 270;
  s = pvx_structure_new("ippfmt");
  // A sum of 1 for a size change and 4 for a turn. The defaults, 1920x1080 to 800x480 at 90
  // degrees, give 5; an unchanged size without a turn gives 0.
  grab_put_int(s, "process", (v.outw != v.width || v.outh != v.height ? 1 : 0) + (v.rot != 0 ? 4 : 0));
  grab_put_int(s, "enable", 1);
  grab_put_int(s, "imgw", v.width);
  grab_put_int(s, "imgh", v.height);
  grab_put_int(s, "imgsx", 0);
  grab_put_int(s, "imgsy", 0);
  grab_put_int(s, "imgsw", v.width);
  grab_put_int(s, "imgsh", v.height);
  // OUTW and OUTH mean the picture after the turn, so a quarter turn exchanges them here: 800x480
  // at 90 degrees is passed as 480x800.
  grab_put_int(s, "dstw", swap ? v.outh : v.outw);
  grab_put_int(s, "dsth", swap ? v.outw : v.outh);
  grab_put_string(s, "infourcc", fourcc);
  grab_put_string(s, "outfourcc", fourcc);
  grab_put_int(s, "degree", v.rot);
  grab_put_int(s, "flip", 0);
  grab_set_format(imgpp, s);

  s = pvx_structure_new("filefmt");
  grab_put_int(s, "count", v.count);
  grab_put_string(s, "filepath", v.path);
  // Only a dump of exactly one frame gets a "skip".
  if (v.count == 1) grab_put_int(s, "skip", 10);
  grab_set_format(dump, s);
}

}  // namespace

const GrabTool grab_tool = {"grabscale-test", "grabscale", kDefaults, int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  grab_begin();
  const char* program = argc > 0 ? argv[0] : "grabscale";
  GrabArgs args;
  int taken = grab_take_args(argc, argv, &args);
  if (taken <= 0) {
    // 0 means that the INI file was just written: the usage is shown and the status is 0. A
    // failure has been traced already and ends with status 1.
    if (taken == 0) grab_print_help(program);
    return grab_leave(&args, taken == 0 ? 0 : 1);
  }
  if (args.count < kArgCount) {
    grab_print_help(program);
    return grab_leave(&args, 0);
  }
  Values v;
  if (!Parse(args, &v)) {
    grab_print_help(program);
    return grab_leave(&args, 1);
  }

  pvx_pipe* pipe = grab_new_pipe(grab_pvx_handler);
  Build(pipe, v);
  grab_run(pipe);
  grab_finish(pipe, &args, true);
  return 0;
}
