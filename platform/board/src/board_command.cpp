/*
 * Runs a program as a child process and reports how it ended: waiting for it, capturing its
 * stdout, or leaving it in the background. Chained setters fill a BoardCommand; Run, Capture and
 * Start then go through Begin, which reaps leftover children, resolves the program to a host file,
 * seals a Launch and starts it by spawn or by fork and exec. Run and Capture wait, with an
 * optional deadline, and Finish turns the wait status into a BoardResult.
 */
#include "board/board_command.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "board/board.h"
#include "board/board_spawn.h"
#include "board_log.h"
#include "board_path_util.h"

extern char** environ;


namespace {

// Read-only commands a development machine without a board root may run.
const char* const kHostAllowed[] = {"uname"};
const char* const kProgramDirs[] = {"/bin", "/sbin", "/usr/bin", "/usr/sbin"};

std::atomic<BoardSpawnWay> g_way{BoardSpawnWay::kAuto};

// Background children whose waiting thread could not be made; reaped by later calls.
std::mutex g_orphan_lock;
std::vector<pid_t> g_orphans;

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name with a slash must sit directly in one of kProgramDirs as well as have a listed base name:
// "uname" and "/usr/bin/uname" pass, "/tmp/uname" does not.
bool HostAllowed(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    bool system_dir = false;
    for (const char* dir : kProgramDirs)
      if (PathDir(program) == dir) system_dir = true;
    if (!system_dir) return false;
  }
  for (const char* name : kHostAllowed)
    if (PathBase(program) == name) return true;
  return false;
}

// The first regular file named name in the folders; an executable one first.
std::string SearchFolders(const std::string& name, const std::vector<std::string>& dirs) {
  // Remembers the first file that exists but is not executable, so that starting it gives a
  // permission error and 126 instead of the 127 of a missing program.
  std::string any;
  for (const std::string& dir : dirs) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (!IsFile(candidate)) continue;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (any.empty()) any = candidate;
  }
  return any;
}

// Splits PATH at its colons and keeps empty entries, which SearchFolders reads as the current
// directory: "/a::/b" gives "/a", "" and "/b".
std::vector<std::string> PathFolders() {
  const char* env = getenv("PATH");
  std::string path = env && *env ? env : "/bin:/sbin:/usr/bin:/usr/sbin";
  std::vector<std::string> dirs;
  size_t i = 0;
  while (true) {
    size_t j = path.find(':', i);
    dirs.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return dirs;
}

// The host file to run for program, or "" with *status set: 127 when it is not
// there, -1 when it is refused.
std::string ResolveProgram(const char* caller, const std::string& program, int* status) {
  *status = 127;
  if (program.empty()) {
    kBoardLog.Print(-1, "%s: no program given\n", caller);
    *status = -1;
    return "";
  }
  bool named = program.find('/') == std::string::npos;
  std::string found;
  // With a root, a bare name is looked up in the root's own program folders and never falls back
  // to the machine's PATH.
  if (BoardHasRoot()) {
    if (named) {
      std::vector<std::string> dirs;
      for (const char* dir : kProgramDirs) dirs.push_back(BoardRoot() + dir);
      found = SearchFolders(program, dirs);
    } else {
      found = IsFile(BoardPath(program)) ? BoardPath(program) : "";
    }
    if (found.empty())
      kBoardLog.Print(-1, "%s: \"%s\" is not in the board root %s (status 127)\n", caller,
                      program.c_str(), BoardRoot().c_str());
    return found;
  }
  // Without a root, a target build may run anything, while a development machine is held to
  // HostAllowed, so a command such as reboot cannot hit the developer's own system.
  if (!BoardIsTargetBuild() && !HostAllowed(program)) {
    kBoardLog.Print(-1, "%s: refused to run \"%s\" on a development machine without a board root\n",
                    caller, program.c_str());
    *status = -1;
    return "";
  }
  found = named ? SearchFolders(program, PathFolders()) : (IsFile(program) ? program : "");
  if (found.empty()) kBoardLog.Print(-1, "%s: \"%s\" not found (status 127)\n", caller, program.c_str());
  return found;
}

// Moves a descriptor above the standard ones, close-on-exec.
int AboveStd(int fd) {
  // The child puts its stdin and stdout on descriptors 0 and 1. A pipe end that landed there,
  // because the caller had closed a standard descriptor, could be overwritten, or would keep its
  // close-on-exec flag, since dup2 onto the same number changes nothing.
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

int MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  fds[0] = AboveStd(fds[0]);
  fds[1] = AboveStd(fds[1]);
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    return -1;
  }
  return 0;
}

// Deadlines are absolute values of this clock. It is monotonic, so setting the wall clock neither
// shortens nor extends a timeout.
long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void SleepMs(long ms) {
  struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Everything a child needs, made before it starts (a forked child of a
// multi-threaded caller may only make async-signal-safe calls).
struct Launch {
  std::string file;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::vector<char*> argv_p;
  std::vector<char*> env_p;
  int stdout_fd = -1;  // the capture pipe's write end, or -1 to keep stdout

  // Builds the null-terminated pointer arrays exec wants. They point into argv and env, so call it
  // once, after both are final; adding strings later could leave the pointers dangling.
  void Seal() {
    for (std::string& a : argv) argv_p.push_back(&a[0]);
    argv_p.push_back(nullptr);
    for (std::string& e : env) env_p.push_back(&e[0]);
    env_p.push_back(nullptr);
  }
};

// With a root, an inherited BB_ROOT is dropped and one holding the current BoardRoot() is added,
// so the child sees a single value that matches this process.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  bool root = BoardHasRoot();
  for (char** e = environ; e && *e; ++e) {
    if (root && strncmp(*e, "BB_ROOT=", 8) == 0) continue;
    env.emplace_back(*e);
  }
  if (root) env.push_back("BB_ROOT=" + BoardRoot());
  return env;
}

// Follows the shell: 127 for a program that is not there, 126 for one that is there but cannot
// run, for example EACCES.
int StatusOfExecError(int err) { return err == ENOENT || err == ENOTDIR ? 127 : 126; }

#ifdef BB_SPAWN_CLOSEFROM
int SpawnChild(const Launch& l, pid_t* pid) {
  BoardSpawnSetup setup;
  setup.stdout_fd = l.stdout_fd;
  return BoardSpawn(l.file, l.argv_p.data(), l.env_p.data(), setup, pid);
}
#endif

// Closes descriptors from first up, sparing keep. With first 3 and keep 5, close_range takes 3 to
// 4 and then 6 upwards. If that call is unavailable or fails, the loop closes them one by one
// below limit.
void CloseFrom(int first, int keep, int limit) {
#ifdef SYS_close_range
  if (keep < first) {
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
  } else if ((keep == first || syscall(SYS_close_range, first, keep - 1, 0) == 0) &&
             syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) {
    return;
  }
#endif
  for (int fd = first; fd < limit; ++fd)
    if (fd != keep) close(fd);
}

// fork/exec: 0 with *pid, or the error number (of fork or of exec).
int ForkChild(const Launch& l, pid_t* pid) {
  // The child reports a failed exec through this pipe. Both ends are close-on-exec, so a
  // successful exec closes the write end and the parent reads end of file.
  int err_pipe[2];
  if (MakePipe(err_pipe) != 0) return errno;
  struct rlimit rl;
  // Bounds the closing loop in CloseFrom: an unlimited or huge descriptor limit counts as 65536.
  int limit = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 65536
                  ? static_cast<int>(rl.rlim_cur)
                  : 65536;
  struct sigaction dfl;
  memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigset_t none;
  sigemptyset(&none);
  pid_t child = fork();
  if (child < 0) {
    int err = errno;
    close(err_pipe[0]);
    close(err_pipe[1]);
    return err;
  }
  if (child == 0) {
    // Ignored signals and the blocked mask survive exec, so both are reset here; otherwise the
    // program could inherit, say, an ignored SIGPIPE. Signals that cannot be changed, such as
    // SIGKILL, just make the call fail.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0 && in != STDIN_FILENO) {
      dup2(in, STDIN_FILENO);
      close(in);
    }
    // The copy on descriptor 1 has no close-on-exec flag, so it outlives exec. Stderr stays the
    // caller's.
    if (l.stdout_fd >= 0) dup2(l.stdout_fd, STDOUT_FILENO);
    CloseFrom(STDERR_FILENO + 1, err_pipe[1], limit);
    execve(l.file.c_str(), l.argv_p.data(), l.env_p.data());
    int err = errno;
    ssize_t w = write(err_pipe[1], &err, sizeof(err));
    (void)w;
    _exit(127);
  }
  // Must come before the read: while the parent held its own write end, the read would never see
  // end of file.
  close(err_pipe[1]);
  int err = 0;
  ssize_t n;
  do {
    n = read(err_pipe[0], &err, sizeof(err));
  } while (n < 0 && errno == EINTR);
  close(err_pipe[0]);
  // A whole int means exec failed. The child is reaped here, since the caller gets no pid for it,
  // and the result is kept non-zero because 0 means started.
  if (n == static_cast<ssize_t>(sizeof(err))) {
    int st;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    return err ? err : ENOEXEC;
  }
  *pid = child;
  return 0;
}

// In builds with BB_SPAWN_CLOSEFROM, everything but kFork takes the spawn route; other builds fork
// whatever g_way says.
int StartChild(const Launch& l, pid_t* pid) {
  BoardSpawnWay way = g_way.load();
#ifdef BB_SPAWN_CLOSEFROM
  if (way != BoardSpawnWay::kFork) return SpawnChild(l, pid);
#else
  (void)way;
#endif
  return ForkChild(l, pid);
}

// Death by a signal becomes 128 plus its number, so SIGKILL (9) gives 137.
void FillStatus(int wstatus, BoardResult* r) {
  if (WIFEXITED(wstatus)) {
    r->status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r->signal = WTERMSIG(wstatus);
    r->status = 128 + r->signal;
  }
  r->good = WIFEXITED(wstatus) && r->status == 0;
}

// Waits for the child; with a deadline (> 0) kills and reaps it then.
// Returns the wait status, -1 when it could not be waited for, or -2 when
// someone else reaped it.
int WaitChild(pid_t pid, long deadline, bool* timed_out) {
  int st = 0;
  if (deadline <= 0) {
    while (true) {
      pid_t r = waitpid(pid, &st, 0);
      if (r == pid) return st;
      if (r < 0 && errno != EINTR) return errno == ECHILD ? -2 : -1;
    }
  }
  // Polls with pauses of 1, 2, 4 and so on up to 64 ms, cut to the time left, so a short command
  // is noticed quickly and a long one costs little.
  long pause = 1;
  while (true) {
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return st;
    if (r < 0 && errno != EINTR) return errno == ECHILD ? -2 : -1;
    long left = deadline - NowMs();
    if (left <= 0) break;
    SleepMs(pause < left ? pause : left);
    if (pause < 50) pause *= 2;
  }
  *timed_out = true;
  kill(pid, SIGKILL);
  while (true) {
    pid_t r = waitpid(pid, &st, 0);
    if (r == pid) return st;
    if (r < 0 && errno != EINTR) return errno == ECHILD ? -2 : -1;
  }
}

// Reads the capture pipe until the child ends (or the deadline), keeping at
// most max bytes. Returns the wait status, or -1 / -2 as WaitChild.
int CollectChild(pid_t pid, int fd, long deadline, size_t max, std::string* out, bool* cut,
                 bool* timed_out) {
  // Non-blocking, so that drain returns once the pipe is empty instead of hanging while a live
  // process still holds the write end.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buf[4096];
  bool open_pipe = true;
  long pause = 1;
  // Empties the pipe even when out is full: bytes past max are read and dropped, or the child
  // would block on a full pipe. With max 10, 8 bytes held and 5 read, 2 are kept and *cut is set.
  auto drain = [&]() {
    while (open_pipe) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) open_pipe = false;
      if (n <= 0) return;
      size_t room = out->size() < max ? max - out->size() : 0;
      size_t keep = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
      out->append(buf, keep);
      if (keep < static_cast<size_t>(n)) *cut = true;
      pause = 1;
    }
  };
  while (open_pipe) {
    int st;
    // The child is checked before reading: once it has ended, all it wrote is already in the pipe,
    // so one last drain gets it.
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      drain();  // what it wrote before it ended; a grandchild may hold the pipe
      return st;
    }
    if (r < 0 && errno != EINTR) return errno == ECHILD ? -2 : -1;
    long wait = pause;
    if (deadline > 0) {
      long left = deadline - NowMs();
      if (left <= 0) break;
      if (left < wait) wait = left;
    }
    struct pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(wait));
    if (pause < 50) pause *= 2;
    drain();
  }
  // Reached when the pipe closed while the child ran on, or when the deadline passed; in the
  // second case WaitChild looks once more and then kills.
  return WaitChild(pid, deadline, timed_out);
}

void* ReapChild(void* arg) {
  pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  kBoardLog.Print(1, "BoardCommand::Start: pid %d ended (status 0x%x)\n", static_cast<int>(pid), st);
  return nullptr;
}

// Never blocks: a child still running stays listed for the next call, and one that has ended or
// can no longer be waited for (ECHILD) is dropped. The index stays put after an erase, because the
// next entry moves into its place.
void ReapOrphans() {
  std::lock_guard<std::mutex> lock(g_orphan_lock);
  for (size_t i = 0; i < g_orphans.size();) {
    int st;
    pid_t r = waitpid(g_orphans[i], &st, WNOHANG);
    if (r == g_orphans[i] || (r < 0 && errno == ECHILD)) {
      g_orphans.erase(g_orphans.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace

BoardCommand::BoardCommand(std::string program) : program_(std::move(program)) {}

BoardCommand& BoardCommand::Arg(std::string text) {
  args_.push_back({std::move(text), false});
  return *this;
}

BoardCommand& BoardCommand::Args(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) args_.push_back({t, false});
  return *this;
}

BoardCommand& BoardCommand::Path(std::string board_path) {
  args_.push_back({std::move(board_path), true});
  return *this;
}

BoardCommand& BoardCommand::Timeout(int ms) {
  timeout_ms_ = ms > 0 ? ms : 0;
  return *this;
}

BoardCommand& BoardCommand::Argv0(std::string text) {
  argv0_ = std::move(text);
  return *this;
}

BoardCommand& BoardCommand::OnStart(std::function<void(int pid)> fn) {
  on_start_ = std::move(fn);
  return *this;
}

// Renders the command in shell style for the logs, with board paths as given. Words of plain
// characters stay bare; others, the empty one included, go in single quotes, so it's becomes
// 'it'\''s'.
std::string BoardCommand::Text() const {
  auto quote = [](const std::string& s) {
    bool plain = !s.empty();
    for (char c : s)
      if (!(isalnum(static_cast<unsigned char>(c)) || strchr("_./:=,+-@%", c))) plain = false;
    if (plain) return s;
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string text = quote(program_);
  for (const Item& a : args_) text += " " + quote(a.text);
  return text;
}

namespace {

// Starts the command; on failure fills *result and returns 0.
int Begin(const char* caller, const std::string& program, const std::vector<std::string>& argv,
          int stdout_fd, const std::string& text, pid_t* pid, BoardResult* result) {
  ReapOrphans();
  Launch l;
  l.file = ResolveProgram(caller, program, &result->status);
  if (l.file.empty()) {
    result->start_error = result->status == 127 ? ENOENT : EPERM;
    return 0;
  }
  l.argv = argv;
  l.env = ChildEnvironment();
  l.stdout_fd = stdout_fd;
  l.Seal();
  kBoardLog.Print(1, "%s: %s\n", caller, text.c_str());
  int err = StartChild(l, pid);
  if (err == 0) return 1;
  result->start_error = err;
  // A shortage of processes or memory says nothing about the program, so it gives -1 rather than
  // 126 or 127.
  result->status = err == EAGAIN || err == ENOMEM ? -1 : StatusOfExecError(err);
  kBoardLog.Print(-1, "%s: \"%s\" could not be started: %s (status %d)\n", caller, text.c_str(),
                  strerror(err), result->status);
  return 0;
}

void Finish(const char* caller, const std::string& text, int wstatus, BoardResult* r) {
  if (wstatus == -2) {
    kBoardLog.Print(1, "%s: \"%s\" was reaped by someone else\n", caller, text.c_str());
    r->status = -1;
    return;
  }
  if (wstatus == -1) {
    kBoardLog.Print(-1, "%s: \"%s\": the child could not be waited for\n", caller, text.c_str());
    r->status = -1;
    return;
  }
  FillStatus(wstatus, r);
  // Tested before the signal, since a timed-out child normally ends by SIGKILL and would otherwise
  // be logged as a plain signal death.
  if (r->timed_out) {
    kBoardLog.Print(-1, "%s: \"%s\" killed after its time\n", caller, text.c_str());
  } else if (r->signal) {
    kBoardLog.Print(-1, "%s: \"%s\" ended by signal %d\n", caller, text.c_str(), r->signal);
  } else if (!r->good) {
    kBoardLog.Print(1, "%s: \"%s\" ended with status %d\n", caller, text.c_str(), r->status);
  }
}

}  // namespace

std::vector<std::string> BoardCommand::ChildArgv() const {
  // argv[0] is the program as the caller wrote it, not the resolved host file, unless Argv0 gave
  // another text.
  std::vector<std::string> argv{argv0_.empty() ? program_ : argv0_};
  for (const Item& a : args_) argv.push_back(a.board_path ? BoardPath(a.text) : a.text);
  return argv;
}

int BoardCommand::Run(BoardResult* result) const {
  BoardResult local;
  BoardResult* r = result ? result : &local;
  *r = BoardResult();
  std::string text = Text();
  pid_t pid;
  if (!Begin("BoardCommand::Run", program_, ChildArgv(), -1, text, &pid, r)) return 0;
  // The callback runs before this call waits for the child, and the deadline counts from after it
  // returns.
  if (on_start_) on_start_(static_cast<int>(pid));
  long deadline = timeout_ms_ > 0 ? NowMs() + timeout_ms_ : 0;
  Finish("BoardCommand::Run", text, WaitChild(pid, deadline, &r->timed_out), r);
  return r->good ? 1 : 0;
}

int BoardCommand::Capture(std::string* output, size_t max_bytes, BoardResult* result) const {
  BoardResult local;
  BoardResult* r = result ? result : &local;
  *r = BoardResult();
  output->clear();
  std::string text = Text();
  int fds[2];
  if (MakePipe(fds) != 0) {
    kBoardLog.Print(-1, "BoardCommand::Capture: \"%s\": no pipe: %s\n", text.c_str(), strerror(errno));
    return 0;
  }
  pid_t pid;
  int started = Begin("BoardCommand::Capture", program_, ChildArgv(), fds[1], text,
                      &pid, r);
  // The parent's write end has to go, or the pipe would never reach end of file after the child
  // closed its stdout.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return 0;
  }
  if (on_start_) on_start_(static_cast<int>(pid));
  long deadline = timeout_ms_ > 0 ? NowMs() + timeout_ms_ : 0;
  int st = CollectChild(pid, fds[0], deadline, max_bytes, output, &r->output_cut, &r->timed_out);
  close(fds[0]);
  Finish("BoardCommand::Capture", text, st, r);
  return r->good ? 1 : 0;
}

// Returns the pid at once, or -1 when nothing was started. A detached thread reaps the child; if
// it cannot be created, the pid joins g_orphans for a later Begin. OnStart and Timeout have no
// effect here.
int BoardCommand::Start() const {
  BoardResult r;
  pid_t pid;
  if (!Begin("BoardCommand::Start", program_, ChildArgv(), -1, Text(), &pid, &r))
    return -1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attr, ReapChild, reinterpret_cast<void*>(static_cast<intptr_t>(pid))) != 0) {
    kBoardLog.Print(-1, "BoardCommand::Start: no thread to wait for pid %d; reaped later\n",
                    static_cast<int>(pid));
    std::lock_guard<std::mutex> lock(g_orphan_lock);
    g_orphans.push_back(pid);
  }
  pthread_attr_destroy(&attr);
  return static_cast<int>(pid);
}

const std::vector<std::string>& BoardMachineCommands() {
  static const std::vector<std::string> names{"reboot", "mkfs.fat", "mount",   "mount.exfat", "umount",
                                              "fuser",  "dd",       "stty",    "insmod",      "ifconfig",
                                              "dhcpcd", "killall",  "control_ap", "amixer",   "aplay",
                                              "ps",     "iwgetid",  "dmesg"};
  return names;
}

void BoardSetSpawnWayForTest(BoardSpawnWay way) { g_way.store(way); }
