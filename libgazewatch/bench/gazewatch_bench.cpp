// The "dsmfilter" plug-in per frame, against the camera's 30 frames/s.
//
// Built twice from this source, as the two builds of the plug-in cannot share
// a process (both register "dsmfilter"):
//   gazewatch_bench_fakekit: the plug-in's own cost (clearing the record, the
//     eye-state history, the callback, the cache flush, the push) with the
//     scripted kit answering at once;
//   gazewatch_bench_kit: the same frames through the real kit on one core, at
//     640x480 and 1280x720, on rendered driver faces.
// Each frame goes straight into the started plug-in's chain, as its upstream
// would hand it over. Counters: frames/s and how many times over that keeps
// up with the camera ("x30fps").
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "libgazewatch/dsm_result.h"
#include "libpvxcore/libpvxcore.h"
#include "sim/temp_root.h"

#if GW_BENCH_KIT
#include <opencv2/core.hpp>

#include "facegen/face_render.h"
#include "pfid_dicts/dicts.h"
#else
#include "pfid_fake.h"
#endif

namespace {

int OnData(void*, void* user, DsmFrameResult* r, pvx_buffer*) {
  *static_cast<int32_t*>(user) = r->state;
  return 0;
}

void PutU32(pvx_structure* s, const char* key, uint32_t v) {
  pvx_structure_putvar1(PVX_TYPE_COUNTER, s, key, sizeof v, &v);
}

bool PlaceCache(const sim::TempRoot& root, std::string* err) {
  std::string data;
  if (HostReadWhole(GW_PLUGIN_SO, &data) != 1) return *err = "no plug-in " GW_PLUGIN_SO, false;
  std::string dir = root.Host("/mnt/userdata/pvx");
  if (HostMakeFolders(dir, 0755) != 1 || HostWriteWhole(dir + "/libgazewatch.so", data, O_WRONLY | O_CREAT, 0755) != 1)
    return *err = "cannot place the plug-in", false;
  return true;
}

bool Dictionaries(const sim::TempRoot& root, std::string* err) {
#if GW_BENCH_KIT
  return pfid_dicts::WriteDictionaries(root.Host("/mnt/mmc/dms"), err);
#else
  const char* names[] = {"detect", "parts", "gaze", "feature"};
  HostMakeFolders(root.Host("/mnt/mmc/dms"), 0755);
  for (const char* n : names) {
    std::string path = root.Host(std::string("/mnt/mmc/dms/PFID_dict_") + n + "_dms.bin");
    if (HostWriteWhole(path, std::string(64, 'd'), O_WRONLY | O_CREAT, 0644) != 1) return *err = path, false;
  }
  return true;
#endif
}

void BM_Frame(benchmark::State& state) {
  const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  std::string err;
  if (!PlaceCache(root, &err) || !Dictionaries(root, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
#if GW_BENCH_KIT
  cv::setNumThreads(1);
#else
  pfid_fake_reset();
  pfid_fake_frame face = pfid_fake_face();
  pfid_fake_set_default(&face);
#endif
  pvx_init("/mnt/userdata/pvx");
  pvx_pipe* pipe = pvx_pipe_new("bench");
  pvx_plugin* dsm = pvx_plugin_new("dsmfilter", "dsm");
  pvx_plugin* sink = pvx_plugin_new("pvxfakesink", "sink");
  pvx_pipe_add_plugin(pipe, dsm);
  pvx_pipe_add_plugin(pipe, sink);
  pvx_plugin_link(dsm, sink);
  int32_t last_state = -1;
  pvx_structure* s = pvx_structure_new("dsmfmt");
  PutU32(s, "width", width);
  PutU32(s, "height", height);
  PutU32(s, "detectMode", 0);
  PutU32(s, "minfaceWidth", height / 6);
  DsmDataCallback fn = OnData;
  pvx_callback cb{reinterpret_cast<pvx_func>(fn), &last_state};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  pvx_plugin_setformat(dsm, s);
  pvx_object_delete(s);
  if (pvx_pipe_set_state(pipe, PVX_STATE_PLAYING) != 0) {
    state.SkipWithError("the plug-in did not start");
  } else {
    uint32_t size = width * height * 3 / 2;
    pvx_pool* pool = pvx_pool_new(nullptr, 2, 1, &size);
    std::vector<std::vector<uint8_t>> pictures;
#if GW_BENCH_KIT
    facegen::Scene scene;
    scene.width = int(width);
    scene.height = int(height);
    for (int i = 0; i < 8; ++i) {
      pictures.emplace_back(size, 128);
      facegen::Render(scene, facegen::Pose{}, i / 10.0, uint32_t(i), pictures.back().data());
    }
#else
    pictures.emplace_back(size, 128);
#endif
    auto* base = static_cast<pvx_plugin_base*>(pvx_plugin_get_instance(dsm));
    uint32_t n = 0;
    for (auto _ : state) {
      pvx_buffer* b = pvx_pool_acquire(pool, -1);
      // The scripted kit does not look at the picture: no copy to time.
      if (pictures.size() > 1)
        memcpy(pvx_buffer_get_memory(b, 0)->addr, pictures[n % pictures.size()].data(), size);
      pvx_buffer_set_timestamp(b, 1000 + 33 * n);
      pvx_buffer_set_sequence(b, n++);
      base->chain(base, b);
      pvx_buffer_unref(b);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x30fps"] =
        benchmark::Counter(double(state.iterations()) / 30.0, benchmark::Counter::kIsRate);
    state.counters["face"] = last_state == DSM_STATE_NO_FACE ? 0 : 1;
    pvx_pipe_set_state(pipe, PVX_STATE_NULL);
    pvx_pool_release(pool);
  }
  pvx_object_delete(pipe);
  pvx_deinit();
  BoardSetRootForTest("");
}

}  // namespace

BENCHMARK(BM_Frame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
