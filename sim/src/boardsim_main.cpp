// boardsim: the board simulator's command line, and under any other name the
// stand-in of that command.
//
//   boardsim up --root DIR [--config board.ini] [--boot | --init PROGRAM] [--foreground]
//   boardsim ctl --root DIR COMMAND...
//   boardsim run --root DIR SCENARIO
//   boardsim down --root DIR
//   boardsim init ROOT
//   boardsim fbshot --root DIR OUT.png | --xwd FILE OUT.png
//   boardsim nmea [--talker GP|GN] TRACK.csv > FILE.nmea
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "sim/board.h"
#include "sim/control.h"
#include "sim/frame_shot.h"
#include "sim/layout.h"
#include "sim/nmea.h"
#include "sim/standin.h"
#include "sim/temp_root.h"

namespace {

// Down refuses a root without this file, so that it does not delete a folder boardsim did not lay
// out.
const char kMarker[] = "/sim/boardsim.root";
// Present only when Up created the root folder itself; Down then removes the folder instead of
// leaving it empty.
const char kMadeMarker[] = "/sim/boardsim.made";
const char kPidFile[] = "/sim/boardsim.pid";
const char kDaemonLog[] = "/sim/boardsim.log";

// The handler does no more than set this flag, which a signal handler may do at any moment; the
// loop in Up acts on it.
volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

int Usage() {
  fprintf(stderr,
          "usage: boardsim up --root DIR [--config board.ini] [--boot | --init PROGRAM] [--foreground]\n"
          "       boardsim ctl --root DIR COMMAND...\n"
          "       boardsim run --root DIR SCENARIO\n"
          "       boardsim down --root DIR\n"
          "       boardsim init ROOT\n"
          "       boardsim fbshot --root DIR OUT.png | --xwd FILE OUT.png\n"
          "       boardsim nmea [--talker GP|GN] TRACK.csv > FILE.nmea\n");
  // Exit status 2 marks a wrong command line; Up also returns it for a config it cannot read or
  // parse.
  return 2;
}

std::string OwnProgram() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length. Empty means
  // the path could not be read.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

// Drops trailing slashes but keeps a lone "/", and leaves an empty path empty. In /home, "board/"
// becomes /home/board; "." and ".." are not resolved.
std::string Absolute(std::string path) {
  if (!path.empty() && path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd))) path = std::string(cwd) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

struct Args {
  std::string root;
  std::string config;
  std::string program;
  bool foreground = false;
  std::vector<std::string> rest;
};

// --root is required; the other options only where allowed.
bool ParseArgs(int argc, char** argv, bool up, Args* a) {
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // Taken only before the first command word; after that, "--root" is passed on as part of the
    // command.
    if (a->rest.empty() && s == "--root" && i + 1 < argc) {
      a->root = Absolute(argv[++i]);
    } else if (up && s == "--config" && i + 1 < argc) {
      a->config = argv[++i];
    } else if (up && s == "--boot" && a->program.empty()) {
      // Requiring an empty program makes --boot and --init exclude each other: the second one
      // falls through to the error.
      a->program = "/mnt/blackbox/bin/roadctl";
    } else if (up && s == "--init" && i + 1 < argc && a->program.empty()) {
      a->program = argv[++i];
    } else if (up && s == "--foreground") {
      a->foreground = true;
    } else if (!up && (a->rest.size() || s.compare(0, 2, "--") != 0)) {
      // Only the first word must not start with "--"; later ones may, since they belong to the
      // command.
      a->rest.push_back(s);
    } else {
      return false;
    }
  }
  // Refuses a missing root and also "/", which Down would otherwise try to delete.
  return a->root.size() > 1;
}

// Writes a word so that SplitCommand gives it back unchanged: plain words stay as they are, an
// empty one becomes a pair of quotes, and quotes and backslashes inside get a backslash.
std::string Quote(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"\\") == std::string::npos) return word;
  std::string q = "\"";
  for (char c : word) q += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return q + "\"";
}

// Checks and lays out the root while still attached to the terminal, so those errors reach the
// user directly. Unless in the foreground it then forks: the child runs the board and reports
// through a pipe, and the parent turns that report into the exit status.
int Up(const Args& a) {
  if (sim::ControlAlive(a.root)) {
    fprintf(stderr, "boardsim: a simulator already runs at %s\n", a.root.c_str());
    return 1;
  }
  sim::BoardOptions o;
  o.root = a.root;
  o.program = a.program;
  o.standin_exe = OwnProgram();
  if (!a.config.empty()) {
    std::string text;
    if (HostReadWhole(a.config, &text) <= 0) {
      fprintf(stderr, "boardsim: cannot read %s\n", a.config.c_str());
      return 2;
    }
    std::string error;
    if (sim::ParseBoardConfig(text, &o.config, &error) <= 0) {
      fprintf(stderr, "boardsim: %s: %s\n", a.config.c_str(), error.c_str());
      return 2;
    }
  }
  // Must be taken before InitRoot, which creates a missing root.
  bool existed = Exists(a.root);
  if (sim::InitRoot(a.root, o.standin_exe) <= 0) {
    fprintf(stderr, "boardsim: %s cannot be a board root (it must be missing, empty or laid out by boardsim)\n",
            a.root.c_str());
    return 1;
  }
  if (!existed) {
    std::ofstream(a.root + kMadeMarker) << "made by boardsim up\n";
  }
  int ready[2];
  if (!a.foreground && pipe(ready) != 0) {
    perror("boardsim: pipe");
    return 1;
  }
  if (!a.foreground) {
    pid_t pid = fork();
    if (pid < 0) {
      perror("boardsim: fork");
      return 1;
    }
    if (pid > 0) {
      // With its own copy of the write end open, the parent would never see end of file and would
      // wait forever.
      close(ready[1]);
      std::string msg;
      char buf[512];
      ssize_t n;
      while ((n = read(ready[0], buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) msg.append(buf, static_cast<size_t>(n));
      close(ready[0]);
      // The child sends "ok 1234" on success, where 1234 is its pid, or else the error text.
      // Nothing at all means it ended before reporting.
      if (msg.compare(0, 3, "ok ") == 0) {
        printf("boardsim: board up at %s (simulator pid %s)\n", a.root.c_str(), msg.substr(3).c_str());
        return 0;
      }
      fprintf(stderr, "boardsim: %s\n", msg.empty() ? "the simulator did not start" : msg.c_str());
      return 1;
    }
    close(ready[0]);
    // A new session detaches the simulator from the terminal, so closing that does not end it.
    // After the chdir relative paths no longer work, which is why the root was made absolute.
    setsid();
    if (chdir("/") != 0) _exit(1);
    int null_fd = open("/dev/null", O_RDONLY);
    int log_fd = open((a.root + kDaemonLog).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    if (log_fd >= 0) {
      dup2(log_fd, STDOUT_FILENO);
      dup2(log_fd, STDERR_FILENO);
    }
    // If the caller had closed a standard stream, open may have returned 0, 1 or 2; that
    // descriptor is then the stream itself and must stay open.
    if (null_fd > STDERR_FILENO) close(null_fd);
    if (log_fd > STDERR_FILENO) close(log_fd);
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A write to a peer that has hung up then fails with an error instead of killing the simulator.
  signal(SIGPIPE, SIG_IGN);
  int status = 0;
  {
    // Lives in its own block so that its destructor has finished before the pid file is removed
    // below.
    sim::Board board(o);
    std::string msg = board.ok() ? "ok " + std::to_string(getpid()) : board.error();
    if (board.ok()) std::ofstream(a.root + kPidFile) << getpid() << "\n";
    if (!a.foreground) {
      ssize_t w = write(ready[1], msg.data(), msg.size());
      (void)w;
      // Closing the pipe ends the parent's read loop and lets the boardsim up command return.
      close(ready[1]);
    } else {
      fprintf(stderr, "boardsim: %s\n", board.ok() ? ("board up at " + a.root).c_str() : msg.c_str());
    }
    if (!board.ok()) {
      status = 1;
    } else {
      // The wait is cut into short turns so that a stop signal is noticed even when no shutdown
      // request comes.
      while (!g_stop && !board.WaitShutdown(200)) {
      }
    }
  }
  unlink((a.root + kPidFile).c_str());
  return status;
}

int Ctl(const Args& a) {
  if (a.rest.empty()) return Usage();
  // The simulator works in "/": host files named here get their absolute path.
  std::vector<std::string> words = a.rest;
  if (words.size() == 3 && words[0] == "display" && words[1] == "shot" && !words[2].empty())
    words[2] = Absolute(words[2]);
  // "off" is a keyword here, not a file name, and must pass unchanged.
  if (words.size() == 4 && words[0] == "camera" && words[2] == "clip" && words[3] != "off")
    words[3] = Absolute(words[3]);
  if ((words.size() >= 3 && words[0] == "gps" && (words[1] == "track" || words[1] == "replay")) ||
      (words.size() == 3 && words[0] == "micom" && words[1] == "image" && !words[2].empty()))
    words[2] = Absolute(words[2]);
  std::string line;
  // Each word is quoted on its own before joining, so a path with spaces is still one word after
  // the simulator splits the line.
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + Quote(w);
  int timeout = 30000;
  // The last word of a wait is its length in seconds. The request gets ten seconds more, so the
  // simulator can report its own timeout first: "wait ... 45" allows 55000 ms.
  if (a.rest[0] == "wait") timeout = static_cast<int>(strtod(a.rest.back().c_str(), nullptr) * 1000) + 10000;
  std::string answer;
  int r = sim::ControlRequest(a.root, line, &answer, timeout);
  if (r == 0) {
    fprintf(stderr, "boardsim: no simulator runs at %s\n", a.root.c_str());
    return 1;
  }
  if (r < 0) {
    fprintf(stderr, "boardsim: the simulator at %s did not answer\n", a.root.c_str());
    return 1;
  }
  printf("%s\n", answer.c_str());
  return sim::AnswerOk(answer) ? 0 : 1;
}

// Signal 0 only tests for the process. The lower bound matters because SimulatorPid returns -1 for
// none, and kill would take -1 to mean every process it may signal.
bool ProcessAlive(pid_t pid) { return pid > 1 && kill(pid, 0) == 0; }

// The simulator's pid from its file, when that process is a boardsim.
pid_t SimulatorPid(const std::string& root) {
  std::ifstream in(root + kPidFile);
  long pid = 0;
  if (!(in >> pid) || pid <= 1) return -1;
  char exe[PATH_MAX];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof(exe) - 1);
  if (n <= 0) return -1;
  std::string path(exe, static_cast<size_t>(n));
  // A pid left in the file may by now belong to another program, so the name of its executable
  // decides. Comparing only the first eight characters also accepts "boardsim (deleted)", which
  // Linux shows once the program file was replaced.
  std::string base = path.substr(path.rfind('/') + 1);
  return base.compare(0, 8, "boardsim") == 0 ? static_cast<pid_t>(pid) : -1;
}

// Stops the simulator first and deletes only once it has ended, because a running one could still
// write into the tree.
int Down(const Args& a) {
  if (!Exists(a.root + kMarker)) {
    fprintf(stderr, "boardsim: %s is no board root laid out by boardsim (no %s); nothing removed\n", a.root.c_str(),
            kMarker);
    return 1;
  }
  pid_t pid = SimulatorPid(a.root);
  std::string answer;
  // Either sign of a simulator is enough to wait: an accepted shutdown request, or a live pid when
  // the socket no longer answers.
  if (sim::ControlRequest(a.root, "shutdown", &answer, 5000) > 0 || pid > 0) {
    for (int i = 0; i < 300 && (sim::ControlAlive(a.root) || ProcessAlive(pid)); ++i) {
      // The sleeps add up to 15 seconds. Halfway, after about 7.5, a process that has not followed
      // the request gets SIGTERM.
      if (i == 150 && ProcessAlive(pid)) kill(pid, SIGTERM);
      usleep(50000);
    }
    if (ProcessAlive(pid)) {
      fprintf(stderr, "boardsim: the simulator (pid %d) does not end; nothing removed\n", static_cast<int>(pid));
      return 1;
    }
  }
  IPCMessageRemoveRoot(a.root.c_str());
  // Has to be read before RemoveTree, which deletes the marker along with the rest.
  bool made = Exists(a.root + kMadeMarker);
  if (sim::RemoveTree(a.root) <= 0) {
    fprintf(stderr, "boardsim: %s could not be removed whole\n", a.root.c_str());
    return 1;
  }
  // A folder that existed before Up is put back empty.
  if (!made) mkdir(a.root.c_str(), 0755);
  printf("boardsim: board root %s %s\n", a.root.c_str(), made ? "removed" : "emptied");
  return 0;
}

// The drive file of a track on standard output.
int Nmea(int argc, char** argv) {
  std::string talker = "GP", track;
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    // Any other talker value fails this test and, as it starts with "--", the next one too, so it
    // ends in the usage text.
    if (s == "--talker" && i + 1 < argc && (std::string(argv[i + 1]) == "GP" || std::string(argv[i + 1]) == "GN")) {
      talker = argv[++i];
    } else if (track.empty() && s.compare(0, 2, "--") != 0) {
      track = s;
    } else {
      return Usage();
    }
  }
  if (track.empty()) return Usage();
  std::string text, error;
  if (HostReadWhole(track, &text) <= 0) {
    fprintf(stderr, "boardsim: cannot read %s\n", track.c_str());
    return 1;
  }
  std::vector<sim::NmeaTrackPoint> points;
  time_t start = 0;
  if (!sim::NmeaParseTrack(text, &points, &start, &error)) {
    fprintf(stderr, "boardsim: %s: %s\n", track.c_str(), error.c_str());
    return 1;
  }
  std::string out = sim::NmeaDrive(points, start, talker);
  // A short write, as on a full disk, must fail so that a cut-off file is not taken for a whole
  // one.
  return fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
  std::string name = argc > 0 ? (slash ? slash + 1 : argv[0]) : "";
  // The name it was called by decides, so one program file can stand in for many board commands
  // through links.
  if (name != "boardsim") return sim::RunStandin(argc, argv);
  if (argc < 2) return Usage();
  std::string verb = argv[1];

  if (verb == "init") {
    if (argc != 3) return Usage();
    std::string self = OwnProgram();
    // The layout needs the path of this program, so without it nothing is created.
    if (self.empty()) {
      fprintf(stderr, "boardsim: cannot find its own program file\n");
      return 1;
    }
    if (sim::InitRoot(argv[2], self) <= 0) return 1;
    printf("board root %s laid out\n", argv[2]);
    return 0;
  }
  if (verb == "fbshot") return sim::FbshotMain(std::vector<std::string>(argv + 2, argv + argc));
  if (verb == "nmea") return Nmea(argc, argv);
  Args a;
  if (verb == "up") {
    if (!ParseArgs(argc, argv, true, &a)) return Usage();
    return Up(a);
  }
  if (verb != "ctl" && verb != "run" && verb != "down") return Usage();
  if (!ParseArgs(argc, argv, false, &a)) return Usage();
  if (verb == "ctl") return Ctl(a);
  // Takes exactly one scenario file; extra words give the usage text.
  if (verb == "run") return a.rest.size() == 1 ? sim::RunScenario(a.root, a.rest[0], stdout) : Usage();
  return a.rest.empty() ? Down(a) : Usage();
}
