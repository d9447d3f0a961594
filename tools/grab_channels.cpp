// Channel values shared by several tools: the dumped channels (grabstore,
// grabscaleview), the display window, and the channels of the tools that
// code their pictures (lensaim, grabencode) with the usage lines of their
// codes and the encoder's format.
#include <stdio.h>

#include "grab_frame.h"

namespace {

// The position is the code the user types: code n is entry n - 1. kPixelText must keep the same
// order, or the usage lines would describe the wrong format.
const char* const kPixelFourcc[] = {"NV12", "PJPG", "MJPG", "YUYV", "I420", "NV21", "H264"};
const char* const kPixelText[] = {
    "('N', 'V', '1', '2') UV Combine Y/CbCr 4:2:0", "('P', 'J', 'P', 'G') JPEG",
    "('M', 'J', 'P', 'G') Motion-JPEG",             "('Y', 'U', 'Y', 'V') YUV 4:2:2",
    "('I', '4', '2', '0') Y/Cb/Cr 4:2:0",           "('N', 'V', '2', '1') VU Combine Y/CrCb 4:2:0",
    "('H', '2', '6', '4') H.264 Bitstream",
};
// Codes work as for the pixel formats, so kCodecText has to list the codecs in this order.
const GrabCodec kCodecs[] = {{"H264", 2, 41}, {"H265", 1, 50}, {"MJPG", 0, 0}, {"JPEG", 0, 0}};
const char* const kCodecText[] = {
    "JNX_FOURCC_H264 ('H', '2', '6', '4') H.264",
    "JNX_FOURCC_H265 ('H', '2', '6', '5') H.265",
    "JNX_FOURCC_MJPG ('M', 'J', 'P', 'G') MJPEG",
    "JNX_FOURCC_JPEG ('J', 'P', 'E', 'G') JPEG",
};
// The print functions index the text tables up to these counts, so an entry added to one table
// needs its partner in the other.
constexpr int kPixels = int(sizeof kPixelFourcc / sizeof kPixelFourcc[0]);
constexpr int kCodecCount = int(sizeof kCodecs / sizeof kCodecs[0]);

// Offsets from a channel's first argument, in command-line order, so the width is at base + 1 and
// the path at base + 9. Inserting a name moves the ones behind it.
enum CodedArg { kDevice, kWidth, kHeight, kFps, kBuffers, kPixel, kCodec, kBitrate, kCount, kPath };
enum DumpArg { kDumpDevice, kDumpWdr, kDumpRot, kDumpWidth, kDumpHeight, kDumpFps, kDumpBuffers, kDumpPixel,
               kDumpCount, kDumpPath };

}  // namespace

// The caller must have checked that the values reach base + kDumpPath. The first number that
// grab_number refuses ends the chain, and the fields after it are left as they were.
bool grab_parse_dump(const GrabArgs& a, int base, GrabDumpChannel* c) {
  c->device = a.values[base + kDumpDevice];
  c->path = a.values[base + kDumpPath];
  return grab_number(a, base + kDumpWdr, "wdr", &c->wdr) && grab_number(a, base + kDumpRot, "rot", &c->rot) &&
         grab_number(a, base + kDumpWidth, "width", &c->width) &&
         grab_number(a, base + kDumpHeight, "height", &c->height) && grab_number(a, base + kDumpFps, "fps", &c->fps) &&
         grab_number(a, base + kDumpBuffers, "buffers", &c->buffers) &&
         grab_number(a, base + kDumpPixel, "pixelformat", &c->pixel) &&
         grab_number(a, base + kDumpCount, "dump count", &c->count);
}

// Writes the window twice, as one rectangle and as single numbers, from the same arguments so that
// the two agree.
void grab_put_window(pvx_structure* s, int x, int y, int w, int h, int zorder) {
  grab_put_rect(s, "disprect", x, y, w, h);
  grab_put_int(s, "dispx", x);
  grab_put_int(s, "dispy", y);
  grab_put_int(s, "dispw", w);
  grab_put_int(s, "disph", h);
  grab_put_int(s, "dispzorder", zorder);
}

// Fails only when a number is refused by grab_number. A pixel or codec code outside the tool's
// range still returns true and leaves fourcc or coding null.
bool grab_parse_coded(const GrabArgs& a, int base, int max_pixel, int max_codec, GrabCodedChannel* c) {
  c->device = a.values[base + kDevice];
  c->path = a.values[base + kPath];
  if (!(grab_number(a, base + kWidth, "width", &c->width) && grab_number(a, base + kHeight, "height", &c->height) &&
        grab_number(a, base + kFps, "fps", &c->fps) && grab_number(a, base + kBuffers, "buffers", &c->buffers) &&
        grab_number(a, base + kPixel, "pixelformat", &c->pixel) && grab_number(a, base + kCodec, "codec", &c->codec) &&
        grab_number(a, base + kBitrate, "bitrate", &c->bitrate) &&
        grab_number(a, base + kCount, "dump count", &c->count)))
    return false;
  // A tool may offer fewer codes than the tables hold but not more; the cap keeps the lookups
  // below inside the tables.
  if (max_pixel > kPixels) max_pixel = kPixels;
  if (max_codec > kCodecCount) max_codec = kCodecCount;
  // With max_pixel 4, code 4 gives entry 3, YUYV, while 0 and 5 give null.
  c->fourcc = c->pixel >= 1 && c->pixel <= max_pixel ? kPixelFourcc[c->pixel - 1] : nullptr;
  // Points into the static table, so it stays valid and must not be freed.
  c->coding = c->codec >= 1 && c->codec <= max_codec ? &kCodecs[c->codec - 1] : nullptr;
  return true;
}

// Prints i + 1, the same code counted from 1 that grab_parse_coded turns back into an index.
void grab_print_pixel_codes(int last) {
  for (int i = 0; i < last && i < kPixels; ++i) printf("  %d : %s\n", i + 1, kPixelText[i]);
}

void grab_print_codec_codes(int last) {
  for (int i = 0; i < last && i < kCodecCount; ++i) printf("  %d : %s\n", i + 1, kCodecText[i]);
}

// The caller owns the structure; grab_set_format would delete it after use. Input and encoded size
// are both the channel's size, and the rate goes out as a pair, so 30 frames become 30 and 1.
pvx_structure* grab_encoder_format(int index, const GrabCodedChannel& c) {
  pvx_structure* s = pvx_structure_new("encfmt");
  grab_put_int(s, "index", index);
  grab_put_int(s, "width", c.width);
  grab_put_int(s, "height", c.height);
  grab_put_int(s, "encwidth", c.width);
  grab_put_int(s, "encheight", c.height);
  grab_put_fourcc(s, "infourcc", c.fourcc);
  // Without a codec the fourcc is written as the integer 0 by grab_put_fourcc, and profile and
  // level are 0 as well.
  grab_put_fourcc(s, "encfourcc", c.coding ? c.coding->fourcc : nullptr);
  grab_put_int(s, "profile", c.coding ? c.coding->profile : 0);
  grab_put_int(s, "level", c.coding ? c.coding->level : 0);
  grab_put_int(s, "fps_d", c.fps);
  grab_put_int(s, "fps_n", 1);
  return s;
}
