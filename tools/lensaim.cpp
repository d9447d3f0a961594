// lensaim: lens focusing on the bench. Captures up to five cameras, passes
// each picture through the text filter, encodes it when the camera does not
// deliver the codec itself, and sends the stream on the network interface
// while writing it to a file.
//
//   lensaim TOTAL ETHNAME {DEVICE WIDTH HEIGHT FPS BUFFERS PIXELFORMAT CODEC BITRATE COUNT PATH}... [ISPCFG]
//
// Without values it reads lensaim.ini beside its path (written with the
// defaults when missing). The trace filter is always "*:2". Runs until
// Ctrl-C.
#include <stdint.h>
#include <stdio.h>

#include <climits>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"

namespace {

const GrabIniItem kDefaults[] = {
    {"total_channel", "1"},
    {"[ch0]", ""},
    {"ethname", "eth0"},
    {"device", "/dev/video0"},
    {"width", "2560"},
    {"height", "1440"},
    {"fps", "30"},
    {"buffers", "5"},
    {"pixelformat", "6"},
    {"codec", "1"},
    {"bitrate", "14000000"},
    {"dump_count", "0"},
    {"dump_path", "/mnt/mmc"},
    {"ispcfg", "/mnt/blackbox/bin/isp-ini/linear/sc4233p/v5_qj_normal_isp_data.ini"},
};

constexpr int kMaxChannels = 5;
constexpr int kEthname = 2;  // the value before the channels

void lensaim_print_help(const char* program) {
  printf("This is focus application.\n");
  printf("Usage:\n");
  printf("%s [total channel] [ethname] [device] [width] [height] [fps] [buffers] [pixelformat] [codec] [bitrate] "
         "[dump count] [dump path] [ispcfg]\n\n",
         program);
  printf("total channel : 1 ~ %d\n", kMaxChannels);
  printf("ethernet : ehternet device name ( eth1 )\n");
  printf("device : video capture device (/dev/videoN)\n");
  printf("width : capture width\n");
  printf("height : capture height\n");
  printf("fps : capture frame rate\n");
  printf("buffers : capture buffer count\n");
  printf("pixelformat : 1 ~ 6\n");
  grab_print_pixel_codes(7);
  printf("codec : 1 ~ 2\n");
  grab_print_codec_codes(3);
  printf("bitrate : video encoding bitrate\n");
  printf("dump count : -1( none ) 0 (infinity) 1~\n");
  printf("path : encoded stream dump to path\n");
  printf("ispcfg : isp config path (optional)\n");
}

// The text filter's data callback: it draws nothing.
int lensaim_TextCallBack(void*, void*, pvx_buffer*) { return 0; }

int lensaim_pvx_handler(pvx_pipe*, void*, uint32_t, const char*, int32_t, const char*) { return 0; }

void PrintValues(const GrabArgs& args) {
  for (int i = 1; i < args.count; ++i) printf("%dth param : %s\n", i, args.values[i]);
}

GrabCodedChannel channels[kMaxChannels];

// The height the encoder takes: a multiple of 16.
int RoundUp16(int height) { return height <= 0 || height > INT_MAX - 15 ? height : (height + 15) / 16 * 16; }

// Pixel codes 1-7 and codec codes 1-3.
bool Parse(const GrabArgs& a, int ch, int base) {
  GrabCodedChannel* c = &channels[ch];
  if (!grab_parse_coded(a, base, 7, 3, c)) return false;
  c->height = RoundUp16(c->height);
  return true;
}

void SetEncoder(pvx_plugin* enc, int ch, const GrabCodedChannel& c) {
  pvx_structure* s = grab_encoder_format(ch, c);
  grab_put_int(s, "min_qp", 25);
  grab_put_int(s, "max_qp", 50);
  grab_put_int(s, "bitrate", c.bitrate);
  grab_put_int(s, "gop", c.fps);
  grab_set_format(enc, s);
}

bool SameFormat(const char* a, const char* b) {
  if (!a || !b) return a == b;
  for (int i = 0; i < 4; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// v4l2src -> capqueue -> textfilter -> [encq -> videoencoder ->] tee;
// tee -> queue1 -> filesink; tee -> queue2 -> avbsink.
void Build(pvx_pipe* pipe, const GrabArgs& args, int ch, const char* ini_path) {
  const GrabCodedChannel& c = channels[ch];
  bool encode = !SameFormat(c.fourcc, c.coding ? c.coding->fourcc : nullptr);
  // Channels after the first get their number ("v4l2src_01"): the framework
  // refuses a second plug-in of one name.
  auto add = grab_add_named;
  pvx_plugin* src = add(pipe, "pvxv4l2src", "v4l2src", ch);
  pvx_plugin* capq = add(pipe, "pvxqueue", "capqueue", ch);
  pvx_plugin* text = add(pipe, "pvxfakefilter", "textfilter", ch);
  pvx_plugin* encq = encode ? add(pipe, "pvxqueue", "encq", ch) : nullptr;
  pvx_plugin* enc = encode ? add(pipe, "pvxvideoenc", "videoencoder", ch) : nullptr;
  pvx_plugin* tee = add(pipe, "pvxtee", "tee", ch);
  pvx_plugin* q1 = add(pipe, "pvxqueue", "queue1", ch);
  pvx_plugin* file = add(pipe, "pvxfilesink", "filesink", ch);
  pvx_plugin* q2 = add(pipe, "pvxqueue", "queue2", ch);
  pvx_plugin* avb = add(pipe, "pvxavbsink", "avbsink", ch);
  pvx_plugin_link(src, capq);
  pvx_plugin_link(capq, text);
  if (encode) {
    pvx_plugin_link(text, encq);
    pvx_plugin_link(encq, enc);
    pvx_plugin_link(enc, tee);
  } else {
    pvx_plugin_link(text, tee);
  }
  pvx_plugin_link(tee, q1);
  pvx_plugin_link(q1, file);
  pvx_plugin_link(tee, q2);
  pvx_plugin_link(q2, avb);

  pvx_structure* s = grab_capture_format(c.device, c.width, c.height, c.fps, c.buffers, c.fourcc);
  grab_put_int(s, "channel", ch);
  grab_put_int(s, "mplane", c.pixel == 1 || c.pixel == 6 ? 2 : c.pixel == 5 ? 1 : 0);
  grab_put_int(s, "useisp", 1);
  grab_put_int(s, "wdr", 0);
  grab_put_int(s, "rotate", 0);
  if (ini_path) grab_put_string(s, "ini_path", ini_path);
  grab_set_format(src, s);

  // The user word carries the picture's size: width in the high half.
  s = pvx_structure_new("textfmt");
  uintptr_t size = (uintptr_t(uint32_t(c.width) & 0xffff) << 16) | (uint32_t(c.height) & 0xffff);
  pvx_callback callback{reinterpret_cast<pvx_func>(lensaim_TextCallBack), reinterpret_cast<void*>(size)};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof callback, &callback);
  grab_set_format(text, s);

  if (encode) SetEncoder(enc, ch, c);

  s = pvx_structure_new("filefmt");
  grab_put_string(s, "filepath", c.path);
  grab_put_int(s, "count", c.count);
  grab_set_format(file, s);

  s = pvx_structure_new("avbfmt");
  grab_put_string(s, "ethname", args.values[kEthname]);
  grab_set_format(avb, s);
}

}  // namespace

const GrabTool grab_tool = {"lensaim", "lensaim", kDefaults, int(sizeof kDefaults / sizeof kDefaults[0])};

int main(int argc, char** argv) {
  return grab_channel_main(argc, argv,
                           {kMaxChannels, 2, GRAB_CODED_VALUES, "*:2", lensaim_print_help, PrintValues, Parse, Build,
                            lensaim_pvx_handler, nullptr, true});
}
