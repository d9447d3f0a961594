/*
 * Runs the GUI program as a child process inside a temporary board root and lets a test watch it.
 * The constructor must succeed before anything else works, and a program has to be linked in
 * before it can be started. Children append their output to one file under the root, which the
 * waiting calls poll, and their process ids are kept so that the destructor can end them. The
 * search helpers at the end work on the captured lines.
 */
#include "gui_testkit.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "sim/layout.h"

namespace guitest {

GuiTestBoard::GuiTestBoard() {
  if (!root_.ok() || sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim") <= 0) {
    fprintf(stderr, "GuiTestBoard: no board root\n");
    abort();
  }
  // The root is set before the queues are made, so that they belong to this board.
  BoardSetRootForTest(root_.path());
  IPCMessageInit(1, "test");
  out_file_ = root_.Host("/sim/gui.out");
}

GuiTestBoard::~GuiTestBoard() {
  for (pid_t pid : children_) {
    // Zero means still running. A positive result has just reaped the child, and an error means it
    // was reaped earlier, so neither may be killed: the id could belong to another process.
    if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  BoardSetRootForTest("");
}

void GuiTestBoard::InstallGui(const std::string& host_program) const {
  std::string link = Host("/mnt/blackbox/bin/roadui");
  // symlink fails if the name exists, so the old link goes first.
  unlink(link.c_str());
  if (symlink(host_program.c_str(), link.c_str()) != 0)
    fprintf(stderr, "InstallGui(%s): %s\n", host_program.c_str(), strerror(errno));
}

pid_t GuiTestBoard::StartGui(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> text{"/mnt/blackbox/bin/roadui"};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into text, so it must be complete before this loop and unchanged until the
  // exec.
  for (auto& a : text) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::string host = Host("/mnt/blackbox/bin/roadui");
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // Append mode keeps several children from overwriting each other's output.
    int fd = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || chdir(root().c_str()) != 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    setenv("BB_ROOT", root().c_str(), 1);
    // putenv keeps the pointer itself, so the copy is not freed.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    execv(host.c_str(), argv.data());
    _exit(127);
  }
  // A failed fork's -1 must stay out of the list: kill with -1 signals every process it may reach.
  if (pid > 0) children_.push_back(pid);
  return pid;
}

std::string GuiTestBoard::Output() const { return HostFileText(out_file_); }

bool GuiTestBoard::WaitOutput(const std::string& text, int timeout_ms) const {
  return WaitFor([&] { return Output().find(text) != std::string::npos; }, timeout_ms);
}

int GuiTestBoard::WaitExit(pid_t pid, int timeout_ms) {
  int status = 0;
  bool ended = WaitFor(
      [&] {
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno != EINTR);
      },
      timeout_ms);
  // The child goes on running after a timeout; the destructor ends it.
  if (!ended) return -1;
  // A child killed by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Argv::Argv(std::vector<std::string> words) : text(std::move(words)) {
  // Taken after the move, because short strings keep their characters inside the string object.
  for (auto& w : text) ptrs.push_back(&w[0]);
  ptrs.push_back(nullptr);
}

int FindLine(const std::vector<std::string>& lines, const std::string& text, int from) {
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return -1;
}

std::string MissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  std::string missing;
  int at = 0;
  for (const std::string& w : want) {
    int found = FindLine(lines, w, at);
    // A missing text leaves the position alone, so later ones are still searched: with lines a, c
    // and texts a, b, c only b is reported.
    if (found < 0)
      missing += "\"" + w + "\" is not after line " + std::to_string(at) + "\n";
    else
      at = found + 1;
  }
  return missing;
}

}  // namespace guitest
