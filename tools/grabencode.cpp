// grabencode: captures up to five cameras, encodes each (H.264, H.265, MJPEG
// or JPEG) and writes the coded stream to a file; a second branch feeds a
// fake sink.
//
//   grabencode TOTAL {DEVICE WIDTH HEIGHT FPS BUFFERS PIXELFORMAT CODEC MBITS COUNT PATH}...
//
// Without values it reads grabencode.ini beside its path (written with the
// defaults when missing). ENC_CLK sets channel 0's encoder clock. Runs until
// Ctrl-C.
#include <stdio.h>

#include "common/decimal.h"
#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"
#include "grabencode_bus.h"

namespace {

const GrabIniItem kDefaults[] = {
    {"total_channel", "1"}, {"[ch0]", ""},       {"device", "/dev/video0"}, {"width", "2560"},
    {"height", "1440"},     {"fps", "30"},       {"buffers", "3"},          {"pixelformat", "6"},
    {"codec", "1"},         {"bitrate", "1"},    {"dump_count", "30"},      {"dump_path", "./grabencode.264"},
};

constexpr int kMaxChannels = 5;
// The most Mbit/s whose bit rate an int holds.
constexpr int kMaxMbits = 2147;

void print_help(const char*) {
  printf("This is v4l2src video capture test application.\n");
  printf("Usage:\n");
  printf("grabencode [total channel] [device] [width] [height] [fps] [buffers] [pixelformat] [codec] [bitrate] "
         "[dump count][dump path]\n");
  printf("total channel : 1 ~ %d\n", kMaxChannels);
  printf("device : video capture device (/dev/videoN)\n");
  printf("width : capture width\n");
  printf("height : capture height\n");
  printf("fps : capture frame rate\n");
  printf("buffers : capture buffer count\n");
  printf("pixelformat : 1 ~ 6\n");
  grab_print_pixel_codes(6);
  printf("codec : 1 ~ 2\n");
  grab_print_codec_codes(4);
  printf("bitrate : encoding bitrate ( Mbps ) 1~ \n");
  printf("dump count : -1( none ) 0 (infinity) 1~\n");
  printf("path : encoded stream dump to path\n");
}

GrabCodedChannel channels[kMaxChannels];

// Pixel codes 1-6 and codec codes 1-4; the bit rate in Mbit/s.
bool Parse(const GrabArgs& a, int ch, int base) {
  GrabCodedChannel* c = &channels[ch];
  if (!grab_parse_coded(a, base, 6, 4, c)) return false;
  if (c->bitrate < -kMaxMbits || c->bitrate > kMaxMbits) {
    printf("invalid bitrate ch(%d): %d Mbps (at most %d)\n", ch, c->bitrate, kMaxMbits);
    return false;
  }
  return true;
}

// ENC_CLK as a number: true with *clk when set (a value that is not a
// number is traced and left out).
bool EncoderClock(int* clk) {
  const char* text = JNX_GetEnv("ENC_CLK");
  if (!text) return false;
  if (bb::ParseDecimal<int>(text, clk)) return true;
  JNX_Trace(grab_tool.module, 0, grab_tool.source, "EncoderClock", "ENC_CLK \"%s\" is not a number; not set\n", text);
  return false;
}

void SetEncoder(pvx_plugin* enc, int ch, const GrabCodedChannel& c) {
  pvx_structure* s = grab_encoder_format(ch, c);
  grab_put_int(s, "min_qp", 20);
  grab_put_int(s, "max_qp", 40);
  grab_put_int(s, "jpeg_qp", 99);
  grab_put_int(s, "bitrate", c.bitrate * 1000000);
  grab_put_int(s, "gop", c.fps);
  int clk = 0;
  if (ch == 0 && EncoderClock(&clk)) grab_put_int(s, "clk", clk);
  grab_set_format(enc, s);
}

// v4l2src -> capqueue -> videoencoder -> tee; tee -> queue1 -> filesink;
// tee -> queue2 -> appsink_<ch>.
void Build(pvx_pipe* pipe, const GrabArgs&, int ch, const char* /*no ISP path*/) {
  const GrabCodedChannel& c = channels[ch];
  char sink_name[32];
  snprintf(sink_name, sizeof sink_name, "appsink_%d", ch);
  // Channels after the first get their number ("v4l2src_01"): the
  // framework refuses a second plug-in of one name.
  auto add = [pipe, ch](const char* kind, const char* name) { return grab_add_named(pipe, kind, name, ch); };
  pvx_plugin* src = add("pvxv4l2src", "v4l2src");
  pvx_plugin* capq = add("pvxqueue", "capqueue");
  pvx_plugin* enc = add("pvxvideoenc", "videoencoder");
  pvx_plugin* tee = add("pvxtee", "tee");
  pvx_plugin* q1 = add("pvxqueue", "queue1");
  pvx_plugin* file = add("pvxfilesink", "filesink");
  pvx_plugin* q2 = add("pvxqueue", "queue2");
  pvx_plugin* app = pvx_plugin_new("pvxfakesink", sink_name);
  pvx_pipe_add_plugin(pipe, app);
  pvx_plugin_link(src, capq);
  pvx_plugin_link(capq, enc);
  pvx_plugin_link(enc, tee);
  pvx_plugin_link(tee, q1);
  pvx_plugin_link(q1, file);
  pvx_plugin_link(tee, q2);
  pvx_plugin_link(q2, app);

  pvx_structure* s = grab_capture_format(c.device, c.width, c.height, c.fps, c.buffers, c.fourcc);
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "mplane", c.pixel == 1 || c.pixel == 6 ? 2 : 0);
  grab_set_format(src, s);

  SetEncoder(enc, ch, c);

  s = pvx_structure_new("filefmt");
  if (c.codec == 3 || c.codec == 4) grab_put_int(s, "multifile", 1);  // MJPEG, JPEG
  grab_put_string(s, "filepath", c.path);
  grab_put_int(s, "count", c.count);
  grab_set_format(file, s);
}

}  // namespace

const GrabTool grab_tool = {"v4l2srcenc-test", "grabencode", kDefaults, int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  return grab_channel_main(argc, argv,
                           {kMaxChannels, 1, GRAB_CODED_VALUES, nullptr, print_help, nullptr, Parse, Build,
                            test_pvx_handler, nullptr, false});
}
