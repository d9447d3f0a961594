// The command runner: programs run as argument vectors, never through a shell.
//
//   BoardCommand cmd("stty");
//   cmd.Arg("-F").Path("/dev/ttyS4").Arg("-echo");
//   BoardResult r;
//   if (cmd.Run(&r) <= 0) log("stty failed, status %d", r.status);
//
// Arguments are passed as they are, one each, whatever they hold; Path marks
// a board path, which gets the board root in front when the child starts.
// Logs show the board's view (Text()).
//
// Which programs run:
// - under a board root, only programs of the root: a name is looked up in the
//   root's /bin, /sbin, /usr/bin and /usr/sbin, an absolute path inside the
//   root; the host's PATH is never searched, and a missing program fails with
//   status 127;
// - on a development machine without a root, only the read-only commands of
//   an allow-list (uname); the rest is refused with a log line;
// - on the board, a name is looked up in PATH.
//
// A child gets /dev/null as stdin, keeps the caller's stdout and stderr (or
// the capture pipe as stdout), has every other descriptor closed, the default
// signal handling, and the caller's environment, with BB_ROOT set to the board
// root when there is one. It stays in the caller's process group. Every child
// is reaped: Run and Capture wait for it, a background child is waited for
// by a thread of the runner.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The outcome of one command. Only exit status 0 is good; a signal, a time-out,
// a refusal and a failure to start are failures.
struct BoardResult {
  // Exit status; 128 + signal when a signal ended it; 127 when the program
  // was not found, 126 when it could not be run; -1 when it was refused or
  // the runner failed before starting it.
  int status = -1;
  int signal = 0;          // the signal that ended it, else 0
  bool timed_out = false;  // killed when its time was up
  bool good = false;       // exited with status 0
  bool output_cut = false; // Capture: stdout held more than the bound
  int start_error = 0;     // the error number when it could not be started, else 0
};

class BoardCommand {
 public:
  // program: a name ("stty") or an absolute board path ("/usr/bin/aplay").
  // It is also argv[0] unless Argv0 says otherwise.
  explicit BoardCommand(std::string program);

  // argv[0] of the child in place of the program ("aplay" for "/usr/bin/aplay").
  BoardCommand& Argv0(std::string text);
  // A plain argument, passed exactly as it is.
  BoardCommand& Arg(std::string text);
  // Several plain arguments.
  BoardCommand& Args(const std::vector<std::string>& texts);
  // A board path argument: root + path for an absolute path when the child starts.
  BoardCommand& Path(std::string board_path);
  // Run and Capture kill (SIGKILL) and reap the child after ms; 0 waits without limit.
  BoardCommand& Timeout(int ms);
  // Run and Capture call fn with the child's pid once it runs, before they
  // wait for it (so that another thread can end exactly this child). A
  // child reaped by someone else meanwhile (KillApp reaps the children it
  // ends) is a failure with status -1 and no signal.
  BoardCommand& OnStart(std::function<void(int pid)> fn);

  // Runs and waits for the end. 1 when good, else 0; details in *result.
  int Run(BoardResult* result = nullptr) const;
  // Runs and keeps the first max_bytes of its stdout in *output (the rest is
  // read and dropped, so the child never blocks on it). 1 when good, else 0.
  int Capture(std::string* output, size_t max_bytes, BoardResult* result = nullptr) const;
  // Starts in the background and returns its pid (> 0), or -1 when it was
  // refused or could not be started. The child is reaped when it ends.
  int Start() const;

  // The board's view of the command line, for logs: arguments with spaces or
  // quotes are shown quoted.
  std::string Text() const;
  const std::string& program() const { return program_; }

 private:
  struct Item {
    std::string text;
    bool board_path;
  };
  // argv with the board paths resolved (once, as the child starts).
  std::vector<std::string> ChildArgv() const;

  std::string program_;
  std::string argv0_;
  std::vector<Item> args_;
  int timeout_ms_ = 0;
  std::function<void(int)> on_start_;
};

// The commands that change or use the board's devices. Under a board root the
// simulator provides a stand-in for each; they never reach the host.
const std::vector<std::string>& BoardMachineCommands();

// Tests run the runner on both of its ways to start a child: posix_spawn
// (where it can close the other descriptors itself) and fork/exec.
enum class BoardSpawnWay { kAuto, kSpawn, kFork };
void BoardSetSpawnWayForTest(BoardSpawnWay way);
