/*
 * Copies encoder properties from a structure into EncodeSettings, narrowing most 64-bit numbers to
 * int and holding the QP and JPEG quality values to their ranges.
 */
#include "encode_props.h"

#include <algorithm>

#include "plugin_props.h"

namespace pvxmedia {

void ReadEncodeSettings(const pvx_structure* st, EncodeSettings* s, int64_t* index, int64_t* clk) {
  int64_t v = 0;
  ReadFourcc(st, "encfourcc", &s->codec);
  ReadFourcc(st, "infourcc", &s->in_fourcc);
  // Clamped before the cast: 4294967936 would otherwise lose its upper bits and pass for 640; here
  // it becomes INT32_MAX.
  auto number = [&](const char* key, int* field) {
    if (pvxplug::ReadNumber(st, key, &v)) *field = int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  number("width", &s->in_w);
  number("height", &s->in_h);
  number("encwidth", &s->out_w);
  number("encheight", &s->out_h);
  number("fps_d", &s->fps_d);
  number("fps_n", &s->fps_n);
  pvxplug::ReadNumber(st, "bitrate", &s->bitrate);
  number("gop", &s->gop);
  // A value out of range is moved to the nearest end, not refused: -5 gives 0.
  if (pvxplug::ReadNumber(st, "min_qp", &v)) s->min_qp = int(std::clamp<int64_t>(v, 0, kMaxVideoQp));
  if (pvxplug::ReadNumber(st, "max_qp", &v)) s->max_qp = int(std::clamp<int64_t>(v, 0, kMaxVideoQp));
  if (pvxplug::ReadNumber(st, "jpeg_qp", &v)) s->jpeg_quality = int(std::clamp<int64_t>(v, 1, 100));
  number("profile", &s->profile);
  number("level", &s->level);
  pvxplug::ReadNumber(st, "index", index);
  pvxplug::ReadNumber(st, "clk", clk);
}

}  // namespace pvxmedia
