// Speed of the recording chain.
//
// BM_Record: camera, overlay-free encoding and writing of 1, 2 and 4
// channels at 1920x1080 and 1280x720, 60 s of media (BB_BENCH_SECONDS), as
// fast as the machine goes. Counters: frames per second per channel (30 or
// more holds real time), CPU seconds per real second, media seconds per real
// second.
//
// BM_WriterThroughput / BM_PlainWrite: the AVI writer against a plain
// sequential write in 1 MiB blocks (what `dd bs=1M` does) of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bbmedia/avi_writer.h"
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
      c.bitrate = height == 1080 ? 10000000 : 6000000;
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
    uint64_t frames = 0;
    for (int k = 0; k < channels; ++k) frames += rec.channel_stats(k).frames;
    state.counters["fps_per_channel"] = double(frames) / channels / real;
    state.counters["cpu_per_real"] = cpu / real;
    state.counters["media_per_real"] = seconds / real;
    state.SetIterationTime(real);
  }
}
BENCHMARK(BM_Record)
    ->ArgsProduct({{1, 2, 4}, {1080, 720}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

constexpr size_t kChunk = 150 * 1024;  // a 1080p frame at 36 Mbit/s
constexpr int kChunks = 2000;          // about 300 MiB

void BM_WriterThroughput(benchmark::State& state) {
  sim::TempRoot root;
  const std::string& dir = root.path();
  std::vector<uint8_t> frame(kChunk, 0x5a);
  frame[0] = frame[1] = frame[2] = 0;
  frame[3] = 1;
  frame[4] = 0x67;
  for (auto _ : state) {
    bbmedia::AviWriter w;
    bbmedia::AviStreamSet set;
    set.video = {{1920, 1080, 30}, {1920, 1080, 30}};
    std::string path = dir + "/w.avi";
    w.Open("/mnt/mmc/Normal/w.tmp", path, set, bbmedia::kMaxFilePosition);
    for (int i = 0; i < kChunks; ++i) w.WriteVideo(i & 1, frame.data(), frame.size(), i < 2);
    w.Close();
    unlink(path.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunks * int64_t(kChunk + 8));
}
BENCHMARK(BM_WriterThroughput)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainWrite(benchmark::State& state) {
  sim::TempRoot root;
  const std::string& dir = root.path();
  std::vector<uint8_t> block(1024 * 1024, 0x5a);
  size_t total = size_t(kChunks) * (kChunk + 8);
  for (auto _ : state) {
    std::string path = dir + "/p.bin";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; done < total;) {
      size_t n = std::min(block.size(), total - done);
      if (write(fd, block.data(), n) != ssize_t(n)) break;
      done += n;
    }
    close(fd);
    unlink(path.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
