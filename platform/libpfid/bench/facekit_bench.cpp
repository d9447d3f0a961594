// The kit's cost per frame on one thread: detection, parts and gaze on
// rendered driver faces, at 640x480 and 1280x720, with full-size and
// half-size detection side by side. The reference is the camera: 30 frames/s
// (and 10); the counters say how many times over the kit keeps up with each.
//
// The limit: a cascade's cost grows with pixels x scales searched (a smaller
// minimum face adds scales). A frame the kit does not keep up with is dropped
// by the camera before the plug-in, so a slow kit lowers the analysis rate,
// never the recording.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "facegen/face_render.h"
#include "kit_session.h"
#include "pfid_dicts/dicts.h"
#include "sim/temp_root.h"

namespace {

constexpr int kFrames = 8;

void BM_KitFrame(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const uint32_t mode = uint32_t(state.range(2));
  cv::setNumThreads(1);
  sim::TempRoot root;
  std::string err, dir = root.Host("/mnt/mmc/dms");
  if (!pfid_dicts::WriteDictionaries(dir, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  facegen::Scene scene;
  scene.width = width;
  scene.height = height;
  std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(size_t(width) * height));
  facegen::Pose pose;
  for (int i = 0; i < kFrames; ++i) facegen::Render(scene, pose, i / 10.0, uint32_t(i), frames[i].data());
  pfid_tools::KitOptions o;
  o.width = uint32_t(width);
  o.height = uint32_t(height);
  o.detect_mode = mode;
  o.min_face_width = uint32_t(state.range(3) ? height / 6 : 0);  // 1: a sixth of the height
  pfid_tools::KitSession kit;
  if (kit.Start(dir, o) != PFID_OK) {
    state.SkipWithError("the kit did not start");
    return;
  }
  size_t i = 0, found = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pfid_tools::FrameResult r = kit.Analyse(frames[i % kFrames].data(), o.width, o.height);
    found += r.faces.count;
    benchmark::DoNotOptimize(r);
    ++i;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double fps = seconds > 0 ? i / seconds : 0;
  state.counters["fps"] = fps;
  state.counters["x30fps"] = fps / 30;
  state.counters["x10fps"] = fps / 10;
  state.counters["faces"] = double(found) / double(i ? i : 1);
  state.SetLabel(std::string(mode == PFID_DETECT_HALF ? "half-size" : "full-size") + " detection, one thread");
}

// minface 1: faces from a sixth of the height (a driver fills a good part of
// the picture); 0: from the cascade's 24-pixel window.
BENCHMARK(BM_KitFrame)
    ->ArgNames({"w", "h", "mode", "minface"})
    ->ArgsProduct({{640}, {480}, {0, 1}, {1, 0}})
    ->ArgsProduct({{1280}, {720}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("\nfps is frames per second on one core; x30fps and x10fps are how many times over it keeps up with a\n"
         "camera at 30 and 10 frames/s (below 1: the camera drops the frames the kit cannot take, before the\n"
         "plug-in). A cascade's cost grows with pixels x scales searched: the search shrinks the picture until\n"
         "the smallest face fits the cascade's 24-pixel window, so with a large minimum face the half-size copy\n"
         "saves little on detection; it pays when small faces are searched. Mode 1 also skips the eye cascade's\n"
         "search, a good part of a frame's cost.\n");
  return 0;
}
