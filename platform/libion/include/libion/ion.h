// The board's ion memory library: what the media plug-ins call directly.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes back and drops the CPU cache lines of [address, address + size).
// 0, or -1 for a null address.
__attribute__((visibility("default"))) int ion_flushCache(void* address, size_t size);

#ifdef __cplusplus
}  // extern "C"
#endif
