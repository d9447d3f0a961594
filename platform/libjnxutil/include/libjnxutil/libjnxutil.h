// CPU-usage sampling of the utility library.
//
// A handle keeps the last reading of the kernel's CPU time counters (the
// aggregate "cpu" line of "/proc/stat", read through the board path); each
// sample gives the shares of the time that passed since the reading before.
#pragma once

#include <stdint.h>

extern "C" {

// One sample: the counter line's name ("cpu") and the shares in percent of the
// time since the previous reading: user (with nice), system (with interrupts)
// and everything but idle and I/O wait.
struct JNXUTIL_CPU_USAGE {
  char name[8];
  int32_t user;
  int32_t system;
  int32_t total;
};

typedef struct JNXUTIL_CPU_HANDLE JNXUTIL_CPU_HANDLE;

// Takes the first reading. Null (logged) when the counters cannot be read.
JNXUTIL_CPU_HANDLE* JNXUTIL_UsageCpuOpen(void);
// Reads the counters again and fills *out with the shares since the last
// reading. 1 with a sample; 0 when no time has passed since then (nothing
// filled); -1 (logged) when the counters cannot be read or a pointer is missing.
int JNXUTIL_UsageCpuGet(JNXUTIL_CPU_HANDLE* handle, JNXUTIL_CPU_USAGE* out);
// Frees the handle; a null handle is ignored. 1.
int JNXUTIL_UsageCpuClose(JNXUTIL_CPU_HANDLE* handle);

}  // extern "C"
