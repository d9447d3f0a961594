/*
 * Searches for 00 00 01 start codes and lets the first NAL unit of a deciding type settle the
 * answer, passing over the others.
 */
#include "key_frame.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace pvxplayer {

bool IsKeyFrame(int codec_id, const uint8_t* data, size_t size) {
  bool hevc = codec_id == AV_CODEC_ID_HEVC;
  // The bound keeps the header byte inside the buffer; fewer than four bytes give false.
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    uint8_t h = data[i + 3];
    if (hevc) {
      int type = (h >> 1) & 0x3f;
      if ((type >= 16 && type <= 21) || (type >= 32 && type <= 34)) return true;
      if (type <= 9) return false;  // the first picture slice decides
    } else {
      int type = h & 0x1f;
      if (type == 5 || type == 7 || type == 8) return true;
      if (type >= 1 && type <= 4) return false;
    }
    i += 2;
  }
  return false;
}

}  // namespace pvxplayer
