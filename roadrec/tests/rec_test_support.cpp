/*
 * Sets up an isolated board for a test and lets it act as the other side of the recorder's queues.
 * RecBoard points this process at a temporary root and makes the queues there; a RecChild given
 * the same root finds it through BB_ROOT. The queue helpers poll and remove messages, so what one
 * call takes, a later one no longer sees. A child's stdout goes to a file in the root, which is
 * read anew at each poll.
 */
#include "rec_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/board.h"
#include "board/host_file.h"
#include "common/ipc_helpers.h"
#include "common/process.h"
#include "roadrec/record_log.h"

extern char** environ;

RecBoard::RecBoard() {
  if (!root_.ok()) return;
  BoardSetRootForTest(root_.path());
  // The private queue is started only when the shared queues were made; ok_ needs both.
  ok_ = IPCMessageInit(1, "test-peer") > 0 && SystemMessageInit(kPrivateKeyRoadRec, "test") > 0;
}

// The queues are removed while the directory still exists, since root_ is destroyed after this
// body.
RecBoard::~RecBoard() {
  SystemMessageRemove();
  IPCMessageRemove();
  BoardSetRootForTest("");
}

std::vector<IPC_MESSAGE> DrainQueue(int type) {
  std::vector<IPC_MESSAGE> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, type, 1) > 0) out.push_back(m);
  return out;
}

std::vector<SYSTEM_MESSAGE> DrainPosts(int type) {
  std::vector<SYSTEM_MESSAGE> out;
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, type, 1) > 0) out.push_back(m);
  return out;
}

void FreePosts(const std::vector<SYSTEM_MESSAGE>& posts) {
  // Copies of a record share one payload pointer, so a payload may be freed through only one of
  // them.
  for (const SYSTEM_MESSAGE& m : posts) bbMemFree(m.payload);
}

bool WaitMessage(int type, int id, IPC_MESSAGE* out, int timeout_ms) {
  return WaitUntil(
      [&] {
        IPC_MESSAGE m;
        // Messages behind the match stay queued for later calls.
        while (IPCMessageReceive(&m, type, 1) > 0) {
          if (id <= 0 || m.id == id) {
            *out = m;
            return true;
          }
        }
        return false;
      },
      timeout_ms);
}

IPC_MESSAGE MakeMessage(int type, int id, const void* data, int size) {
  IPC_MESSAGE m = IpcMake(type, id);
  // At most 800 bytes are copied, but size is kept as given: 900 copies 800 and still says 900.
  if (data && size > 0) memcpy(m.data, data, static_cast<size_t>(size > 800 ? 800 : size));
  m.size = size;
  return m;
}

int32_t IntAt(const IPC_MESSAGE& m, int index) {
  int32_t v;
  // The index counts 4-byte values: index 5 reads bytes 20 to 23.
  memcpy(&v, m.data + index * 4, 4);
  return v;
}

void SetRecordLevel(int level) {
  setenv("BB_DEBUG_RECORD", std::to_string(level).c_str(), 1);
  RecordDebugInit();
}

bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    if (l == line) return true;
  return false;
}

std::string RoadrecProgram() { return std::string(BB_BIN_DIR) + "/roadrec"; }

RecChild::RecChild(const std::string& root, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& program) {
  out_ = root + "/roadrec.out";
  std::vector<std::string> envText;
  // The inherited BB_ROOT is left out so that the child sees only the one added below.
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "BB_ROOT=", 8) != 0) envText.push_back(*e);
  envText.push_back("BB_ROOT=" + root);
  for (const std::string& e : env) envText.push_back(e);
  std::vector<std::string> argvText{program.empty() ? RoadrecProgram() : program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> envp, argv;
  // Pointers are taken only once the lists are complete, as growing a list could move its strings.
  for (auto& e : envText) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  for (auto& a : argvText) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // Truncating gives a second child on the same root an empty log, so old lines cannot satisfy
  // WaitOutput.
  int fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  fflush(stdout);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fd, STDOUT_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; _exit skips the test program's own exit handlers, and Wait
    // then gives 127.
    _exit(127);
  }
  if (fd >= 0) close(fd);
}

RecChild::~RecChild() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string RecChild::Output() const {
  return HostFileText(out_);
}

bool RecChild::WaitOutput(const std::string& text, int timeout_ms) const {
  return WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeout_ms);
}

bool RecChild::Signal(int signal) const { return pid_ > 0 && kill(pid_, signal) == 0; }

int RecChild::Wait(int timeout_ms) {
  if (pid_ > 0 && !WaitUntil([&] { return !Running(); }, timeout_ms)) return -1;
  return status_;
}

bool RecChild::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // waitpid gives 0 while the child runs. Once it is reaped, pid_ becomes -1 so that no later
  // signal can hit a reused number.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}
