// Whether a video chunk starts a group of pictures, read from its Annex B
// NAL units: an IDR picture or a parameter set (H.264), an IRAP picture or a
// parameter set (H.265).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pvxplayer {

bool IsKeyFrame(int codec_id, const uint8_t* data, size_t size);

}  // namespace pvxplayer
