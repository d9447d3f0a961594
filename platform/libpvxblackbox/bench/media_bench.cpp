// Speed of the recording chain.
//
// BM_Record: camera, overlay-free encoding and writing of 1, 2 and 4
// channels at 1920x1080 and 1280x720, 60 s of media (BB_BENCH_SECONDS), as
// fast as the machine goes, at the recorder's default bit rates: the front
// camera (channel 0) 7 Mbit/s, the rear ones 5 Mbit/s at 1080p, scaled by
// the picture size at 720p. Counters: frames per second per channel (30 or
// more holds real time), CPU seconds per real second and per media second,
// media seconds per real second, and the bytes coded against the bit rate.
//
// The AVI writer against a plain write of the same bytes is measured by
// clipmend_bench, on a recording of this core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bbmedia/recorder.h"
#include "bbmedia/result.h"
#include "sim/temp_root.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int BenchSeconds() {
  const char* s = getenv("BB_BENCH_SECONDS");
  int v = s ? atoi(s) : 0;
  return v > 0 ? v : 60;
}

void BM_Record(benchmark::State& state) {
  int channels = int(state.range(0));
  int height = int(state.range(1));
  int width = height == 1080 ? 1920 : 1280;
  int seconds = BenchSeconds();
  sim::TempRoot root;
  const std::string& dir = root.path();
  for (auto _ : state) {
    bbmedia::MediaSetup media;
    for (int k = 0; k < channels; ++k) {
      bbmedia::ChannelSetup c;
      c.width = width;
      c.height = height;
      c.fps = 30;
      int front = k == 0 ? 7000000 : 5000000;
      c.bitrate = height == 1080 ? front : int(int64_t(front) * 1280 * 720 / (1920 * 1080));
      media.channels.push_back(c);
    }
    bbmedia::Recorder rec;
    if (rec.Configure(media) != bbmedia::kOk) {
      state.SkipWithError("configure");
      break;
    }
    bbmedia::SegmentSetup seg;
    seg.normal_ms = 20000;
    bbmedia::RecorderCallbacks cb;
    int n = 0;
    cb.file_name = [&](int, int, const struct tm&) { return dir + "/f" + std::to_string(n++) + ".tmp"; };
    cb.file_done = [](int, const std::string& path, int, int) { unlink(path.c_str()); };
    bbmedia::RecorderOptions opt;
    opt.speed = 0;
    opt.run_ns = int64_t(seconds) * 1000000000;
    double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    if (rec.Start(seg, cb, bbmedia::kKindNormal, opt) != bbmedia::kOk) {
      state.SkipWithError("start");
      break;
    }
    rec.WaitRunEnd();
    rec.Stop();
    double real = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = CpuSeconds() - cpu0;
    uint64_t frames = 0, bytes = 0;
    double target = 0;
    for (int k = 0; k < channels; ++k) {
      frames += rec.channel_stats(k).frames;
      bytes += rec.channel_stats(k).bytes;
      target += media.channels[size_t(k)].bitrate / 8.0 * seconds;
    }
    state.counters["fps_per_channel"] = double(frames) / channels / real;
    state.counters["cpu_per_real"] = cpu / real;
    state.counters["cpu_per_media"] = cpu / seconds;
    state.counters["media_per_real"] = seconds / real;
    state.counters["bytes_per_rate"] = double(bytes) / target;
    state.SetIterationTime(real);
  }
}
BENCHMARK(BM_Record)
    ->ArgsProduct({{1, 2, 4}, {1080, 720}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
