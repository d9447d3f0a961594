// Process helpers: find and end a program by name, print the call stack.
//
// Processes are the machine's own, so these read the real /proc, never the
// board root's copy of it.
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/board.h"
#include "component_log.h"
#include "libcomponent/libcomponent.h"

namespace {

constexpr int kTermWaitMs = 2000;
constexpr int kKillWaitMs = 1000;
constexpr int kPollMs = 10;

// Reads a whole /proc file (bounded).
bool ReadProcFile(int pid, const char* file, std::string* out, size_t limit = 1 << 20) {
  out->clear();
  std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  while (out->size() < limit) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// The state letter of /proc/<pid>/stat, or 0 when the process is gone.
char ProcState(int pid) {
  std::string stat;
  if (!ReadProcFile(pid, "stat", &stat, 4096)) return 0;
  // "pid (comm) S ...": comm may hold spaces and parentheses.
  std::string::size_type close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return 0;
  return stat[close_paren + 2];
}

bool Alive(int pid) {
  char state = ProcState(pid);
  return state != 0 && state != 'Z' && state != 'X' && state != 'x';
}

// The base name of argv[0].
std::string ProgramName(int pid) {
  std::string cmdline;
  if (!ReadProcFile(pid, "cmdline", &cmdline, 8192) || cmdline.empty()) return "";
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  std::string::size_type slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

std::string Canonical(const std::string& path) {
  if (path.empty()) return path;
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) return real;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p == "/" ? "" : p;
}

// The BB_ROOT a process runs under ("" for none). A process whose environment
// cannot be read counts as one without a root.
std::string ProcessRoot(int pid) {
  std::string env;
  if (!ReadProcFile(pid, "environ", &env)) return "";
  static const char kVar[] = "BB_ROOT=";
  size_t start = 0;
  while (start < env.size()) {
    size_t end = env.find('\0', start);
    if (end == std::string::npos) end = env.size();
    if (env.compare(start, sizeof(kVar) - 1, kVar) == 0)
      return Canonical(env.substr(start + sizeof(kVar) - 1, end - start - (sizeof(kVar) - 1)));
    start = end + 1;
  }
  return "";
}

// True when pid is a live process of that program name under our root.
// The name is read again after the environment: a process that is exiting
// loses both, and an empty environment read then would look like no root.
bool IsApp(int pid, const char* name, const std::string& root) {
  return Alive(pid) && ProgramName(pid) == name && ProcessRoot(pid) == root && ProgramName(pid) == name &&
         Alive(pid);
}

bool ValidName(const char* caller, const char* name) {
  if (name && *name && !strchr(name, '/')) return true;
  kComponentLog.Print(-1, "%s: no program name\n", caller);
  return false;
}

// True when that program has ended: a child of ours once it is reaped, any
// other process once it is gone, a zombie, or the pid belongs to another
// program.
bool Ended(int pid, const char* name, const std::string& root) {
  int status;
  pid_t reaped = waitpid(pid, &status, WNOHANG);
  if (reaped == pid) return true;
  if (reaped == 0) return false;  // our child, still running or exiting
  return !IsApp(pid, name, root);
}

bool WaitEnded(int pid, const char* name, const std::string& root, int ms) {
  for (int waited = 0; waited < ms; waited += kPollMs) {
    if (Ended(pid, name, root)) return true;
    usleep(kPollMs * 1000);
  }
  return Ended(pid, name, root);
}

// Loads the unwinder now, so that the first stack print in a signal handler
// does not have to allocate.
struct BacktraceWarmUp {
  BacktraceWarmUp() {
    void* frames[2];
    backtrace(frames, 2);
  }
} g_backtrace_warm_up;

void WriteAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

int AppIsRunning(const char* name) {
  if (!ValidName("AppIsRunning", name)) return -1;
  std::string root = Canonical(BoardRoot());
  DIR* proc = opendir("/proc");
  if (!proc) {
    kComponentLog.Print(-1, "AppIsRunning(%s): cannot read /proc: %s\n", name, strerror(errno));
    return -1;
  }
  int found = -1;
  while (struct dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = strtol(entry->d_name, &end, 10);
    if (*entry->d_name == '\0' || *end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    // The lowest pid, so that repeated calls agree.
    if (found > 0 && pid > found) continue;
    if (IsApp(static_cast<int>(pid), name, root)) found = static_cast<int>(pid);
  }
  closedir(proc);
  return found;
}

int KillApp(const char* name, int pid) {
  if (!ValidName("KillApp", name)) return 0;
  if (pid <= 1) {
    kComponentLog.Print(1, "KillApp(%s): pid %d refused\n", name, pid);
    return 0;
  }
  std::string root = Canonical(BoardRoot());
  if (!IsApp(pid, name, root)) {
    kComponentLog.Print(1, "KillApp(%s): pid %d is not %s of this board\n", name, pid, name);
    return 0;
  }
  if (kill(pid, SIGTERM) != 0) {
    kComponentLog.Print(-1, "KillApp(%s): SIGTERM to %d: %s\n", name, pid, strerror(errno));
    return Ended(pid, name, root) ? 1 : 0;
  }
  if (WaitEnded(pid, name, root, kTermWaitMs)) return 1;
  kComponentLog.Print(-1, "KillApp(%s): pid %d still runs after SIGTERM, sending SIGKILL\n", name, pid);
  if (!Ended(pid, name, root)) kill(pid, SIGKILL);
  if (WaitEnded(pid, name, root, kKillWaitMs)) return 1;
  kComponentLog.Print(-1, "KillApp(%s): pid %d does not end\n", name, pid);
  return 0;
}

void API_PrintCallStack(void) {
  // Only async-signal-safe calls: this runs in fatal-signal handlers.
  static const char kHead[] = "[COMPONENT] call stack:\n";
  void* frames[64];
  int n = backtrace(frames, 64);
  WriteAll(STDOUT_FILENO, kHead, sizeof(kHead) - 1);
  backtrace_symbols_fd(frames, n, STDOUT_FILENO);
}
