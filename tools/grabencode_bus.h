// grabencode's bus handler, in a file of its own so that tests call it.
#pragma once

#include "libpvxcore/libpvxcore.h"

// Errors only: the encoder's by their low byte, others as an unknown
// category. Result 0.
int test_pvx_handler(pvx_pipe* pipe, void* user, uint32_t param, const char* text, int32_t code, const char* str);
