// Per-buffer cost of the framework with 1080p NV12 buffers: a source through a
// queue and a tee into two fake sinks, beside a memcpy of one such frame (what
// one copy per buffer would cost). Run: build/.../bench/pvxcore_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "libpvxcore/libpvxcore.h"
#include "sim/temp_root.h"
#include "tee_pipe.h"

namespace {

// NV12 takes 12 bits a pixel: 1920 * 1080 = 2,073,600 bytes of luma and half as many of chroma,
// 3,110,400 in all.
constexpr uint32_t kFrame = 1920 * 1080 * 3 / 2;
constexpr uint32_t kBuffersPerRun = 2000;

// Shared by a streaming thread, which counts, and the benchmark thread, which waits; n is touched
// only under lock.
struct Counter {
  std::mutex lock;
  std::condition_variable cv;
  uint32_t n = 0;
};

int Count(void*, void* user, pvx_buffer*) {
  auto* c = static_cast<Counter*>(user);
  std::lock_guard<std::mutex> lk(c->lock);
  ++c->n;
  c->cv.notify_all();
  return 0;
}

// source -> queue -> tee -> 2 fake sinks; the source makes kBuffersPerRun
// frames from a pool of three at every start.
pvx_pipe* MakePipe(Counter* sinks) {
  // The cast erases Count's type; the fake sink calls it as int (*)(void*, void*, pvx_buffer*), so
  // the signature must stay exactly that.
  pvxt::TeePipeParts t = pvxt::MakeTeePipe("bench", reinterpret_cast<pvx_func>(&Count), &sinks[0], &sinks[1]);
  pvxt::SetSourceProperties(t.source, kBuffersPerRun, 3, kFrame);
  return t.pipe;
}

// Expects a stopped pipe. The counts are cleared before the start, since buffers may arrive as
// soon as the pipe plays.
void RunOnce(pvx_pipe* pipe, Counter* sinks) {
  for (int i = 0; i < 2; ++i) {
    std::lock_guard<std::mutex> lk(sinks[i].lock);
    sinks[i].n = 0;
  }
  pvx_pipe_set_state(pipe, PVX_STATE_PLAYING);
  for (int i = 0; i < 2; ++i) {
    std::unique_lock<std::mutex> lk(sinks[i].lock);
    // Waiting for the sinks in turn is enough: counts only grow during a run, so a sink that
    // finished early passes at once.
    sinks[i].cv.wait_for(lk, std::chrono::seconds(60), [&] { return sinks[i].n >= kBuffersPerRun; });
  }
  // The stop joins the streaming threads, so no Count call can reach into the next run's reset.
  pvx_pipe_set_state(pipe, PVX_STATE_NULL);
}

void SetMicrosPerBuffer(benchmark::State& state, double micros, double buffers) {
  state.counters["us_per_buffer"] = benchmark::Counter(micros / buffers);
}

void BM_QueueTeePerBuffer(benchmark::State& state) {
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  std::string data;
  HostReadWhole(PVX_TEST_SOURCE_SO, &data);
  HostMakeFolders(root.Host("/cache"), 0755);
  HostWriteWhole(root.Host("/cache/pvxtestsrc.so"), data, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Mode 0755 leaves writing to the owner alone; pvx_init refuses a library that group or others
  // may write.
  chmod(root.Host("/cache/pvxtestsrc.so").c_str(), 0755);
  pvx_init("/cache");
  Counter sinks[2];
  pvx_pipe* pipe = MakePipe(sinks);
  double micros = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    RunOnce(pipe, sinks);
    micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  // Starting and stopping the pipe are timed too, spread over the 2000 buffers: a run of 10 ms
  // gives 5 us a buffer.
  SetMicrosPerBuffer(state, micros, static_cast<double>(state.iterations()) * kBuffersPerRun);
  // The pipe goes while sinks, which its callbacks point to, still exists.
  pvx_object_delete(pipe);
  pvx_deinit();
  BoardSetRootForTest("");
}
// The work happens on streaming threads while this one mostly sleeps, so wall time is measured,
// not the caller's CPU time.
BENCHMARK(BM_QueueTeePerBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfOneFrame(benchmark::State& state) {
  // Both vectors are filled before the loop, which keeps first-touch page faults out of the
  // timing.
  std::vector<uint8_t> from(kFrame, 0x5a);
  std::vector<uint8_t> to(kFrame);
  double micros = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    memcpy(to.data(), from.data(), kFrame);
    benchmark::ClobberMemory();
    micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  SetMicrosPerBuffer(state, micros, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MemcpyOfOneFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
