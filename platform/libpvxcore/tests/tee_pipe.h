// The framework tests' standard pipe: source -> queue -> tee -> two fake
// sinks, the sinks' data callbacks installed (for the tests, the acceptance
// program and the benchmark).
#pragma once

#include <cstdint>

#include "libpvxcore/libpvxcore.h"

namespace pvxt {

struct TeePipeParts {
  pvx_pipe* pipe;
  pvx_plugin* source;
  pvx_plugin* queue;
  pvx_plugin* tee;
  pvx_plugin* sink1;
  pvx_plugin* sink2;
};

// The plug-ins are named "source", "queue", "tee", "sink1" and "sink2"; the
// sinks call callback with user1 and user2.
TeePipeParts MakeTeePipe(const char* name, pvx_func callback, void* user1, void* user2);

// Hands the test source its counters ("count", "buffers", "size",
// "interval") and the flag "fail-start".
void SetSourceProperties(pvx_plugin* source, uint32_t count, uint32_t buffers, uint32_t size = 64,
                         bool fail = false, uint32_t interval = 0);

}  // namespace pvxt
