// Trace set-up, environment access and text helpers of the media programs.
//
// The trace keeps a filter text (which sources trace) and a colour switch;
// the programs set it once at start from the environment and end it at exit.
// Every call may come from any thread.
#pragma once

extern "C" {

// Starts the trace with no filter and colour off; flags are kept for the
// trace output (0 in every program). Returns 1.
int JNX_TraceInit(int flags);
// Sets the filter (a copy of at most 255 characters); null or "" clears it.
// Returns 1, or 0 before JNX_TraceInit.
int JNX_TraceSet(const char* filter);
// Colour of trace lines: 1 on, 0 off. Returns 1, or 0 before JNX_TraceInit.
int JNX_TraceColor(int on);
// Ends the trace; the filter is cleared. Returns 1, or 0 when it was not started.
int JNX_TraceDeinit(void);

// The value of an environment variable, or null when it is not set.
const char* JNX_GetEnv(const char* name);

// State of the trace for its users: 1 while started; the filter ("" for none)
// copied into out (always NUL-terminated when size > 0); the colour switch.
int JNX_TraceIsStarted(void);
int JNX_TraceGetFilter(char* out, int size);
int JNX_TraceGetColor(void);

// The part of text after its last `from` up to the first `to` behind it
// ("/a/b/name.tmp" with '/' and '.' gives "name"), copied into out with its
// NUL. Its length, or -1 (out empty) when text has no `from`, no `to` behind
// it, the part is empty or does not fit size - 1 characters.
int JNX_strtrim(const char* text, char from, char to, char* out, int size);

}  // extern "C"
