/*
 * Gives the tests throwaway board roots, a capture of stdout and child processes to run. A
 * TempRoot is a folder that its destructor deletes together with its queues; UseTempRoot also
 * makes it the root of this process, while Spawn hands a root to another program through BB_ROOT.
 * CaptureStdout points descriptor 1 at a temporary file until Take restores it. As each capture
 * restores the stdout it found, overlapping ones must end in reverse order.
 */
#include "test_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

#include "board/board.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"

namespace {

// remove deletes files as well as empty folders. A result other than 0 stops the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::string TempBase() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

TempRoot::TempRoot() {
  std::string pattern = TempBase() + "/bbcomp-XXXXXX";
  // mkdtemp writes the final name over the X characters in place. If it fails, path_ stays empty
  // and the destructor does nothing.
  char* made = mkdtemp(&pattern[0]);
  if (made) path_ = made;
}

TempRoot::~TempRoot() {
  if (path_.empty()) return;
  // The root's queues go with it, whatever the test left.
  IPCMessageRemoveRoot(path_.c_str());
  // FTW_DEPTH visits a folder after its contents, so it is empty when removed. FTW_PHYS does not
  // follow links, so a link to the helper goes but the helper stays.
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempRoot::MakeDir(const std::string& board_path) const {
  std::string p = path_;
  size_t start = 1;
  // Creates one level per pass: "/a/b" gives "/a" with end 2, then "/a/b" with end 4. A folder
  // that exists already makes mkdir fail, which is ignored.
  while (start <= board_path.size()) {
    size_t end = board_path.find('/', start);
    if (end == std::string::npos) end = board_path.size();
    p = path_ + board_path.substr(0, end);
    mkdir(p.c_str(), 0755);
    start = end + 1;
  }
}

void TempRoot::WriteFile(const std::string& board_path, const std::string& content) const {
  MakeDir(board_path.substr(0, board_path.rfind('/')));
  std::ofstream out(path_ + board_path, std::ios::trunc);
  out << content;
}

std::string TempRoot::ReadFile(const std::string& board_path) const {
  return HostFileText(path_ + board_path);
}

UseTempRoot::UseTempRoot() { BoardSetRootForTest(path()); }
// Runs before the base destructor, so the process has left the root by the time its folder is
// deleted.
UseTempRoot::~UseTempRoot() { BoardSetRootForTest(""); }

CaptureStdout::CaptureStdout() {
  // Text printed earlier may still be buffered and would otherwise end up in the capture.
  fflush(stdout);
  file_ = TempBase() + "/bbcomp-out-XXXXXX";
  int fd = mkstemp(&file_[0]);
  if (fd < 0) return;
  saved_ = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

CaptureStdout::~CaptureStdout() { Take(); }

std::string CaptureStdout::Take() {
  if (saved_ < 0) return text_;
  // Flushed while stdout is still the file, or the last lines would go to the real output. With
  // saved_ at -1, later calls and the destructor just return the kept text.
  fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  saved_ = -1;
  text_ = HostFileText(file_);
  unlink(file_.c_str());
  return text_;
}

std::string CaptureStdout::Peek() {
  if (saved_ < 0) return text_;
  fflush(stdout);
  return HostFileText(file_);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

int CountLines(const std::string& text, const std::string& needle) {
  int count = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.find(needle) != std::string::npos) ++count;
  return count;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& root) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  return SpawnArgv(program, argv_text, root);
}

pid_t SpawnArgv(const std::string& program, const std::vector<std::string>& argv_text, const std::string& root) {
  // An inherited BB_ROOT is left out, so that the child sees only the one added here. The arrays
  // are built before the fork, leaving the child nothing to do but execve.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "BB_ROOT=", 8) != 0) env.push_back(*e);
  env.push_back("BB_ROOT=" + root);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv_text;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execve(program.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and does not write out the stdio buffers copied from the test.
    _exit(127);
  }
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const char* HelperProgram() { return BB_COMP_HELPER; }
