// dsmprobe: the driver-monitoring plug-in on a camera of the board root,
// a line per frame. Built with the tests, not installed.
//
//   dsmprobe [--device /dev/videoN] [--size WxH] [--fps N] [--frames N]
//            [--detect-mode N] [--min-face PX] [--seconds S]
//
// Runs pvxv4l2src -> pvxqueue -> "dsmfilter" -> pvxfakesink with the plug-ins
// of the cache that PVX_PLGCACHE_PATH names (JNX_TRACE filters the trace),
// until the camera's frame number N - 1 has been analysed (or S seconds,
// 60 + N / fps by default, have passed). Each frame:
//   frame SEQ ts MS state S eyes E0 E1 a A0 B0 A1 B1 angle DEG
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "common/decimal.h"
#include "doruvizizi/doruvizizi.h"
#include "libgazewatch/dsm_result.h"
#include "libpvxcore/libpvxcore.h"

namespace {

// Links a camera source, a queue, the filter and a sink into one pipe, prints a line for each
// analysed frame and turns the outcome into the exit status. The pipe's callbacks get a pointer to
// one Probe and change it under its lock, while main sleeps on the condition variable until the
// last wanted frame, a bus error or the time limit. The pipe is stopped and deleted before the
// final count is read.
struct Probe {
  std::mutex lock;
  std::condition_variable cv;
  uint32_t frames = 0;  // wanted
  uint32_t seen = 0;
  bool done = false;
  bool failed = false;
};

// The end is judged by the frame's number, not by how many came: with 100 wanted, number 99 or
// higher finishes the run even if earlier ones were dropped, so seen can be lower than frames.
int OnData(void*, void* user, DsmFrameResult* r, pvx_buffer*) {
  auto* p = static_cast<Probe*>(user);
  // Ten numbers of at most 11 characters plus the fixed words stay well below 200, so n is the
  // full length and fwrite never reads past the buffer.
  char line[200];
  int n = snprintf(line, sizeof line, "frame %u ts %u state %d eyes %d %d a %d %d %d %d angle %d\n", r->second_word,
                   r->time_stamp, r->state, DsmEyeState(r, 0), DsmEyeState(r, 1), r->eye0_a, r->eye0_b, r->eye1_a,
                   r->eye1_b, r->angle);
  fwrite(line, 1, size_t(n), stdout);
  // Flushed per frame so that a reader on a pipe sees each line at once.
  fflush(stdout);
  std::lock_guard<std::mutex> lk(p->lock);
  ++p->seen;
  if (r->second_word + 1 >= p->frames) p->done = true;
  p->cv.notify_all();
  return 0;
}

int OnBus(pvx_pipe*, void* user, uint32_t param, const char* text, int32_t code, const char* str) {
  auto* p = static_cast<Probe*>(user);
  // Codes from 0 to PVX_MSG_EOS stay quiet; higher ones are printed only, and negative ones also
  // end the wait.
  if (code > PVX_MSG_EOS || code < 0) fprintf(stderr, "bus: %s: %s (code %d, %u)\n", text ? text : "", str ? str : "", code, param);
  if (code < 0) {
    std::lock_guard<std::mutex> lk(p->lock);
    p->failed = true;
    p->cv.notify_all();
  }
  return 0;
}

void PutInt(pvx_structure* s, const char* key, int32_t v) { pvx_structure_putvar1(PVX_TYPE_INT, s, key, sizeof v, &v); }
void PutU32(pvx_structure* s, const char* key, uint32_t v) {
  pvx_structure_putvar1(PVX_TYPE_COUNTER, s, key, sizeof v, &v);
}

void Usage() {
  fprintf(stderr,
          "Usage: dsmprobe [--device /dev/videoN] [--size WxH] [--fps N] [--frames N]\n"
          "                [--detect-mode N] [--min-face PX] [--seconds S]\n");
}

// Writes *out only on success, so a default survives a bad text. The callers pass lo of 0 or more,
// which keeps the cast from long harmless.
bool ParseU32(const std::string& s, long lo, long hi, uint32_t* out) {
  long v;
  if (!bb::ParseDecimal<long>(s, lo, hi, &v)) return false;
  *out = uint32_t(v);
  return true;
}

// Splits at the first x: "640x480" gives 640 and 480, each held to 16..4096. The width may already
// be stored when the height fails.
bool ParseSize(const std::string& s, uint32_t* w, uint32_t* h) {
  size_t x = s.find('x');
  return x != std::string::npos && ParseU32(s.substr(0, x), 16, 4096, w) &&
         ParseU32(s.substr(x + 1), 16, 4096, h);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the pipe is made, as it may change the environment, which must not happen beside
  // running threads.
  BoardInit();
  std::string device = "/dev/video0";
  uint32_t width = 640, height = 480, fps = 10, frames = 100, detect_mode = 0, min_face = 80, seconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Each option needs a value, so an option at the end of the line leaves v null and leads to
    // the usage text and status 2.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = v != nullptr;
    if (!ok) {
    } else if (a == "--device") {
      device = v;
    } else if (a == "--size") {
      ok = ParseSize(v, &width, &height);
    } else if (a == "--fps") {
      ok = ParseU32(v, 1, 120, &fps);
    } else if (a == "--frames") {
      ok = ParseU32(v, 1, 1000000, &frames);
    } else if (a == "--detect-mode") {
      ok = ParseU32(v, 0, 100, &detect_mode);
    } else if (a == "--min-face") {
      ok = ParseU32(v, 0, 4096, &min_face);
    } else if (a == "--seconds") {
      ok = ParseU32(v, 1, 86400, &seconds);
    } else {
      ok = false;
    }
    if (!ok) {
      Usage();
      return 2;
    }
    ++i;
  }
  // 0 means not given, since --seconds starts at 1. The defaults give 60 + 100 / 10 = 70 seconds;
  // fps is at least 1, so the division holds.
  if (!seconds) seconds = 60 + frames / fps;
  JNX_TraceInit(0);
  JNX_TraceSet(JNX_GetEnv("JNX_TRACE"));
  pvx_init(getenv("PVX_PLGCACHE_PATH"));
  // Lives on main's stack while the callbacks keep its address, so the pipe must be gone before
  // main returns.
  Probe probe;
  probe.frames = frames;
  pvx_pipe* pipe = pvx_pipe_new("dsmprobe");
  pvx_pipe_set_bus_handler(pipe, OnBus, &probe);
  pvx_plugin* src = pvx_plugin_new("pvxv4l2src", "v4l2src");
  pvx_plugin* queue = pvx_plugin_new("pvxqueue", "queue");
  pvx_plugin* dsm = pvx_plugin_new("dsmfilter", "dsmfilter");
  pvx_plugin* sink = pvx_plugin_new("pvxfakesink", "fakesink");
  for (pvx_plugin* p : {src, queue, dsm, sink}) pvx_pipe_add_plugin(pipe, p);
  pvx_plugin_link(src, queue);
  pvx_plugin_link(queue, dsm);
  pvx_plugin_link(dsm, sink);
  pvx_structure* s = pvx_structure_new("v4l2fmt");
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "device", 0, device.c_str());
  PutInt(s, "width", int32_t(width));
  PutInt(s, "height", int32_t(height));
  PutInt(s, "fps_d", int32_t(fps));
  PutInt(s, "fps_n", 1);
  PutInt(s, "buffers", 8);
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "pixelformat", 0, "NV21");
  pvx_plugin_setformat(src, s);
  pvx_object_delete(s);
  s = pvx_structure_new("queuefmt");
  PutInt(s, "size", 4);
  pvx_plugin_setformat(queue, s);
  pvx_object_delete(s);
  s = pvx_structure_new("dsmfmt");
  PutU32(s, "pixelformat", 0);
  // The same variables set the camera's format above, which keeps the two sizes equal.
  PutU32(s, "width", width);
  PutU32(s, "height", height);
  PutU32(s, "detectMode", detect_mode);
  PutU32(s, "minfaceWidth", min_face);
  // The typed variable lets the compiler check OnData's signature before the cast hides it.
  DsmDataCallback fn = OnData;
  pvx_callback cb{reinterpret_cast<pvx_func>(fn), &probe};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  pvx_plugin_setformat(dsm, s);
  pvx_object_delete(s);
  int r = pvx_pipe_set_state(pipe, PVX_STATE_PLAYING);
  bool done = false;
  if (r == 0) {
    std::unique_lock<std::mutex> lk(probe.lock);
    // The predicate is tested before sleeping, so a frame or error that came early is not missed.
    // It also holds on failure, hence the second test of done.
    done = probe.cv.wait_for(lk, std::chrono::seconds(seconds), [&] { return probe.done || probe.failed; }) &&
           probe.done;
  } else {
    fprintf(stderr, "dsmprobe: the pipe did not start (%d)\n", r);
  }
  // Runs after the lock's block has ended, so a callback still under way can take the lock and
  // finish.
  pvx_pipe_set_state(pipe, PVX_STATE_NULL);
  pvx_object_delete(pipe);
  pvx_deinit();
  printf("frames %u analysed, %s\n", probe.seen, done ? "done" : "not done");
  return done ? 0 : 1;
}
