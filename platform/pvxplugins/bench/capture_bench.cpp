// Frames per second the capture source makes alone (picture, rotation none,
// conversion or encoding into a buffer), against the 30 frames/s the camera
// tools ask for: "fps" is the measure, "of_30" how many times 30 it is.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "camera_picture.h"
#include "frame_maker.h"
#include "libpvxcore/libpvxcore.h"
#include "sim/temp_root.h"

namespace {

constexpr double kToolRate = 30.0;

// Times rendering and making together, frame after frame, into one set of buffers that is reused.
// Both ways out clear the board root, since it names a temporary root that lives only as long as
// this call.
void CaptureFrames(benchmark::State& state, uint32_t fourcc) {
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  const int w = int(state.range(0)), h = int(state.range(1));
  pvxcap::CaptureSettings s;
  s.width = w;
  s.height = h;
  s.fourcc = fourcc;
  s.key_interval = 30;
  pvxcap::FrameMaker maker;
  std::string error;
  if (!maker.Open(s, &error)) {
    state.SkipWithError(error.c_str());
    BoardSetRootForTest("");
    return;
  }
  pvxcap::CameraPicture picture(0, w, h);
  // Done once ahead of the loop, so its cost stays out of the measured time.
  picture.Refresh(&error);
  std::vector<std::vector<uint8_t>> memory;
  std::vector<pvxcap::FrameMemory> mem;
  // The sizes come from the opened maker. The entries of mem point into these vectors, which
  // therefore must not be resized while frames are made.
  for (uint32_t size : maker.memory_sizes()) memory.emplace_back(size);
  for (auto& m : memory) mem.push_back({m.data(), uint32_t(m.size()), 0});
  bbmedia::Nv21Frame frame;
  uint64_t n = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    bool key = false;
    picture.Render(n, &frame, &error);
    if (!maker.Make(n, frame, mem.data(), int(mem.size()), &key, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    bytes += mem[0].used;
    ++n;
  }
  state.SetItemsProcessed(int64_t(n));
  // kIsRate divides by the elapsed time: 120 frames in 2 s read as 60 for "fps" and 2 for "of_30".
  state.counters["fps"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
  state.counters["of_30"] = benchmark::Counter(double(n) / kToolRate, benchmark::Counter::kIsRate);
  // n is still 0 when the first frame fails, hence the guard against dividing by zero.
  state.counters["bytes_per_frame"] = n ? double(bytes) / double(n) : 0;
  BoardSetRootForTest("");
}

void Sizes(benchmark::internal::Benchmark* b) {
  // Rates use wall time, because the CPU time of the benchmark thread would leave out work done on
  // other threads.
  b->Args({1920, 1080})->Args({2560, 1440})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_CaptureNv21(benchmark::State& state) { CaptureFrames(state, PVX_FOURCC('N', 'V', '2', '1')); }
void BM_CaptureMjpg(benchmark::State& state) { CaptureFrames(state, PVX_FOURCC('M', 'J', 'P', 'G')); }
void BM_CaptureH264(benchmark::State& state) { CaptureFrames(state, PVX_FOURCC('H', '2', '6', '4')); }
BENCHMARK(BM_CaptureNv21)->Apply(Sizes);
BENCHMARK(BM_CaptureMjpg)->Apply(Sizes);
BENCHMARK(BM_CaptureH264)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
