// State shared by the files of the pipeline set-up layer.
#pragma once

#include "libpvxblackbox/libpvxblackbox.h"

// The media configuration last built (cleared until the first start).
VvrMediaConfig& VvrMedia(void);
