/*
 * Starts child programs with posix_spawnp, waits for them and times them, and prepares or inspects
 * the files they work on. Plain and straced runs alike end in RunQuiet; RunCounted and RunSlowCard
 * put an strace command line in front of the program, so their times include strace's own cost.
 * DropPages and LoadPages belong before the run they are to affect, and ReadIo on both sides of
 * it, since its counters are running totals.
 */
#include "bench_io.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bbmedia/avi_reader.h"
#include "board/host_file.h"

extern char** environ;

namespace cmbench {

namespace {

double RunTimed(const std::vector<std::string>& args, int* status) {
  auto t0 = std::chrono::steady_clock::now();
  *status = RunQuiet(args);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int RunQuiet(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp returns the error number instead of setting errno. Passing environ hands down
  // what the caller set with setenv, such as LD_PRELOAD.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, so it is repeated. Reaping the child also adds its I/O to the
  // counters that ReadIo returns.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

IoCounters ReadIo() {
  IoCounters io;
  std::ifstream in("/proc/self/io");
  std::string key;
  int64_t value;
  while (in >> key >> value) {
    if (key == "rchar:") io.rchar = value;
    if (key == "read_bytes:") io.readBytes = value;
  }
  return io;
}

std::string DropPages(const std::string& path, bool global) {
  int fd = open(path.c_str(), O_RDONLY);
  // POSIX_FADV_DONTNEED leaves dirty pages in the cache, so they are written back first.
  if (fd >= 0) fsync(fd);
  std::string how = "fadvise";
  if (global) {
    sync();
    // The host's page cache, not a board file.
    if (HostWriteWhole("/proc/sys/vm/drop_caches", "3\n", O_WRONLY, 0) == 1) how = "drop_caches";
  }
  if (fd >= 0) {
    if (how == "fadvise") posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
  return how;
}

void LoadPages(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  std::vector<char> buf(kMiB);
  while (read(fd, buf.data(), buf.size()) > 0) {
  }
  close(fd);
}

Traced RunCounted(const std::vector<std::string>& args, const std::string& scratch) {
  std::vector<std::string> a = {"strace", "-f", "-qq", "-c", "-o", scratch, "--"};
  a.insert(a.end(), args.begin(), args.end());
  Traced t;
  t.seconds = RunTimed(a, &t.status);
  std::ifstream in(scratch);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::vector<std::string> f;
    for (std::string w; ss >> w;) f.push_back(w);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    // The error column can be blank, so the name is taken from the end and the count from index 3:
    // 100.00, 0.002, 8, 250, 3, total gives 250.
    if (f.back() == "total") t.syscalls = atoll(f[3].c_str());
  }
  unlink(scratch.c_str());
  return t;
}

Traced RunSlowCard(const std::vector<std::string>& args, const std::string& path, int delayUs) {
  // -P limits the tracing to calls on path, and --seccomp-bpf, which needs -f, lets calls outside
  // the filter run without a stop.
  std::vector<std::string> a = {"strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-P", path,
                                "-e", "trace=read", "-e", "inject=read:delay_enter=" + std::to_string(delayUs), "--"};
  a.insert(a.end(), args.begin(), args.end());
  Traced t;
  t.seconds = RunTimed(a, &t.status);
  return t;
}

bool HaveStrace() { return RunQuiet({"strace", "-V"}) == 0; }

RecordingIndex ReadIndex(const std::string& path) {
  RecordingIndex r;
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(path, &info)) return r;
  if (info.movi) r.moviListPos = int64_t(info.movi_offset);
  for (const bbmedia::AviChunkInfo& c : info.top_chunks)
    if (c.id == "idx1") r.idx1Pos = int64_t(c.offset);
  for (const bbmedia::AviIndexInfo& i : info.index) {
    IndexEntry e;
    // At most four characters go into the five zeroed bytes, so id stays NUL-terminated.
    memcpy(e.id, i.id.c_str(), std::min<size_t>(4, i.id.size()));
    e.flags = i.flags;
    e.offset = i.offset;
    e.size = i.size;
    r.entries.push_back(e);
  }
  return r;
}

bool CopyRange(int in, int out, int64_t from, int64_t to) {
  std::vector<char> buf(4 * kMiB);
  for (int64_t pos = from; pos < to;) {
    ssize_t n = pread(in, buf.data(), size_t(std::min<int64_t>(to - pos, int64_t(buf.size()))), pos);
    // A short read just moves pos on by n; the end of the file before to, or a short write, fails
    // the copy.
    if (n <= 0 || pwrite(out, buf.data(), size_t(n), pos) != n) return false;
    pos += n;
  }
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With an even count the middle two are averaged: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace cmbench
