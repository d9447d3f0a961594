// Repair of a 200 MiB recording cut short, against a plain sequential read of
// the same file and against a remux with the ffmpeg program: wall time and
// bytes read (the /proc/self/io counters, which take in reaped children),
// with the file's pages dropped (cold) and cached (warm).
//
// Files go to $CLIPMEND_BENCH_DIR (default: bench-data beside the build's
// bench folder); about 1.2 GB are written there and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "avi_builder.h"

extern char** environ;

namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kRecordingBytes = 200 * kMiB;
constexpr int64_t kPreallocatedBytes = 250 * kMiB;

struct IoCounters {
  int64_t rchar = 0, wchar = 0, readBytes = 0, writeBytes = 0;
};

IoCounters ReadIo() {
  IoCounters io;
  std::ifstream in("/proc/self/io");
  std::string key;
  int64_t value;
  while (in >> key >> value) {
    if (key == "rchar:") io.rchar = value;
    if (key == "wchar:") io.wchar = value;
    if (key == "read_bytes:") io.readBytes = value;
    if (key == "write_bytes:") io.writeBytes = value;
  }
  return io;
}

struct BenchFile {
  std::string name;
  std::string pristine;  // the file as the power cut left it
  std::string work;      // repaired in each iteration
  int64_t cut = 0;       // end of the recorder's data in it
  int64_t length = 0;
};

std::string g_dir;
std::string g_clipmend;
std::vector<BenchFile> g_files;
std::vector<avikit::Bytes> g_h264;

bool CopyRange(int in, int out, int64_t from, int64_t to) {
  std::vector<char> buf(4 * kMiB);
  for (int64_t pos = from; pos < to;) {
    ssize_t n = pread(in, buf.data(), static_cast<size_t>(std::min<int64_t>(to - pos, buf.size())), pos);
    if (n <= 0 || pwrite(out, buf.data(), static_cast<size_t>(n), pos) != n) return false;
    pos += n;
  }
  return true;
}

// Puts back what a repair changed (headers, the region around the cut, the
// length) and drops or loads the file's pages.
bool Restore(const BenchFile& f, bool cold, bool full) {
  int in = open(f.pristine.c_str(), O_RDONLY);
  int out = open(f.work.c_str(), O_RDWR | O_CREAT, 0644);
  bool ok = in >= 0 && out >= 0;
  if (ok && full) {
    ok = CopyRange(in, out, 0, f.length);
  } else if (ok) {
    int64_t from = std::max<int64_t>(0, f.cut - 6 * kMiB);
    ok = CopyRange(in, out, 0, std::min<int64_t>(f.length, kMiB)) &&
         CopyRange(in, out, from, std::min<int64_t>(f.length, f.cut + 6 * kMiB));
  }
  ok = ok && ftruncate(out, f.length) == 0 && fsync(out) == 0;
  if (ok) {
    if (cold) {
      posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
    } else {
      std::vector<char> buf(kMiB);
      while (read(out, buf.data(), buf.size()) > 0) {
      }
    }
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return ok;
}

void DropPages(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fsync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// Runs a program, output to /dev/null; its exit status.
int RunQuiet(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Report(benchmark::State& state, const IoCounters& total, int64_t length) {
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["file_MiB"] = static_cast<double>(length) / kMiB;
  state.counters["rchar_MiB"] = benchmark::Counter(static_cast<double>(total.rchar) / kMiB, avg);
  state.counters["read_bytes_MiB"] = benchmark::Counter(static_cast<double>(total.readBytes) / kMiB, avg);
  state.counters["wchar_MiB"] = benchmark::Counter(static_cast<double>(total.wchar) / kMiB, avg);
}

void Accumulate(IoCounters* total, const IoCounters& a, const IoCounters& b) {
  total->rchar += b.rchar - a.rchar;
  total->wchar += b.wchar - a.wchar;
  total->readBytes += b.readBytes - a.readBytes;
  total->writeBytes += b.writeBytes - a.writeBytes;
}

void BM_Clipmend(benchmark::State& state, const BenchFile* f, bool cold) {
  IoCounters total;
  bool first = true;
  for (auto _ : state) {
    if (!Restore(*f, cold, first)) {
      state.SkipWithError("cannot restore the cut file");
      return;
    }
    first = false;
    IoCounters a = ReadIo();
    auto t0 = std::chrono::steady_clock::now();
    int status = RunQuiet({g_clipmend, f->work});
    auto t1 = std::chrono::steady_clock::now();
    Accumulate(&total, a, ReadIo());
    if (status != 0) {
      state.SkipWithError("clipmend failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  Report(state, total, f->length);
}

// The physical limit: one sequential read of the whole file in 1 MiB blocks,
// as a program too.
void BM_PlainRead(benchmark::State& state, const BenchFile* f, bool cold) {
  IoCounters total;
  for (auto _ : state) {
    if (cold) DropPages(f->pristine);
    IoCounters a = ReadIo();
    auto t0 = std::chrono::steady_clock::now();
    int status = RunQuiet({"dd", "if=" + f->pristine, "of=/dev/null", "bs=1M"});
    auto t1 = std::chrono::steady_clock::now();
    Accumulate(&total, a, ReadIo());
    if (status != 0) {
      state.SkipWithError("dd failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  Report(state, total, f->length);
}

void BM_FfmpegRemux(benchmark::State& state, const BenchFile* f, bool cold) {
  IoCounters total;
  std::string out = g_dir + "/remux.avi";
  for (auto _ : state) {
    if (cold) DropPages(f->pristine);
    IoCounters a = ReadIo();
    auto t0 = std::chrono::steady_clock::now();
    int status = RunQuiet({"ffmpeg", "-v", "error", "-y", "-i", f->pristine, "-map", "0:v", "-map", "0:a",
                           "-c", "copy", out});
    auto t1 = std::chrono::steady_clock::now();
    Accumulate(&total, a, ReadIo());
    unlink(out.c_str());
    if (status != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  Report(state, total, f->length);
}

// The 200 MiB recording as written until the power went: 2 channels, key
// frames of about 150 KB every 30 frames, others about 25 KB, 3,200 bytes of
// sound every 100 ms, a 72-byte sample every 50 ms.
bool MakeFiles() {
  std::string open = g_dir + "/recording.open";
  FILE* fp = fopen(open.c_str(), "wb");
  if (!fp) return false;
  setvbuf(fp, nullptr, _IOFBF, kMiB);
  avikit::FileSink sink(fp);
  avikit::Layout layout;
  layout.logicalPath = "/mnt/mmc/Normal/20240101-120000s_FO_N.tmp";
  avikit::Plan plan;
  plan.keyBytes = 150000;
  plan.frameBytes = 25000;
  plan.gop = 30;
  plan.frames = static_cast<int>(kRecordingBytes / (2 * (150000 + 29 * 25000) / 30 + 3200 / 3 + 72 * 2 / 3));
  // With the ffmpeg program at hand the frames are real H.264 (a remux
  // needs frames it can parse), grown to these sizes with filler data.
  std::vector<std::vector<avikit::Bytes>> real;
  if (!g_h264.empty()) {
    real.push_back(g_h264);
    plan.realFrames = &real;
    plan.padRealFrames = true;
  }
  avikit::AviWriter w(layout, &sink);
  w.Open();
  avikit::WriteRecording(&w, layout, plan);
  int64_t written = sink.Size();
  if (fclose(fp) != 0 || sink.failed()) return false;

  // Cut at half of it (inside a chunk) and just before its index.
  int64_t half = written / 2;
  const avikit::Bytes old = avikit::RandomBytes(kMiB, 77);
  struct Cut {
    const char* name;
    int64_t at;
    bool preallocated;
  };
  const Cut cuts[] = {{"cut50_exact", half, false},
                      {"cut50_prealloc", half, true},
                      {"before_idx1_exact", written, false},
                      {"before_idx1_prealloc", written, true}};
  for (const Cut& c : cuts) {
    BenchFile f;
    f.name = c.name;
    f.pristine = g_dir + "/" + c.name + ".avi";
    f.work = g_dir + "/" + c.name + ".work.avi";
    f.cut = c.at;
    f.length = c.preallocated ? kPreallocatedBytes : c.at;
    int in = ::open(open.c_str(), O_RDONLY);
    int out = ::open(f.pristine.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0 && CopyRange(in, out, 0, c.at);
    for (int64_t pos = c.at; ok && pos < f.length;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(f.length - pos, kMiB));
      ok = pwrite(out, old.data(), n, pos) == static_cast<ssize_t>(n);
      pos += static_cast<int64_t>(n);
    }
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    if (!ok) return false;
    g_files.push_back(f);
  }
  unlink(open.c_str());
  return true;
}

bool HaveFfmpeg() { return RunQuiet({"ffmpeg", "-version"}) == 0; }

// One second of 1280x720 H.264, a key frame with SPS first.
std::vector<avikit::Bytes> EncodeGop() {
  std::string out = g_dir + "/gop.h264";
  if (RunQuiet({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30", "-t", "1",
                "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "30", "-pix_fmt", "yuv420p",
                "-x264-params", "repeat-headers=1", "-f", "h264", out}) != 0)
    return {};
  std::ifstream in(out, std::ios::binary);
  avikit::Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(out.c_str());
  return avikit::SplitAccessUnits(stream);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = getenv("CLIPMEND_BENCH_DIR");
  g_dir = dir && *dir ? dir : CLIPMEND_BENCH_DATA;
  g_clipmend = std::string(BB_BIN_DIR) + "/clipmend";
  std::filesystem::create_directories(g_dir);
  setenv("BB_ROOT", "", 1);
  bool ffmpeg = HaveFfmpeg();
  if (ffmpeg) g_h264 = EncodeGop();
  if (!MakeFiles()) {
    fprintf(stderr, "cannot write the recordings into %s\n", g_dir.c_str());
    return 1;
  }
  for (const BenchFile& f : g_files) {
    for (bool cold : {true, false}) {
      std::string suffix = f.name + (cold ? "/cold" : "/warm");
      benchmark::RegisterBenchmark(("Clipmend/" + suffix).c_str(), BM_Clipmend, &f, cold)
          ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("PlainRead/" + suffix).c_str(), BM_PlainRead, &f, cold)
          ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
      if (ffmpeg && !f.name.empty() && f.name.find("prealloc") == std::string::npos)
        benchmark::RegisterBenchmark(("FfmpegRemux/" + suffix).c_str(), BM_FfmpegRemux, &f, cold)
            ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const BenchFile& f : g_files) {
    unlink(f.pristine.c_str());
    unlink(f.work.c_str());
  }
  return 0;
}
