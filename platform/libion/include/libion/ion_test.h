// What tests see of the cache flush stand-in: the calls made in this process.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Calls of ion_flushCache since the last reset (null addresses included).
__attribute__((visibility("default"))) uint64_t ion_test_flush_count(void);
// Bytes named by those calls.
__attribute__((visibility("default"))) uint64_t ion_test_flush_bytes(void);
__attribute__((visibility("default"))) void ion_test_reset(void);

#ifdef __cplusplus
}  // extern "C"
#endif
