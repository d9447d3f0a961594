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

// Trace start (filter from JNX_TRACE, or the fixed filter when given) and
// line-buffered standard output, so that printed lines and trace lines come
// out in order.
void grab_begin(const char* fixed_filter = nullptr);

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
// (leading values, the count first, then per_channel each): false after
// "invalid arguments num(%d)". A negative count is refused too. *ini_path:
// the value after the last channel, or null.
bool grab_check_channels(const GrabArgs& args, int max_channels, int per_channel, int* total, const char** ini_path,
                         int leading = 1);
// A pixel code of 1 to max_code; false after "invalid clolor format ..."
// (with "ch(%d): " for a channel of 0 or more).
bool grab_check_pixel(int code, int max_code, int width, int height, int fps, int buffers, int channel = -1);
// PVX_CAPTURE_INPUT_<ch> as a number; 0 when unset or not a number (traced).
int grab_capture_input(int ch);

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
// A plug-in of kind added to the pipe: named name for channel 0, "%s_%02d"
// for the others, as the framework refuses a second plug-in of one name.
pvx_plugin* grab_add_named(pvx_pipe* pipe, const char* kind, const char* name, int channel);
void grab_put_int(pvx_structure* s, const char* key, int32_t value);
void grab_put_string(pvx_structure* s, const char* key, const char* value);
void grab_put_flag(pvx_structure* s, const char* key, bool value);
void grab_put_rect(pvx_structure* s, const char* key, int32_t x, int32_t y, int32_t w, int32_t h);
// "v4l2fmt" with the capture's device, size, rate (fps_d fps, fps_n 1),
// buffers, four-character code (a null code: the number 0) and "io" 1; the
// tool adds the rest.
pvx_structure* grab_capture_format(const char* device, int width, int height, int fps, int buffers,
                                   const char* fourcc);
// A four-character code as a string; a null code as the number 0.
void grab_put_fourcc(pvx_structure* s, const char* key, const char* fourcc);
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

// ---- The run of a tool with channels ----
// Values: the count, leading - 1 more, then per_channel values a channel,
// then the optional ISP path.
struct GrabChannelTool {
  int max_channels;
  int leading;
  int per_channel;
  const char* fixed_filter;  // the trace filter, or null for JNX_TRACE
  void (*print_help)(const char* program);
  // With the values taken, before they are checked; may be null.
  void (*taken)(const GrabArgs& args);
  // Channel ch's values from index base into the tool's own table: false
  // after printing why not.
  bool (*parse)(const GrabArgs& args, int ch, int base);
  // Channel ch's plug-ins, links and properties.
  void (*build)(pvx_pipe* pipe, const GrabArgs& args, int ch, const char* ini_path);
  pvx_bus_handler handler;
  // With the pipe built, before it runs; may be null.
  void (*built)(pvx_pipe* pipe);
  bool unload_settings;
};
// The whole tool: values, checks, the usage on a fault, the pipe of every
// channel, the run until Ctrl-C and the teardown. The exit status.
int grab_channel_main(int argc, char** argv, const GrabChannelTool& tool);

// ---- Dumped channels (grabstore, grabscaleview): DEVICE WDR ROT WIDTH
// HEIGHT FPS BUFFERS PIXELFORMAT COUNT PATH ----
constexpr int GRAB_DUMP_VALUES = 10;
struct GrabDumpChannel {
  const char* device;
  const char* path;
  int wdr, rot, width, height, fps, buffers, pixel, count;
};
// The ten values from index base: false after printing which is no number.
bool grab_parse_dump(const GrabArgs& args, int base, GrabDumpChannel* c);

// ---- Coded channels (lensaim, grabencode): DEVICE WIDTH HEIGHT FPS BUFFERS
// PIXELFORMAT CODEC BITRATE COUNT PATH ----
constexpr int GRAB_CODED_VALUES = 10;
struct GrabCodec {
  const char* fourcc;
  int profile, level;
};
struct GrabCodedChannel {
  const char* device;
  const char* path;
  int width, height, fps, buffers, pixel, codec, bitrate, count;
  const char* fourcc;       // null: format 0
  const GrabCodec* coding;  // null: codec 0
};
// The ten values from index base. Pixel codes 1 to max_pixel (NV12, PJPG,
// MJPG, YUYV, I420, NV21, H264) and codec codes 1 to max_codec (H264 profile
// 2 level 41, H265 profile 1 level 50, MJPG, JPEG) name their formats;
// another code names none. False after printing which value is no number.
bool grab_parse_coded(const GrabArgs& args, int base, int max_pixel, int max_codec, GrabCodedChannel* c);
// The display window: "disprect" and "dispx" "dispy" "dispw" "disph", then
// "dispzorder".
void grab_put_window(pvx_structure* s, int x, int y, int w, int h, int zorder);
// The usage lines of pixel codes 1 to last, and of codec codes 1 to last.
void grab_print_pixel_codes(int last);
void grab_print_codec_codes(int last);
// "encfmt" of channel index's encoder: "index", the size in and out,
// "infourcc", "encfourcc" (null codes: 0), "profile", "level", "fps_d" fps,
// "fps_n" 1; the tool adds the rest.
pvx_structure* grab_encoder_format(int index, const GrabCodedChannel& c);
