// The utility library: CPU-usage sampling, an INI file reader and signal
// registration.
//
// CPU-usage sampling.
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

// ---- INI files: "key = value" lines, "[section]" lines, comments
// beginning with '#' or ';', read one line at a time ----
typedef struct JNXUTIL_INI JNXUTIL_INI;

constexpr int JNXUTIL_INI_TEXT = 128;  // key and value buffers, with the NUL

// Opens the file (board path) for reading. Null when it cannot be opened
// (logged at level 1; a missing file is an ordinary answer for its callers).
JNXUTIL_INI* JNXUtil_INIOpen(const char* path);
// Reads the next line. 1: a line was read; *valid is 1 when it is a
// "key = value" line (blanks around key and value cut, each cut to 127
// characters; the value may be empty), else 0 with key and value empty
// (blank, comment, section or a line without '=' or without a key). 0: end of
// the file. -1: a missing argument (logged).
int JNXUtil_INIParseLine(JNXUTIL_INI* ini, char key[JNXUTIL_INI_TEXT], char value[JNXUTIL_INI_TEXT], int* valid);
// Back to the first line. 1, or -1 for a null handle or a failed seek (logged).
int JNXUtil_INIReset(JNXUTIL_INI* ini);
// Closes the file; null is ignored. 1.
int JNXUtil_INIClose(JNXUTIL_INI* ini);

// ---- Signals ----
typedef void (*JNXUTIL_SIG_HANDLER)(int signal);

// Installs handler for signal with sigaction (no flags, nothing blocked
// while it runs; it stays installed). 1, or 0 (logged) for a null handler or
// a signal sigaction refuses.
int JNXUtil_RegSigHandler(int signal, JNXUTIL_SIG_HANDLER handler);

}  // extern "C"
