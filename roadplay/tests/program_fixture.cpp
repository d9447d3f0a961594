/*
 * Runs roadplay as a child process on a temporary board root and talks to it over the message
 * queues. SetUp lays out the directories, links the program in and makes the queues; Start then
 * forks the child with its output going to a file. Requests go out as type 3000 and answers come
 * back as type 2000, gathered in seen_. The timed waits all poll through Until. pid_ is above 0
 * only while a child is still to be reaped, which WaitExit or TearDown does.
 */
#include "program_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <thread>

#include "board/board.h"
#include "board/host_file.h"
#include "common/ipc_helpers.h"
#include "libcomponent/libcomponent.h"

namespace {

// Polls every 10 ms. The condition runs at least once, even with a timeout of 0, and once more
// after the deadline; it is not called again after it holds, so it may have effects such as
// reaping a child or taking a message.
bool Until(const std::function<bool()>& cond, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

void ProgramTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  BoardSetRootForTest(root_.path());
  // Parents come before their children, since mkdir makes one level only.
  for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/mmc/Normal", "/mnt/mmc/MyFolder", "/mnt/blackbox",
                        "/mnt/blackbox/bin", "/sim"})
    ASSERT_EQ(mkdir(root_.Host(d).c_str(), 0755), 0) << d;
  const char* bin = getenv("BB_BIN_DIR");
  std::string program = std::string(bin && *bin ? bin : BB_BIN_DIR) + "/roadplay";
  ASSERT_EQ(symlink(program.c_str(), root_.Host("/mnt/blackbox/bin/roadplay").c_str()), 0);
  out_file_ = root_.Host("/roadplay.out");
  ASSERT_GT(IPCMessageInit(1, "player-gui"), 0);
}

void ProgramTest::TearDown() {
  // The check matters: kill with a pid of -1 would signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (HasFailure()) fprintf(stderr, "---- roadplay printed\n%s----\n", Output().c_str());
  IPCMessageRemove();
  BoardSetRootForTest("");
}

pid_t ProgramTest::Start(const std::vector<std::string>& args) {
  std::string program = root_.Host("/mnt/blackbox/bin/roadplay");
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  unlink(out_file_.c_str());  // nothing of an earlier run is read as this one's
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the test's exit handlers and copied stdio buffers alone in the child; the
    // parent sees status 127.
    if (fd < 0) _exit(127);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    setenv("BB_ROOT", root_.path().c_str(), 1);
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must stay unchanged until execv; the list
    // has to end with a null.
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid_;
}

int ProgramTest::WaitExit(int timeout_ms) {
  int status = 0;
  bool ended = Until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ProgramTest::Output() const { return HostFileText(out_file_); }

bool ProgramTest::WaitOutput(const std::string& text, int timeout_ms) const {
  return Until([&] { return Output().find(text) != std::string::npos; }, timeout_ms);
}

bool ProgramTest::WaitAnswer(int id, ProgramAnswer* out, int timeout_ms) {
  return Until(
      [&] {
        IPC_MESSAGE m;
        // Returns at the first match and leaves later messages queued. Answers passed over are not
        // searched again, so tests must wait for ids in the order they arrive.
        while (IPCMessageReceive(&m, 2000, 1) > 0) {
          ProgramAnswer a;
          a.id = m.id;
          IpcGetRecord(m, &a.info);
          seen_.push_back(a);
          if (m.id == id) {
            *out = a;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
}

void ProgramTest::Send(int id) { SendBytes(id, nullptr, 0); }

void ProgramTest::SendInt(int id, int32_t value) { SendBytes(id, &value, sizeof value); }

void ProgramTest::SendBytes(int id, const void* data, int size) {
  IPC_MESSAGE m = IpcMake(3000, id);
  if (data) IpcPutRecord(&m, data, static_cast<size_t>(size));
  // A failure here ends only this helper; the calling test goes on.
  ASSERT_GT(IPCMessageSend(m), 0);
}

bool InOrder(const std::string& text, const std::vector<std::string>& parts, std::string* missing) {
  size_t at = 0;
  for (const std::string& p : parts) {
    size_t found = text.find(p, at);
    if (found == std::string::npos) {
      *missing = p;
      return false;
    }
    // Moving past the match means one stretch of text cannot serve two parts: "ab" twice needs
    // "abab".
    at = found + p.size();
  }
  return true;
}
