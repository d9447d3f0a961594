/*
 * Gives each test case its own directory tree and runs the tool against it, by a direct call or as
 * a child process. SetUp creates the tree and registers it through BoardSetRootForTest, while the
 * file helpers prefix root_ to reach the same files. A child process receives the root through
 * BB_ROOT instead. Both kinds of run return a RunResult.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "board/board.h"
#include "clipmend/repair.h"

namespace cmtest {

void BoardRootTest::SetUp() {
  char tmpl[] = "/tmp/clipmend-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  // mkdtemp creates the folder with mode 0700, which would shut out a child running as uid 65534.
  chmod(root_.c_str(), 0755);
  // Parents come before children because mkdir creates one level at a time.
  for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/mmc/Normal", "/data"})
    ASSERT_EQ(mkdir((root_ + d).c_str(), 0755), 0);
  BoardSetRootForTest(root_);
}

void BoardRootTest::TearDown() {
  // TearDown runs even after a fatal failure in SetUp, and root_ is still empty if mkdtemp failed.
  if (root_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string BoardRootTest::Real(const std::string& boardPath) const { return root_ + boardPath; }

void BoardRootTest::Write(const std::string& boardPath, const Bytes& bytes) const {
  FILE* fp = fopen(Real(boardPath).c_str(), "wb");
  ASSERT_NE(fp, nullptr) << boardPath;
  if (!bytes.empty()) {
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
  }
  ASSERT_EQ(fclose(fp), 0);
}

// A missing file reads as empty Bytes, just like an empty one; Exists tells them apart.
Bytes BoardRootTest::Read(const std::string& boardPath) const {
  std::ifstream in(Real(boardPath), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool BoardRootTest::Exists(const std::string& boardPath) const {
  struct stat st;
  return stat(Real(boardPath).c_str(), &st) == 0;
}

RunResult BoardRootTest::RunInProcess(const std::vector<std::string>& args) const {
  std::vector<std::string> copy = {"clipmend"};
  copy.insert(copy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to strings in copy, which must not grow from here on.
  for (auto& a : copy) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  RunResult r;
  fflush(stdout);
  ::testing::internal::CaptureStdout();
  r.status = clipmend::ClipmendMain(static_cast<int>(copy.size()), argv.data());
  fflush(stdout);
  r.out = ::testing::internal::GetCapturedStdout();
  return r;
}

RunResult BoardRootTest::RunProgram(const std::vector<std::string>& args, const std::string& cwd,
                                    bool asNobody) const {
  std::vector<std::string> argv = {std::string(BB_BIN_DIR) + "/clipmend"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(argv, {"BB_ROOT=" + root_}, cwd, asNobody);
}

RunResult Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& cwd, bool asNobody) {
  RunResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // putenv keeps the pointer it is given, so each entry gets its own copy.
    for (const auto& e : env) putenv(strdup(e.c_str()));
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // The group changes first, since after setuid the process may no longer change it.
    if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a write end, the read loop would never see end of file.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after draining, or a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

bool HaveProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// "a\n\nb\n" gives "a", "" and "b"; the final newline adds no line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const auto& l : Lines(text))
    if (l == line) return true;
  return false;
}

// "a-b c" becomes "a_b_c", so names differing only in punctuation collide.
std::string SafeName(const std::string& name) {
  std::string n = name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

}  // namespace cmtest
