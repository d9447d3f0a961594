// pvxcamrun: the capture path on a board root, for the acceptance check and
// for trying by hand.
//   pvxcamrun run DEVICE WIDTH HEIGHT FOURCC COUNT FILE
//       DEVICE -> queue -> file sink of COUNT frames, until the sink is done
//       (plug-ins from the cache that PVX_PLGCACHE_PATH names)
//   pvxcamrun codes FILE WIDTH HEIGHT
//       the block code of each 4:2:0 frame of a host file, a line each
//   pvxcamrun compare FILE REFERENCE WIDTH HEIGHT
//       for each 4:2:0 frame of FILE: the REFERENCE frame its luma is nearest
//       to and the mean difference ("frame 0: 3 1.25")
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bbmedia/synth_camera.h"
#include "board/host_file.h"
#include "libpvxcore/libpvxcore.h"

namespace {

struct Bus {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  bool failed = false;
};

int OnBus(pvx_pipe*, void* user, uint32_t param, const char* text, int32_t code, const char* str) {
  auto* bus = static_cast<Bus*>(user);
  if (code > PVX_MSG_EOS || code < 0) fprintf(stderr, "bus: %s: %s (code %d, %u)\n", text ? text : "", str ? str : "", code, param);
  std::lock_guard<std::mutex> lk(bus->lock);
  if (code == PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE)) bus->done = true;
  if (code < 0) bus->failed = true;
  bus->cv.notify_all();
  return 0;
}

void PutInt(pvx_structure* s, const char* key, int32_t v) { pvx_structure_putvar1(PVX_TYPE_INT, s, key, sizeof v, &v); }

int Run(char** argv) {
  pvx_init(getenv("PVX_PLGCACHE_PATH"));
  pvx_pipe* pipe = pvx_pipe_new("pipe");
  Bus bus;
  pvx_pipe_set_bus_handler(pipe, OnBus, &bus);
  pvx_plugin* src = pvx_plugin_new("pvxv4l2src", "v4l2src");
  pvx_plugin* queue = pvx_plugin_new("pvxqueue", "queue");
  pvx_plugin* sink = pvx_plugin_new("pvxfilesink", "filesink");
  for (pvx_plugin* p : {src, queue, sink}) pvx_pipe_add_plugin(pipe, p);
  pvx_plugin_link(src, queue);
  pvx_plugin_link(queue, sink);
  pvx_structure* s = pvx_structure_new("v4l2fmt");
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "device", 0, argv[2]);
  PutInt(s, "width", atoi(argv[3]));
  PutInt(s, "height", atoi(argv[4]));
  PutInt(s, "fps_d", 30);
  PutInt(s, "fps_n", 1);
  PutInt(s, "buffers", 3);
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "pixelformat", 0, argv[5]);
  pvx_plugin_setformat(src, s);
  pvx_object_delete(s);
  s = pvx_structure_new("filefmt");
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "filepath", 0, argv[7]);
  PutInt(s, "count", atoi(argv[6]));
  pvx_plugin_setformat(sink, s);
  pvx_object_delete(s);
  int r = pvx_pipe_set_state(pipe, PVX_STATE_PLAYING);
  bool done = false;
  if (r == 0) {
    std::unique_lock<std::mutex> lk(bus.lock);
    done = bus.cv.wait_for(lk, std::chrono::seconds(60), [&] { return bus.done || bus.failed; }) && bus.done;
  }
  pvx_pipe_set_state(pipe, PVX_STATE_NULL);
  pvx_object_delete(pipe);
  pvx_deinit();
  printf("%s\n", done ? "done" : "not done");
  return done ? 0 : 1;
}

std::vector<std::string> Frames(const char* file, size_t size) {
  std::string data;
  std::vector<std::string> out;
  if (HostReadWhole(file, &data) <= 0) return out;
  for (size_t at = 0; at + size <= data.size(); at += size) out.push_back(data.substr(at, size));
  return out;
}

int Codes(char** argv) {
  int w = atoi(argv[3]), h = atoi(argv[4]);
  for (const std::string& f : Frames(argv[2], size_t(w) * h * 3 / 2))
    printf("%lld\n", static_cast<long long>(bbmedia::ReadBlockCode(reinterpret_cast<const uint8_t*>(f.data()), w, w, h)));
  return 0;
}

int Compare(char** argv) {
  int w = atoi(argv[4]), h = atoi(argv[5]);
  size_t size = size_t(w) * h * 3 / 2, luma = size_t(w) * h;
  std::vector<std::string> got = Frames(argv[2], size), ref = Frames(argv[3], size);
  if (ref.empty()) return 1;
  for (size_t i = 0; i < got.size(); ++i) {
    size_t best = 0;
    double best_diff = 1e9;
    for (size_t j = 0; j < ref.size(); ++j) {
      uint64_t sum = 0;
      for (size_t k = 0; k < luma; ++k) sum += size_t(std::abs(int(uint8_t(got[i][k])) - int(uint8_t(ref[j][k]))));
      double diff = double(sum) / double(luma);
      if (diff < best_diff) {
        best_diff = diff;
        best = j;
      }
    }
    printf("frame %zu: %zu %.2f\n", i, best, best_diff);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "run" && argc == 8) return Run(argv);
  if (verb == "codes" && argc == 5) return Codes(argv);
  if (verb == "compare" && argc == 6) return Compare(argv);
  fprintf(stderr,
          "usage: pvxcamrun run DEVICE WIDTH HEIGHT FOURCC COUNT FILE\n"
          "       pvxcamrun codes FILE WIDTH HEIGHT\n"
          "       pvxcamrun compare FILE REFERENCE WIDTH HEIGHT\n");
  return 2;
}
