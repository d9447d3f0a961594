// Speed of play: recordings of 1, 2 and 4 channels at 1920x1080, 30 frames
// a second, made once with the media core (BB_BENCH_SECONDS of media, 10 by
// default) and kept in $PVXPLAYER_BENCH_DATA.
//
// BM_PlayUnpaced: decode and present of every track as fast as the machine
// goes, with the player's default of decoder threads per track.
// BM_FfmpegDecode: the reference on the same file, the ffmpeg program
// decoding the same video streams with the same threads per decoder:
// `ffmpeg -benchmark -threads N -i f.avi -map 0:v -f null -`.
// Counters of both: frames per second per track (30 or more holds real
// time), CPU seconds per media second.
// BM_PlayPaced: the 4-track recording played on the clock; late frames are
// those presented more than a frame time after theirs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "libpvxplayer/libpvxplayer.h"
#include "libpvxplayer/pvxplayer_test.h"
#include "recording.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;

int BenchSeconds() {
  const char* s = getenv("BB_BENCH_SECONDS");
  int v = s ? atoi(s) : 0;
  return v > 0 ? v : 10;
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double CpuSeconds(int who) {
  rusage ru;
  getrusage(who, &ru);
  return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

// The board path of the recording with this many channels, made once.
std::string Recording(int channels) {
  static std::once_flag root_once;
  std::call_once(root_once, [] {
    const char* dir = getenv("PVXPLAYER_BENCH_DATA");
    std::string root = dir && *dir ? dir : PVXPLAYER_BENCH_DATA;
    BoardSetRootForTest(root);
    BoardMkdirs("/mnt/mmc/Normal");
  });
  char name[96];
  snprintf(name, sizeof name, "/mnt/mmc/Normal/bench_%dch_%ds_FO_N", channels, BenchSeconds());
  std::string avi = std::string(name) + ".avi";
  struct stat st;
  if (BoardStat(avi, &st) == 1) return avi;
  if (!pvxtest::RecordFile(name, channels, BenchSeconds(), kWidth, kHeight, 10000000)) return "";
  return avi;
}

// The recording, or "" with the benchmark skipped.
std::string RecordingFor(benchmark::State& state, int channels) {
  std::string path = Recording(channels);
  if (path.empty()) state.SkipWithError("the recording could not be made");
  return path;
}

// Decoder threads per track, as the player chooses them by default.
int ThreadsFor(int tracks) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp(int(cores) / tracks, 1, 4);
}

struct Ends {
  std::mutex mu;
  std::condition_variable cv;
  bool eos = false;
  static void OnEvent(void* user, PVXPLAYER_HANDLE, int64_t, int event) {
    Ends* e = static_cast<Ends*>(user);
    if (event != PVX_EVT_EOS) return;
    std::lock_guard<std::mutex> lk(e->mu);
    e->eos = true;
    e->cv.notify_all();
  }
};

// One play to the end, from the opening of the file: its figures, with the
// wall and CPU seconds of the whole (as the ffmpeg program's run takes in its
// start and its probing), or false when it did not run.
struct Run {
  pvxplayer_test::Stats stats;
  double wall = 0;
  double cpu = 0;
};

bool PlayOnce(const std::string& path, int tracks, bool unpaced, Run* run) {
  Ends ends;
  double cpu0 = CpuSeconds(RUSAGE_SELF);
  auto t0 = Clock::now();
  PVXPLAYER_HANDLE h = PVXPLAYER_Init(&Ends::OnEvent, &ends);
  if (!h) return false;
  pvxplayer_test::SetUnpaced(h, unpaced);
  pvxplayer_test::SetDecoderThreads(h, ThreadsFor(tracks));
  PVXPLAYER_MEDIA m;
  memset(&m, 0, sizeof m);
  snprintf(m.path[0], sizeof m.path[0], "%s", path.c_str());
  m.count = 1;
  bool ok = PVXPLAYER_SetMedia(h, &m) == PVXPLAYER_OK && PVXPLAYER_Play(h) == PVXPLAYER_OK;
  if (ok) {
    std::unique_lock<std::mutex> lk(ends.mu);
    ends.cv.wait(lk, [&] { return ends.eos; });
  }
  run->wall = std::chrono::duration<double>(Clock::now() - t0).count();
  run->cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  PVXPLAYER_Stop(h, 0);
  run->stats = pvxplayer_test::GetStats(h);
  PVXPLAYER_Deinit(h);
  return ok;
}

// Frames of one track, wall and CPU seconds of all iterations.
void Report(benchmark::State& state, int tracks, double frames, double wall, double cpu) {
  state.counters["threads"] = ThreadsFor(tracks);
  state.counters["fps_per_track"] = frames / wall;
  state.counters["cpu_s_per_media_s"] = cpu / (frames / kFps);
}

void BM_PlayUnpaced(benchmark::State& state) {
  int tracks = int(state.range(0));
  std::string path = RecordingFor(state, tracks);
  if (path.empty()) return;
  double frames = 0, wall = 0, cpu = 0;
  for (auto _ : state) {
    Run r;
    if (!PlayOnce(path, tracks, true, &r)) {
      state.SkipWithError("the play failed");
      return;
    }
    frames += double(r.stats.presented[0]);
    wall += r.wall;
    cpu += r.cpu;
    state.SetIterationTime(r.wall);
  }
  Report(state, tracks, frames, wall, cpu);
}

void BM_FfmpegDecode(benchmark::State& state) {
  int tracks = int(state.range(0));
  std::string path = RecordingFor(state, tracks);
  if (path.empty()) return;
  std::string host = BoardPath(path), threads = std::to_string(ThreadsFor(tracks));
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execlp("ffmpeg", "ffmpeg", "-nostdin", "-benchmark", "-threads", threads.c_str(), "-i", host.c_str(), "-map",
             "0:v", "-f", "null", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double w = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ffmpeg failed (is it installed?)");
      return;
    }
    wall += w;
    cpu += CpuSeconds(RUSAGE_CHILDREN) - cpu0;
    state.SetIterationTime(w);
  }
  double frames = double(state.iterations()) * BenchSeconds() * kFps;
  Report(state, tracks, frames, wall, cpu);
}

void BM_PlayPaced(benchmark::State& state) {
  int tracks = int(state.range(0));
  std::string path = RecordingFor(state, tracks);
  if (path.empty()) return;
  Run r;
  for (auto _ : state) {
    if (!PlayOnce(path, tracks, false, &r)) {
      state.SkipWithError("the play failed");
      return;
    }
    state.SetIterationTime(r.wall);
  }
  uint64_t presented = 0;
  for (uint64_t n : r.stats.presented) presented += n;
  state.counters["frames"] = double(presented);
  state.counters["late_frames"] = double(r.stats.late);
  state.counters["cpu_s_per_media_s"] = r.cpu / (double(r.stats.presented[0]) / kFps);
}

BENCHMARK(BM_PlayUnpaced)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegDecode)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlayPaced)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
