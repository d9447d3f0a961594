// The pipeline handle as the recorder drives it: two channels of 1920x1080 at
// 30 fps, paced as cameras, drive recording with an event every 30 s and 20
// data samples a second, for 5 minutes of real time (--seconds=N or
// BB_BENCH_SECONDS=N shortens it).
//
// Counters: late (dropped) frames of both channels, which must stay 0;
// capture-to-disk latency (mean and worst, from a picture's capture time
// until the writer has it in its files) against the frame budget of 33 ms;
// CPU per channel (the process's CPU per real second over the two channels,
// since the encoder's own threads belong to their channel), of each
// channel's thread (capture, overlay, feeding the encoder) and of the writer;
// peak bytes of the pre-record ring.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/records_userdata.h"
#include "pvxbb_fixture.h"

namespace {

int g_seconds = 0;

double CpuSeconds() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int BenchSeconds() {
  if (g_seconds > 0) return g_seconds;
  const char* s = getenv("BB_BENCH_SECONDS");
  int v = s ? atoi(s) : 0;
  return v > 0 ? v : 300;
}

void BM_TwoChannelDrive(benchmark::State& state) {
  int seconds = BenchSeconds();
  for (auto _ : state) {
    pvxbbt::FakeCard card;
    card.rename_on_done = true;
    PVXBB_HANDLE h = PVXBB_Init(0);
    VvrMediaConfig m = card.Media(2, 1920, 1080, 30);
    for (int k = 0; k < 2; ++k) m.channels[k].bitrate = k == 0 ? 10000000 : 8000000;
    Recordparam p = card.Param(1, 60000);
    p.storage[0].prvevt = 10000;
    p.storage[0].evtdur = 20000;
    pvxbbt::PacedRuns(1.0, [](PVXBB_HANDLE hh, int64_t ms) {
      static int64_t next_sample = 0, next_event = 30000;
      if (ms < next_sample - 1000) next_sample = 0, next_event = 30000;  // a new run
      while (next_sample <= ms) {
        UserDataSample s;
        memset(&s, 0, sizeof s);
        s.time = uint32_t(next_sample / 1000);
        PVXBB_PutData(hh, 0, &s, sizeof s);
        next_sample += 50;
      }
      if (ms >= next_event) {
        PVXBB_SetStatus(hh, 2);
        next_event += 30000;
      }
    });
    if (PVXBB_SetMedia(h, &m) != 0 || PVXBB_Start(h, &p) != 0) {
      state.SkipWithError("start failed");
      PVXBB_Deinit(h);
      break;
    }
    double cpu0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double cpu = CpuSeconds() - cpu0;
    PVXBB_Stop(h, 0);
    bbmedia::RecorderStats st = pvxbb_test::Stats(h);
    bbmedia::ChannelStats c0 = pvxbb_test::ChannelStats(h, 0), c1 = pvxbb_test::ChannelStats(h, 1);
    state.counters["late_frames"] = double(c0.late + c1.late);
    state.counters["frames_ch0"] = double(c0.frames);
    state.counters["frames_ch1"] = double(c1.frames);
    state.counters["latency_mean_ms"] =
        st.latency_count ? double(st.latency_sum_ns) / double(st.latency_count) / 1e6 : 0.0;
    state.counters["latency_max_ms"] = double(st.latency_max_ns) / 1e6;
    state.counters["cpu_per_channel"] = cpu / seconds / 2;
    state.counters["cpu_ch0_thread"] = double(c0.cpu_ns) / 1e9 / seconds;
    state.counters["cpu_ch1_thread"] = double(c1.cpu_ns) / 1e9 / seconds;
    state.counters["cpu_writer"] = double(st.writer_cpu_ns) / 1e9 / seconds;
    state.counters["ring_peak_MiB"] = double(st.ring_peak_bytes) / (1024.0 * 1024.0);
    state.counters["overflows"] = double(st.overflows);
    state.counters["event_files"] = double(card.Done(2).size());
    state.counters["normal_files"] = double(card.Done(1).size());
    PVXBB_Deinit(h);
  }
}

}  // namespace

BENCHMARK(BM_TwoChannelDrive)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
  // Our own flag first; the rest is Google Benchmark's.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--seconds=", 10) == 0)
      g_seconds = atoi(argv[i] + 10);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
