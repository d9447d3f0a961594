// The frame of the camera test tools: the values from the command line or
// from an INI file named after the program, the pipe's plug-ins and
// properties, the run until Ctrl-C and the teardown.
//
// Each tool is one program built from its own source and these files, so
// each carries its own copy. A tool defines `grab_tool` (its trace names and
// INI defaults), checks and parses its values, builds its pipe and calls
// grab_run and grab_finish.
#pragma once

#include <signal.h>
#include <stdint.h>

#include "libpvxcore/libpvxcore.h"

// One line of a tool's INI defaults; a key with "[" is a section line.
struct GrabIniItem {
  const char* key;
  const char* value;
};

struct GrabTool {
  const char* module;  // trace module ("grabview-test")
  const char* source;  // source name in traces ("grabview")
  const GrabIniItem* defaults;
  int default_count;
};

// Each program's own.
extern const GrabTool grab_tool;

// An INI value is held in at most this many characters.
constexpr int GRAB_VALUE_MAX = 63;

// ---- The argument array: index 0 the program path, then the values ----
struct GrabArgs {
  int count = 0;            // with the program path
  char** values = nullptr;  // count strings (JNX_Malloc)
};

// Trace start (filter from JNX_TRACE) and line-buffered standard output, so
// that printed lines and trace lines come out in order.
void grab_begin();

// "%s.ini" of the program path as typed; under a board root a program path
// inside the root is read as its board path, so the file beside the program
// is meant.
void grab_ini_path(const char* program, char* out, int size);

// The values of "%s.ini" of the program path. Missing: the defaults are
// written (create_ini) and null returned with *count 0. Else every line that
// carries a value gives the next value, in file order, cut to
// GRAB_VALUE_MAX characters; *count includes the program path. Null with
// *count -1 when the file cannot be created or memory runs out (traced).
char** set_ini(const char* program, int* count);
// Writes the tool's defaults to path: 0, or -1 (traced) when the file
// cannot be created or written.
int create_ini(const char* path);

// The values: from the command line when it has any, else from the INI file.
// 1 with *args filled; 0 when the INI file was just written (the tool prints
// its usage and ends with status 0); -1 on a failure (status 1).
int grab_take_args(int argc, char** argv, GrabArgs* args);
void grab_free_args(GrabArgs* args);
// Ends a tool that does not run: frees the array and ends the trace; status.
int grab_leave(GrabArgs* args, int status);

// Value index as a decimal number; false after printing which value is not
// one.
bool grab_number(const GrabArgs& args, int index, const char* what, int* out);

// The channel count of value 1 against the maximum and the values present
// (per_channel each after it): false after "invalid arguments num(%d)".
// A negative count is refused too. *ini_path: the value after the last
// channel, or null.
bool grab_check_channels(const GrabArgs& args, int max_channels, int per_channel, int* total, const char** ini_path);
// A pixel code of 1 to max_code; false after "invalid clolor format ...".
bool grab_check_pixel(int code, int max_code, int width, int height, int fps, int buffers);

// ---- Signals, bus ----
extern volatile sig_atomic_t grab_stop;
// SIGINT: sets grab_stop.
void grab_int_signal(int signal);

// The bus handler of grabscale and grabscaleview: traces states quietly and
// errors with their category.
int grab_pvx_handler(pvx_pipe* pipe, void* user, uint32_t param, const char* text, int32_t code, const char* str);

// The number formed by the decimal digits at the end of a device name
// ("/dev/video12" gives 12); 0 without digits.
int get_ch_from_devname(const char* name);

// ---- Plug-ins and properties ----
// A plug-in of kind named "%s_%02d" of stem and channel, added to the pipe.
pvx_plugin* grab_add(pvx_pipe* pipe, const char* kind, const char* stem, int channel);
void grab_put_int(pvx_structure* s, const char* key, int32_t value);
void grab_put_string(pvx_structure* s, const char* key, const char* value);
void grab_put_flag(pvx_structure* s, const char* key, bool value);
void grab_put_rect(pvx_structure* s, const char* key, int32_t x, int32_t y, int32_t w, int32_t h);
// "v4l2fmt" with the capture's device, size, rate (fps_d fps, fps_n 1),
// buffers, four-character code and "io" 1; the tool adds the rest.
pvx_structure* grab_capture_format(const char* device, int width, int height, int fps, int buffers,
                                   const char* fourcc);
// Hands the properties to the plug-in and deletes the structure.
void grab_set_format(pvx_plugin* plugin, pvx_structure* s);

// Starts the framework with the plug-in cache of PVX_PLGCACHE_PATH: a new
// pipe "pipe" with the handler on its bus.
pvx_pipe* grab_new_pipe(pvx_bus_handler handler);
// Runs the pipe, installs the SIGINT handler and sleeps in 100 ms steps
// until grab_stop is set.
void grab_run(pvx_pipe* pipe);
// Stops and deletes the pipe, ends the framework and the trace and prints the
// memory trace; the argument array is freed first, the settings store
// unloaded last when unload_settings.
void grab_finish(pvx_pipe* pipe, GrabArgs* args, bool unload_settings);
