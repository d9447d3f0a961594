// The repair of a cut recording of about 200 MB against a plain read of the
// same file in 1 MiB blocks (dd bs=1M), side by side in one run: warm (the
// file in the page cache), cold (its pages dropped) and on a slow card
// (every read system call on the file waits a fixed time, so that the access
// pattern decides); with the bytes read, the system calls and the time of
// the one fsync the repair makes, timed in each run by a preloaded timer
// (bench/fsync_timer.cpp). Then the recorder's AVI writer against a
// plain write of the same bytes. Prints a table and the ratios.
//
// The recording is made once by the media core (recsynth) at the default
// rates, front 7 Mbit/s and rear 5 Mbit/s at 1920x1080, until the writer
// closes it at its 200 MiB limit, and kept in the data folder for later runs.
//
// Environment: CLIPMEND_BENCH_DIR (default: bench/data in the build tree;
// about 1 GB while it runs), CLIPMEND_BENCH_RUNS (5 runs a measurement, the
// median counts), CLIPMEND_BENCH_SLOW_US (1000: microseconds a read on the
// slow card), CLIPMEND_BENCH_DROP_CACHES=1 (cold runs drop the whole page
// cache, which needs root and slows everything else on the machine; without
// it only the file's pages are dropped, with posix_fadvise),
// CLIPMEND_BENCH_WRITER_ONLY=1 (only the writer against the plain write).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_io.h"
#include "writer_bench.h"

namespace {

using cmbench::kMiB;
using Clock = std::chrono::steady_clock;

constexpr int64_t kPreallocatedBytes = 250 * kMiB;
const char kRecordingName[] = "recording-2x1080p-7M-5M.avi";

struct Config {
  std::string dir;
  std::string bin;
  int runs = 5;
  int slowUs = 1000;
  bool dropAll = false;
};

struct Case {
  std::string name;
  std::string pristine;  // the file as the power cut left it
  std::string work;      // repaired in each run
  int64_t cut = 0;       // end of the recorder's data in it
  int64_t length = 0;
  int whole = 0;         // chunks whose data lies before the cut
  int expected = 0;      // chunks the repair can tell whole
};

struct Result {
  // Warm, cold, slow card: median times, and the median of each run's ratio
  // (clipmend's time over the read's right beside it), also without the fsync.
  double clip[3] = {}, read[3] = {}, ratio[3] = {}, lessFsync[3] = {};
  double fsync = 0;
  int64_t clipCalls = 0, readCalls = 0;
  cmbench::IoCounters clipIo, readIo;  // a run, cold
  int kept = -1;
  std::string coldHow;
};

int EnvInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

// The recording, made by the media core once.
bool MakeRecording(const Config& c, std::string* path) {
  *path = c.dir + "/" + kRecordingName;
  struct stat st;
  if (stat(path->c_str(), &st) == 0 && st.st_size > 150 * kMiB) return true;
  std::string gen = c.dir + "/gen";
  std::filesystem::remove_all(gen);
  fprintf(stderr, "making the recording with recsynth (2 x 1920x1080, about a minute) ...\n");
  int rc = cmbench::RunQuiet({c.bin + "/recsynth", "--channels", "2", "--size", "1920x1080", "--bitrate",
                              "7000000,5000000", "--seconds", "150", "--cut-every", "600", "--fast", "--out", gen});
  std::string biggest;
  int64_t size = 0;
  for (const auto& e : std::filesystem::directory_iterator(gen)) {
    if (e.path().extension() == ".avi" && int64_t(e.file_size()) > size) {
      size = int64_t(e.file_size());
      biggest = e.path().string();
    }
  }
  bool ok = rc == 0 && size > 150 * kMiB && rename(biggest.c_str(), path->c_str()) == 0;
  std::filesystem::remove_all(gen);
  return ok;
}

// The cuts: in the middle of a chunk at half the file, and right behind the
// last chunk (where idx1 was to begin); each at its exact length and in a
// pre-allocated file of 250 MiB whose old data stays behind.
bool MakeCases(const Config& c, const std::string& recording, std::vector<Case>* cases) {
  cmbench::RecordingIndex index = cmbench::ReadIndex(recording);
  if (index.entries.empty()) return false;
  struct stat st;
  stat(recording.c_str(), &st);
  int64_t half = st.st_size / 2, mid = 0;
  for (const cmbench::IndexEntry& e : index.entries)
    if (e.offset <= half && half < e.offset + 8 + e.size) mid = e.offset + 8 + e.size / 2;
  std::vector<char> old(kMiB);
  uint32_t seed = 77;
  for (char& b : old) b = char((seed = seed * 1664525u + 1013904223u) >> 24);
  struct Cut {
    const char* name;
    int64_t at;
    bool preallocated;
  };
  for (const Cut& k : {Cut{"cut50_exact", mid, false}, Cut{"cut50_prealloc", mid, true},
                       Cut{"before_idx1_exact", index.idx1Pos, false},
                       Cut{"before_idx1_prealloc", index.idx1Pos, true}}) {
    Case f;
    f.name = k.name;
    f.pristine = c.dir + "/" + k.name + ".avi";
    f.work = c.dir + "/" + k.name + ".work.avi";
    f.cut = k.at;
    f.length = k.preallocated ? kPreallocatedBytes : k.at;
    // Whole: data before the cut. Told whole: on exact-length files all of
    // them.
    for (const cmbench::IndexEntry& e : index.entries)
      if (e.offset + 8 + e.size <= k.at) ++f.whole;
    // With old data behind, the last whole chunk counts only when the next
    // chunk's header made it before the cut.
    bool nextHeader = false;
    for (const cmbench::IndexEntry& e : index.entries)
      if (e.offset + 8 + e.size > k.at) {
        nextHeader = e.offset + 8 <= k.at;
        break;
      }
    f.expected = k.preallocated && !nextHeader ? f.whole - 1 : f.whole;
    int in = open(recording.c_str(), O_RDONLY);
    int out = open(f.pristine.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0 && cmbench::CopyRange(in, out, 0, k.at);
    for (int64_t pos = k.at; ok && pos < f.length;) {
      size_t n = size_t(std::min<int64_t>(f.length - pos, kMiB));
      ok = pwrite(out, old.data(), n, pos) == ssize_t(n);
      pos += int64_t(n);
    }
    // As the recorder leaves an open file: no RIFF and movie list sizes.
    const char zero[4] = {};
    ok = ok && pwrite(out, zero, 4, 4) == 4 && pwrite(out, zero, 4, index.moviListPos + 4) == 4;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (!ok) return false;
    cases->push_back(f);
  }
  return true;
}

// Puts back what a repair changed (the headers, the region around the cut,
// the length); all of it the first time.
bool Restore(const Case& f, bool full) {
  int in = open(f.pristine.c_str(), O_RDONLY);
  int out = open(f.work.c_str(), O_RDWR | O_CREAT, 0644);
  bool ok = in >= 0 && out >= 0;
  if (ok && full) {
    ok = cmbench::CopyRange(in, out, 0, f.length);
  } else if (ok) {
    ok = cmbench::CopyRange(in, out, 0, std::min<int64_t>(f.length, kMiB)) &&
         cmbench::CopyRange(in, out, std::max<int64_t>(0, f.cut - 6 * kMiB), std::min(f.length, f.cut + 6 * kMiB));
  }
  ok = ok && ftruncate(out, f.length) == 0 && fsync(out) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return ok;
}

double Timed(const std::vector<std::string>& args, int* status) {
  auto t0 = Clock::now();
  *status = cmbench::RunQuiet(args);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The fsync times the timer logged since the last call (seconds, summed).
double FsyncSeconds(const std::string& log) {
  double sum = 0;
  if (FILE* f = fopen(log.c_str(), "r")) {
    long long ns;
    while (fscanf(f, "%lld", &ns) == 1) sum += double(ns) / 1e9;
    fclose(f);
  }
  unlink(log.c_str());
  return sum;
}

// Chunks in the repaired file's index.
int Kept(const Case& f) { return int(cmbench::ReadIndex(f.work).entries.size()); }

bool Measure(const Config& c, const Case& f, Result* r) {
  std::vector<std::string> clip = {c.bin + "/clipmend", f.work};
  std::vector<std::string> read = {"dd", "if=" + f.work, "of=/dev/null", "bs=1M"};
  std::vector<double> cw, rw, cc, rc, cs, rs;
  std::vector<double> fsyncs[3];  // of each clipmend run: warm, cold, slow
  const std::string log = c.dir + "/fsync.log";
  setenv("CLIPMEND_BENCH_FSYNC_LOG", log.c_str(), 1);
  unlink(log.c_str());
  bool first = true;
  // One program on the file in the state asked for: its time; false when it
  // failed.
  auto once = [&](const std::vector<std::string>& args, bool cold, std::vector<double>* times,
                  cmbench::IoCounters* io) {
    if (cold) {
      r->coldHow = cmbench::DropPages(f.work, c.dropAll);
    } else {
      cmbench::LoadPages(f.work);
    }
    int st = 0;
    cmbench::IoCounters a = cmbench::ReadIo();
    times->push_back(Timed(args, &st));
    cmbench::IoCounters b = cmbench::ReadIo();
    if (cold) *io = {b.rchar - a.rchar, b.readBytes - a.readBytes};
    return st == 0;
  };
  for (int i = 0; i < c.runs; ++i) {
    // Every other run reads first: whichever runs second must not gain from
    // caches below the page cache (a virtual disk's host) that the first
    // one filled.
    bool readFirst = i % 2 == 1;
    for (bool cold : {false, true}) {
      if (!Restore(f, first)) return false;
      first = false;
      std::vector<double>* clipTimes = cold ? &cc : &cw;
      std::vector<double>* readTimes = cold ? &rc : &rw;
      if (readFirst && !once(read, cold, readTimes, &r->readIo)) return false;
      FsyncSeconds(log);
      if (!once(clip, cold, clipTimes, &r->clipIo)) return false;
      fsyncs[cold ? 1 : 0].push_back(FsyncSeconds(log));
      if (!readFirst && !once(read, cold, readTimes, &r->readIo)) return false;
    }
    if (c.slowUs > 0) {
      if (!Restore(f, false)) return false;
      for (int k = 0; k < 2; ++k) {
        bool isRead = (k == 0) == readFirst;
        cmbench::LoadPages(f.work);
        FsyncSeconds(log);
        cmbench::Traced t = cmbench::RunSlowCard(isRead ? read : clip, f.work, c.slowUs);
        if (t.status != 0) return false;
        (isRead ? rs : cs).push_back(t.seconds);
        if (!isRead) fsyncs[2].push_back(FsyncSeconds(log));
      }
    }
  }
  std::vector<double>* clips[3] = {&cw, &cc, &cs};
  std::vector<double>* reads[3] = {&rw, &rc, &rs};

  // Counted once, warm, without the timer (its loading makes calls too).
  unsetenv("CLIPMEND_BENCH_FSYNC_LOG");
  unsetenv("LD_PRELOAD");
  if (!Restore(f, false)) return false;
  cmbench::LoadPages(f.work);
  cmbench::Traced t = cmbench::RunCounted(clip, c.dir + "/strace.txt");
  cmbench::Traced u = cmbench::RunCounted(read, c.dir + "/strace.txt");
  setenv("LD_PRELOAD", CLIPMEND_BENCH_FSYNC_TIMER, 1);
  if (t.status != 0 || u.status != 0) return false;
  r->clipCalls = t.syscalls;
  r->readCalls = u.syscalls;
  r->kept = Kept(f);
  std::vector<double> all;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> ratios, less;
    for (size_t i = 0; i < clips[k]->size() && i < reads[k]->size(); ++i) {
      double rd = (*reads[k])[i];
      if (rd <= 0) continue;
      double fs = i < fsyncs[k].size() ? fsyncs[k][i] : 0;
      ratios.push_back((*clips[k])[i] / rd);
      less.push_back(((*clips[k])[i] - fs) / rd);
      all.push_back(fs);
    }
    r->clip[k] = cmbench::Median(*clips[k]);
    r->read[k] = cmbench::Median(*reads[k]);
    r->ratio[k] = cmbench::Median(ratios);
    r->lessFsync[k] = cmbench::Median(less);
  }
  r->fsync = cmbench::Median(all);
  return true;
}

void Print(const Config& c, const std::vector<Case>& cases, const std::vector<Result>& results) {
  printf("\nRepair (clipmend) against a plain read of the same file in 1 MiB blocks (dd bs=1M)\n");
  printf("median of %d runs; cold: the file's pages dropped (%s); slow card: every read system\n", c.runs,
         results.empty() ? "" : results[0].coldHow.c_str());
  printf("call on the file waits %d us. Times in ms; ratio: clipmend / dd of the run beside it (median),\n", c.slowUs);
  printf("and the same without that repair's own fsync.\n\n");
  printf("%-21s %6s %6s | %-27s | %-27s | %-27s | %5s | %9s | %s\n", "file", "MiB", "cut", "warm: clip  read ratio -fsync",
         "cold: clip  read ratio -fsync", "slow: clip  read ratio -fsync", "fsync", "syscalls", "kept");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& f = cases[i];
    const Result& r = results[i];
    std::string cells[3];
    for (int k = 0; k < 3; ++k) {
      char cell[64];
      snprintf(cell, sizeof cell, "%5.0f %5.0f %5.2fx %5.2fx", r.clip[k] * 1e3, r.read[k] * 1e3, r.ratio[k],
               r.lessFsync[k]);
      cells[k] = cell;
    }
    printf("%-21s %6.1f %6.1f | %-27s | %-27s | %-27s | %5.1f | %4lld/%-4lld | %d/%d%s\n", f.name.c_str(),
           double(f.length) / kMiB, double(f.cut) / kMiB, cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
           r.fsync * 1e3, (long long)r.clipCalls, (long long)r.readCalls, r.kept, f.whole,
           r.kept == f.expected ? "" : " (!)");
  }
  printf("\nBytes read in a cold run (rchar: returned by read calls; disk: read_bytes), MiB:\n");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Result& r = results[i];
    printf("  %-21s clipmend %7.1f / %7.1f   dd %7.1f / %7.1f\n", cases[i].name.c_str(), double(r.clipIo.rchar) / kMiB,
           double(r.clipIo.readBytes) / kMiB, double(r.readIo.rchar) / kMiB, double(r.readIo.readBytes) / kMiB);
  }
  printf("\nfsync: the repair's one fsync, timed in each run (median, ms). syscalls: every\n");
  printf("system call of clipmend / of dd. kept: chunks in the repaired index / chunks whole before the\n");
  printf("cut; (!) where that is not what the repair can tell (with old data behind the cut, the last\n");
  printf("whole chunk only when the next header made it).\n");
}

}  // namespace

int main() {
  Config c;
  const char* dir = getenv("CLIPMEND_BENCH_DIR");
  c.dir = dir && *dir ? dir : CLIPMEND_BENCH_DATA;
  c.bin = BB_BIN_DIR;
  c.runs = std::max(1, EnvInt("CLIPMEND_BENCH_RUNS", 5));
  c.slowUs = EnvInt("CLIPMEND_BENCH_SLOW_US", 1000);
  c.dropAll = EnvInt("CLIPMEND_BENCH_DROP_CACHES", 0) == 1;
  std::filesystem::create_directories(c.dir);
  setenv("BB_ROOT", "", 1);
  // Every program runs with the fsync timer (dd as clipmend, alike).
  setenv("LD_PRELOAD", CLIPMEND_BENCH_FSYNC_TIMER, 1);
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
  if (!cmbench::HaveStrace()) {
    fprintf(stderr, "strace is needed for the slow card and the system-call counts\n");
    return 1;
  }
  std::string recording;
  if (!MakeRecording(c, &recording)) {
    fprintf(stderr, "cannot make the recording in %s\n", c.dir.c_str());
    return 1;
  }
  bool writerOnly = EnvInt("CLIPMEND_BENCH_WRITER_ONLY", 0) == 1;
  std::vector<Case> cases;
  bool ok = writerOnly || MakeCases(c, recording, &cases);
  std::vector<Result> results;
  for (size_t i = 0; ok && i < cases.size(); ++i) {
    fprintf(stderr, "measuring %s ...\n", cases[i].name.c_str());
    Result r;
    ok = Measure(c, cases[i], &r);
    results.push_back(r);
  }
  for (const Case& f : cases) {
    unlink(f.pristine.c_str());
    unlink(f.work.c_str());
  }
  if (!ok) {
    fprintf(stderr, "a run failed\n");
    return 1;
  }
  if (!writerOnly) Print(c, cases, results);

  cmbench::WriterResult w = cmbench::BenchWriter(recording, c.dir, c.runs);
  if (!w.ok) {
    fprintf(stderr, "the writer run failed\n");
    return 1;
  }
  printf("\nAVI writer against a plain write of the same %.1f MiB in 1 MiB blocks (page cache, no fsync):\n",
         double(w.bytes) / kMiB);
  printf("  writer %.0f ms, plain write %.0f ms: the writer at %.2fx of the plain write's speed (median of\n"
         "  the runs' ratios; writer and plain write alternate)\n",
         w.writerSeconds * 1e3, w.plainSeconds * 1e3, w.speedRatio);
  return 0;
}
