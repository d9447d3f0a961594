// Preloaded into the programs that clipmend_bench runs: the wall time of
// every fsync, appended in nanoseconds to the file that
// CLIPMEND_BENCH_FSYNC_LOG names, so that each repair's own fsync is timed
// apart from the rest of its run.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
  timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  int r = real ? real(fd) : -1;
  int e = real ? errno : ENOSYS;
  clock_gettime(CLOCK_MONOTONIC, &b);
  if (const char* log = getenv("CLIPMEND_BENCH_FSYNC_LOG")) {
    int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      dprintf(out, "%lld\n", (long long)(b.tv_sec - a.tv_sec) * 1000000000LL + (b.tv_nsec - a.tv_nsec));
      close(out);
    }
  }
  errno = e;
  return r;
}
