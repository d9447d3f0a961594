// State shared by the files of the recording-file layer.
#pragma once

#include "libjnxfileman/libjnxfileman.h"

// handle when it is the file manager of one of the cards, else null (a
// handle of a manager that has ended is never used).
JNX_FILEMAN* VvrFileManOf(void* handle);
