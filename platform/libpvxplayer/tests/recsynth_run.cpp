/*
 * Runs the tool in a child process and turns its standard output, read through a pipe, into a list
 * of lines.
 */
#include "recsynth_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace pvxtest {

std::vector<std::string> RunRecsynth(const std::string& root, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::string exe = std::string(BB_BIN_DIR) + "/recsynth";
  std::string env = "BB_ROOT=" + root;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    putenv(const_cast<char*>(env.c_str()));
    std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's write end must be closed, or the read loop would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after draining the pipe, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  std::vector<std::string> files;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (nl > at) files.push_back(out.substr(at, nl - at));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? files : std::vector<std::string>();
}

}  // namespace pvxtest
