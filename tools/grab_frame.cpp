// The tools' run: trace start, the stop flag and its SIGINT handler, the bus
// handler, the plug-in and property helpers, the run loop and the teardown.
#include <stdio.h>
#include <string.h>

#include <string>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"
#include "libjnxutil/libjnxutil.h"
#include "libqjsysenv/libqjsysenv.h"

// Written by the signal handler and read by the loop in grab_run. volatile makes the loop read it
// afresh, and sig_atomic_t is a type a handler may write.
volatile sig_atomic_t grab_stop = 0;

void grab_begin(const char* fixed_filter) {
  // Line buffering brings each line out at once even when the output goes to a pipe or a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  JNX_TraceInit(0);
  // A tool's fixed filter wins over the environment variable.
  JNX_TraceSet(fixed_filter ? fixed_filter : JNX_GetEnv("JNX_TRACE"));
}

// Sets the flag and nothing else, since little is allowed in a signal handler; the teardown runs
// after grab_run returns.
void grab_int_signal(int) { grab_stop = 1; }

int grab_pvx_handler(pvx_pipe*, void*, uint32_t param, const char* text, int32_t code, const char* str) {
  // Null texts become empty ones, because printing a null through %s is undefined.
  const char* name = text ? text : "";
  const char* what = str ? str : "";
  int category = PVX_ERROR_CATEGORY(code);
  int detail = PVX_ERROR_DETAIL(code);
  const char* module = grab_tool.module;
  const char* source = grab_tool.source;
  // The cast turns a negative code into a large number, so only 0 to 4 take this short path.
  if (uint32_t(code) <= 4) {
    JNX_Trace(module, 1, source, "grab_pvx_handler", "category(%d:%x) code(%d:%x)\n", category, category, detail,
              detail);
    return 0;
  }
  // Negative codes are errors and are traced at level 0, the others at level 1.
  int level = code < 0 ? 0 : 1;
  JNX_Trace(module, level, source, "grab_pvx_handler", "[%s] code:%d str:%s (param:%X)\n", name, code, what, param);
  JNX_Trace(module, level, source, "grab_pvx_handler", "category(%d:%x) code(%d:%x)\n", category, category, detail,
            detail);
  // From here on the code is negative, and the category decides how the error is described.
  if (code >= 0) return 0;
  if (category == PVX_CAT_CAPTURE) {
    if (detail == PVX_CAPTURE_TIMEOUT)
      JNX_Trace(module, 0, source, "grab_pvx_handler", "[%s] timeout (%d)\n", name, code);
    else
      JNX_Trace(module, 0, source, "grab_pvx_handler", "[%s] Unknown error (%d)\n", name, code);
  } else {
    JNX_Trace(module, 0, source, "grab_pvx_handler", "Unknown category [%s] code:%d str:%s (param:%X)\n", name, code,
              what, param);
  }
  return 0;
}

// Reads the digits at the end of the name: /dev/video12 gives 12. A name without digits gives 0,
// the same as /dev/video0.
int get_ch_from_devname(const char* name) {
  if (!name) return 0;
  size_t end = strlen(name), begin = end;
  while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
  int value = 0;
  for (size_t i = begin; i < end; ++i) {
    // Tested before the multiplication so that it cannot overflow: the largest value let through
    // is 214748363, which becomes at most 2147483639.
    if (value > (0x7fffffff - 9) / 10) return 0;  // more digits than an int holds
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

pvx_plugin* grab_add(pvx_pipe* pipe, const char* kind, const char* stem, int channel) {
  char name[64];
  // A stem cap on channel 3 gives cap_03. snprintf cuts the name at 63 characters, so long stems
  // could lose their number.
  snprintf(name, sizeof name, "%s_%02d", stem, channel);
  pvx_plugin* plugin = pvx_plugin_new(kind, name);
  pvx_pipe_add_plugin(pipe, plugin);
  return plugin;
}

// Channel 0 keeps the bare name and later ones get a number: cap, cap_01, cap_02.
pvx_plugin* grab_add_named(pvx_pipe* pipe, const char* kind, const char* name, int channel) {
  if (channel != 0) return grab_add(pipe, kind, name, channel);
  pvx_plugin* plugin = pvx_plugin_new(kind, name);
  pvx_pipe_add_plugin(pipe, plugin);
  return plugin;
}

void grab_put_int(pvx_structure* s, const char* key, int32_t value) {
  pvx_structure_putvar1(PVX_TYPE_INT, s, key, sizeof value, &value);
}

// The size includes the closing zero. value must not be null; a fourcc that may be null goes
// through grab_put_fourcc.
void grab_put_string(pvx_structure* s, const char* key, const char* value) {
  pvx_structure_putvar1(PVX_TYPE_STRING, s, key, uint32_t(strlen(value) + 1), value);
}

void grab_put_flag(pvx_structure* s, const char* key, bool value) {
  // Stored as one byte, so the size handed over does not depend on the size of bool.
  uint8_t flag = value ? 1 : 0;
  pvx_structure_putvar1(PVX_TYPE_FLAG, s, key, sizeof flag, &flag);
}

void grab_put_rect(pvx_structure* s, const char* key, int32_t x, int32_t y, int32_t w, int32_t h) {
  pvx_rect rect{x, y, w, h};
  pvx_structure_putvar1(PVX_TYPE_RECT, s, key, sizeof rect, &rect);
}

pvx_structure* grab_capture_format(const char* device, int width, int height, int fps, int buffers,
                                   const char* fourcc) {
  pvx_structure* s = pvx_structure_new("v4l2fmt");
  grab_put_string(s, "device", device);
  grab_put_int(s, "width", width);
  grab_put_int(s, "height", height);
  grab_put_int(s, "fps_d", fps);
  grab_put_int(s, "fps_n", 1);
  grab_put_int(s, "buffers", buffers);
  grab_put_fourcc(s, "pixelformat", fourcc);
  grab_put_int(s, "io", 1);
  return s;
}

// A null fourcc is written as the integer 0, so the type under this key changes with the argument.
void grab_put_fourcc(pvx_structure* s, const char* key, const char* fourcc) {
  if (fourcc)
    grab_put_string(s, key, fourcc);
  else
    grab_put_int(s, key, 0);
}

// Takes the structure over: it is deleted here, and the caller must not use it again.
void grab_set_format(pvx_plugin* plugin, pvx_structure* s) {
  pvx_plugin_setformat(plugin, s);
  pvx_object_delete(s);
}

pvx_pipe* grab_new_pipe(pvx_bus_handler handler) {
  pvx_init(JNX_GetEnv("PVX_PLGCACHE_PATH"));
  pvx_pipe* pipe = pvx_pipe_new("pipe");
  // Set before grab_run starts the pipe, so messages from the start-up reach the handler too.
  pvx_pipe_set_bus_handler(pipe, handler, nullptr);
  return pipe;
}

// Blocks until SIGINT sets grab_stop; the loop sees the flag when its current sleep ends.
void grab_run(pvx_pipe* pipe) {
  pvx_pipe_set_state(pipe, PVX_STATE_PLAYING);
  JNXUtil_RegSigHandler(SIGINT, grab_int_signal);
  JNX_Trace(grab_tool.module, 1, grab_tool.source, "grab_run", "running; Ctrl-C stops\n");
  while (!grab_stop) JNX_ThreadSleep(100);
}

// The order matters: the pipe is stopped before it is deleted, and deleted before the framework
// ends. Tracing is closed only after the last message, and the settings are unloaded last, if the
// tool asks for it.
void grab_finish(pvx_pipe* pipe, GrabArgs* args, bool unload_settings) {
  const char* module = grab_tool.module;
  const char* source = grab_tool.source;
  grab_free_args(args);
  pvx_pipe_set_state(pipe, PVX_STATE_NULL);
  JNX_Trace(module, 1, source, "grab_finish", "pipe stopped\n");
  pvx_object_delete(pipe);
  JNX_Trace(module, 1, source, "grab_finish", "pipe deleted\n");
  pvx_deinit();
  JNX_Trace(module, 1, source, "grab_finish", "framework ended\n");
  JNX_TraceDeinit();
  JNX_MemTrace(1);
  if (unload_settings) sysenv_unload();
}

int grab_channel_main(int argc, char** argv, const GrabChannelTool& t) {
  grab_begin(t.fixed_filter);
  // argv may be empty, and the tool's source name then stands in for the program name.
  const char* program = argc > 0 ? argv[0] : grab_tool.source;
  GrabArgs args;
  int taken = grab_take_args(argc, argv, &args);
  // 0 means that help was wanted, which prints it and exits with 0; a negative result exits with 1
  // and prints no help here.
  if (taken <= 0) {
    if (taken == 0) t.print_help(program);
    return grab_leave(&args, taken == 0 ? 0 : 1);
  }
  if (t.taken) t.taken(args);
  int total = 0;
  const char* ini_path = nullptr;
  bool ok = grab_check_channels(args, t.max_channels, t.per_channel, &total, &ini_path, t.leading);
  // With 1 leading value and 10 per channel, channel 2 starts at 1 + 1 + 20 = 22. The loop stops
  // at the first channel that fails.
  for (int ch = 0; ok && ch < total; ++ch) ok = t.parse(args, ch, 1 + t.leading + t.per_channel * ch);
  if (!ok) {
    t.print_help(program);
    return grab_leave(&args, 1);
  }
  // The framework is started only after every channel has parsed, so the exits above need
  // grab_leave and not grab_finish.
  pvx_pipe* pipe = grab_new_pipe(t.handler);
  for (int ch = 0; ch < total; ++ch) t.build(pipe, args, ch, ini_path);
  if (t.built) t.built(pipe);
  grab_run(pipe);
  // Frees the arguments as well, so they stay valid through build and the whole run.
  grab_finish(pipe, &args, t.unload_settings);
  return 0;
}
