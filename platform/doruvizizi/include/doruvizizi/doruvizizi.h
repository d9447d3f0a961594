// Trace, traced memory, files, environment, time and text helpers of the media
// programs and of the pipeline plug-ins they load.
//
// One copy per process: the library is shared, so a plug-in and the program
// that loads it see the same trace filter and the same memory table. Every
// call may come from any thread and accepts null arguments.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define JNX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// ---- Trace ----
// The filter is a list of "module:level" items separated by commas; "*" names
// every module, a module item wins over "*", a later item over an earlier one
// of the same name, and a module without ":level" traces all its levels. A
// line of level n passes when n is at most its module's level. Level 0
// (errors) always passes, also with an empty filter and before JNX_TraceInit.

// Starts the trace with no filter and colour off; flags are kept for the
// trace output (0 in every program). Returns 1.
JNX_API int JNX_TraceInit(int flags);
// Sets the filter (a copy of at most 255 characters); null or "" clears it.
// Returns 1, or 0 before JNX_TraceInit.
JNX_API int JNX_TraceSet(const char* filter);
// Colour of trace lines: 1 on, 0 off. Returns 1, or 0 before JNX_TraceInit.
JNX_API int JNX_TraceColor(int on);
// Ends the trace; the filter is cleared. Returns 1, or 0 when it was not started.
JNX_API int JNX_TraceDeinit(void);

// One trace line "[source] function: text" on standard output, written at
// once (at most 1,023 bytes; a line end is added when text has none). 1 when
// the line passed the filter, 0 when not (or for a null format).
JNX_API int JNX_Trace(const char* module, int level, const char* source, const char* function, const char* format,
                      ...) __attribute__((format(printf, 5, 6)));
// 1 when a line of this module and level would pass.
JNX_API int JNX_TraceEnabled(const char* module, int level);

// State of the trace for its users: 1 while started; the filter ("" for none)
// copied into out (always NUL-terminated when size > 0); the colour switch.
JNX_API int JNX_TraceIsStarted(void);
JNX_API int JNX_TraceGetFilter(char* out, int size);
JNX_API int JNX_TraceGetColor(void);

// ---- Traced memory ----
// Heap blocks tagged with the caller's source and function name. JNX_Free of a
// pointer that is not a live block (a double free, a foreign pointer) is
// logged and the pointer left alone.
JNX_API void* JNX_Malloc(size_t size, const char* source, const char* function);
// Zero-filled; null (logged) when count * size overflows.
JNX_API void* JNX_Calloc(size_t count, size_t size, const char* source, const char* function);
JNX_API void JNX_Free(void* block, const char* source, const char* function);
// Prints the totals (live blocks, live bytes, peak bytes) and, with verbose 1,
// every live block with its size and tags first. Returns the live block count.
JNX_API int JNX_MemTrace(int verbose);

// ---- Files, by board path ----
// fopen(3)-like: mode "r", "w", "a", with "b" and "+" as fopen takes them.
typedef struct JNX_FILE JNX_FILE;
// The file, or null (errno set).
JNX_API JNX_FILE* JNX_FileOpen(const char* path, const char* mode);
// fseek(3): whence SEEK_SET, SEEK_CUR or SEEK_END. 0, or -1.
JNX_API int JNX_FileSeek(JNX_FILE* file, long long offset, int whence);
// The position, or -1.
JNX_API long long JNX_FileTell(JNX_FILE* file);
// Bytes read (0 at the end), or -1 on an error.
JNX_API int JNX_FileRead(JNX_FILE* file, void* data, int size);
// Bytes written (size when whole), or -1 on an error.
JNX_API int JNX_FileWrite(JNX_FILE* file, const void* data, int size);
// 0, or -1 (a failed flush of written data, or a null file).
JNX_API int JNX_FileClose(JNX_FILE* file);

// ---- Time ----
// Milliseconds of the monotonic clock (wraps after 49 days).
JNX_API uint32_t JNX_GetSystemTick(void);
// Sleeps ms milliseconds (signals do not cut it short).
JNX_API void JNX_ThreadSleep(uint32_t ms);

// ---- Environment and text ----
// The value of an environment variable, or null when it is not set.
JNX_API const char* JNX_GetEnv(const char* name);

// The part of text after its last `from` up to the first `to` behind it
// ("/a/b/name.tmp" with '/' and '.' gives "name"), copied into out with its
// NUL. Its length, or -1 (out empty) when text has no `from`, no `to` behind
// it, the part is empty or does not fit size - 1 characters.
JNX_API int JNX_strtrim(const char* text, char from, char to, char* out, int size);

#ifdef __cplusplus
}  // extern "C"
#endif
