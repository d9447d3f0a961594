// Helpers of the process-services tests: a fresh board root per test, and
// capture of the log lines written to stdout.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

// Makes a unique folder under the system's temporary folder and removes it
// (with everything in it) again.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  // Creates a file (and its folders) below the root with that content.
  void WriteFile(const std::string& board_path, const std::string& content) const;
  std::string ReadFile(const std::string& board_path) const;
  void MakeDir(const std::string& board_path) const;

 private:
  std::string path_;
};

// A fresh board root that the process uses until the end of the test.
class UseTempRoot : public TempRoot {
 public:
  UseTempRoot();
  ~UseTempRoot();
};

// Collects what is written to stdout while it lives.
class CaptureStdout {
 public:
  CaptureStdout();
  ~CaptureStdout();
  // Ends the capture (once) and gives what was written.
  std::string Take();
  // What was written so far, the capture going on.
  std::string Peek();

 private:
  int saved_ = -1;
  std::string file_;
  std::string text_;
};

// Starts program (argv[0] = program) with args, in the environment of the
// test but with BB_ROOT=root. The pid, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& root);
// The same with the whole argv given (argv[0] may name another program).
pid_t SpawnArgv(const std::string& program, const std::vector<std::string>& argv, const std::string& root);
// Waits for a child: its exit status, or 128 + the signal that ended it.
int WaitChild(pid_t pid);
// Runs fn in a forked child, which ends with fn's result.
template <typename Fn>
pid_t ForkRun(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  return pid;
}

// The test helper program (comp_test_helper).
const char* HelperProgram();

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// Counts the lines of text that contain needle.
int CountLines(const std::string& text, const std::string& needle);

// Polls cond every few milliseconds for up to timeout_ms.
template <typename Cond>
bool WaitFor(Cond cond, int timeout_ms = 10000);

template <typename Cond>
bool WaitFor(Cond cond, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 2) {
    if (cond()) return true;
    usleep(2000);
  }
  return cond();
}
