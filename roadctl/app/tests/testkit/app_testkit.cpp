#include "app_testkit.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "board/board.h"
#include "board_test_kit.h"
#include "board/host_file.h"
#include "common/ipc_message.h"
#include "libcomponent/libcomponent.h"
#include "sim/layout.h"

extern char** environ;

namespace ctltest {

namespace {

// The test's environment with BB_ROOT set to root.
struct ChildEnv {
  // An inherited BB_ROOT is dropped first, so the child finds exactly one. The compare includes
  // the equals sign, so a name such as BB_ROOT_X is kept.
  explicit ChildEnv(const std::string& root) {
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "BB_ROOT=", 8) != 0) text.push_back(*e);
    text.push_back("BB_ROOT=" + root);
    // Pointers are taken only once text is complete: a later push_back could move the strings and
    // leave them dangling.
    for (auto& e : text) ptrs.push_back(&e[0]);
    ptrs.push_back(nullptr);
  }
  char** envp() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

}  // namespace

std::string PeerProgram() { return boardtest::PeerProgram(); }

AppTestBoard::AppTestBoard() : previous_(BoardRoot()) {
  if (!root_.ok() || sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim") <= 0) {
    fprintf(stderr, "AppTestBoard: no board root\n");
    abort();
  }
  BoardSetRootForTest(root_.path());
}

AppTestBoard::~AppTestBoard() {
  for (pid_t pid : children_) {
    // Only a child not reaped yet (KillApp reaps the children it ends).
    if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
    // waitpid gave 0, so the child still runs. SIGKILL cannot be ignored, so the blocking wait
    // ends even for an "ignore-term" peer.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // What a test left behind in the queues goes with root_ (sim::TempRoot).
  BoardSetRootForTest(previous_);
}

void AppTestBoard::WriteFile(const std::string& board_path, const std::string& content) const {
  std::filesystem::create_directories(std::filesystem::path(Host(board_path)).parent_path());
  std::ofstream out(Host(board_path), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string AppTestBoard::ReadFile(const std::string& board_path) const { return ReadHostFile(Host(board_path)); }

bool AppTestBoard::Exists(const std::string& board_path) const {
  struct stat st;
  return stat(Host(board_path).c_str(), &st) == 0;
}

void AppTestBoard::InstallStandin(const std::string& name) const { boardtest::InstallStandin(root(), name); }

std::string AppTestBoard::InstallRoadctl() const {
  std::string link = Host("/mnt/blackbox/bin/roadctl");
  // symlink fails on an existing name, so whatever stood there goes first.
  unlink(link.c_str());
  if (symlink((std::string(BB_BIN_DIR) + "/roadctl").c_str(), link.c_str()) != 0)
    fprintf(stderr, "InstallRoadctl: %s\n", strerror(errno));
  return link;
}

std::vector<sim::Call> AppTestBoard::Calls(const std::string& name) const { return boardtest::Calls(root(), name); }

bool AppTestBoard::WaitForCalls(const std::string& name, size_t count, int timeout_ms) const {
  return boardtest::WaitForCalls(root(), name, count, timeout_ms);
}

pid_t AppTestBoard::StartPeer(const std::string& name, const std::string& mode) {
  pid_t pid = boardtest::StartPeer(root(), name, mode);
  if (pid > 0) children_.push_back(pid);
  return pid;
}

// args must not be empty, and args[0] must be the program's path, since execve searches no PATH.
pid_t AppTestBoard::Spawn(const std::vector<std::string>& args, const std::string& out_file) {
  ChildEnv env(root());
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      close(fd);
    }
    // The signal mask survives fork and execve; a SIGTERM blocked in the test would otherwise stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(copy[0].c_str(), argv.data(), env.envp());
    // Reached only when execve fails; WaitExit then reports 127.
    _exit(127);
  }
  if (pid > 0) children_.push_back(pid);
  return pid;
}

// Polls so that the time-out can apply. A child ended by SIGTERM (15) gives 143. After a time-out
// the pid stays in children_, so the destructor still ends it.
int AppTestBoard::WaitExit(pid_t pid, int timeout_ms) {
  int status = 0;
  pid_t r = 0;
  bool done = WaitFor([&] {
    r = waitpid(pid, &status, WNOHANG);
    return r != 0;
  }, timeout_ms);
  if (!done) return -1;
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i] == pid) children_.erase(children_.begin() + static_cast<long>(i));
  if (r != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// msgget with flags 0 looks a key up and creates nothing. When only some queues exist, both this
// and AllQueues return false.
bool AppTestBoard::NoQueue() const {
  for (int32_t type : kIpcQueueTypes)
    if (msgget(IPCMessageKey(type), 0) >= 0) return false;
  return true;
}

bool AppTestBoard::AllQueues() const {
  for (int32_t type : kIpcQueueTypes)
    if (msgget(IPCMessageKey(type), 0) < 0) return false;
  return true;
}

bool WaitForText(StdoutCapture& out, const std::string& text, int timeout_ms) {
  return WaitFor([&] { return out.Peek().find(text) != std::string::npos; }, timeout_ms);
}

// Matches whole lines. A negative from starts at 0; one past the end gives -1.
int FindLine(const std::vector<std::string>& lines, const std::string& line, int from) {
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}

std::string ReadHostFile(const std::string& path) {
  return HostFileText(path);
}

}  // namespace ctltest
