// The encoder plug-in's properties ("encfmt") as encoder settings.
#pragma once

#include "libpvxcore/libpvxcore.h"
#include "video_encoder.h"

namespace pvxmedia {

// Keys present in s replace the fields of *settings; "index" and "clk" go to
// *index and *clk.
void ReadEncodeSettings(const pvx_structure* s, EncodeSettings* settings, int64_t* index, int64_t* clk);

}  // namespace pvxmedia
