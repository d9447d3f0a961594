// Helpers of the controller's tests: a fresh laid-out board root per test,
// the captured standard output, the root's queues, and programs run as
// children in the root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "sim/standin.h"
#include "sim/temp_root.h"
#include "test_support.h"

namespace ctltest {

// A board root laid out by the simulator, used by this process until the end
// of the test; the root's queues are removed and its children killed then,
// and the root in use before is put back.
class AppTestBoard {
 public:
  AppTestBoard();
  ~AppTestBoard();
  AppTestBoard(const AppTestBoard&) = delete;
  AppTestBoard& operator=(const AppTestBoard&) = delete;

  const std::string& root() const { return root_.path(); }
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  void WriteFile(const std::string& board_path, const std::string& content) const;
  std::string ReadFile(const std::string& board_path) const;
  bool Exists(const std::string& board_path) const;

  // Puts the simulator's stand-in under /mnt/blackbox/bin/<name>: started,
  // it records its call and ends.
  void InstallStandin(const std::string& name) const;
  // Puts the controller program at /mnt/blackbox/bin/roadctl.
  std::string InstallRoadctl() const;
  // The stand-in calls recorded so far, of that name ("" for all).
  std::vector<sim::Call> Calls(const std::string& name = "") const;
  // Waits until at least count calls of that name are recorded.
  bool WaitForCalls(const std::string& name, size_t count, int timeout_ms = 10000) const;

  // Starts the test peer as a program of this root whose argv[0] is
  // /mnt/blackbox/bin/<name> (in the host view): "sleep" ends after 60 s or
  // SIGTERM, "ignore-term" ignores SIGTERM. Killed at the end of the test.
  pid_t StartPeer(const std::string& name, const std::string& mode = "sleep");
  // Starts a program with BB_ROOT set to this root, stdout and stderr into
  // out_file (a host path). Killed at the end of the test unless waited for.
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& out_file);
  // Waits for a child: its exit status, 128 + signal, -1 on time-out, -2 when
  // it was reaped by someone else (KillApp reaps the children it ends).
  int WaitExit(pid_t pid, int timeout_ms = 20000);

  // True when none / all of the root's eight queues exist.
  bool NoQueue() const;
  bool AllQueues() const;

 private:
  std::string previous_;
  sim::TempRoot root_;
  std::vector<pid_t> children_;
};

// The captured standard output (of the process-services tests' kit).
using StdoutCapture = ::CaptureStdout;
using ::CountLines;
using ::WaitFor;
// Waits until the captured output holds text.
bool WaitForText(StdoutCapture& out, const std::string& text, int timeout_ms = 10000);

using ::Lines;
// The position of the first line equal to line from `from` on, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& line, int from = 0);
std::string ReadHostFile(const std::string& path);

// The path of the test peer program.
std::string PeerProgram();

}  // namespace ctltest
