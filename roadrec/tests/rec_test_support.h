// Helpers of the recorder's tests: a fresh board root whose shared queues
// the test made (as the controller does), a peer on those queues, the log
// lines of the code under test, and the recorder run as a child.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/ipc_message.h"
#include "libcomponent/libcomponent.h"
#include "sim/temp_root.h"
#include "test_support.h"

// A fresh root for this process with its queues made (IPCMessageInit(1)) and
// removed again at the end; the private queue is started too.
class RecBoard {
 public:
  RecBoard();
  ~RecBoard();
  RecBoard(const RecBoard&) = delete;
  RecBoard& operator=(const RecBoard&) = delete;
  bool ok() const { return ok_; }
  const std::string& root() const { return root_.path(); }

 private:
  sim::TempRoot root_;
  bool ok_ = false;
};

// Every message waiting on a queue type, oldest first.
std::vector<IPC_MESSAGE> DrainQueue(int type);
// Every record message waiting on a private type (payloads are kept in the
// returned records; the caller frees them with FreePosts).
std::vector<SYSTEM_MESSAGE> DrainPosts(int type);
void FreePosts(const std::vector<SYSTEM_MESSAGE>& posts);
// Waits up to timeout_ms for a message of that type (and id when id > 0);
// others of the type are dropped. True when one came.
bool WaitMessage(int type, int id, IPC_MESSAGE* out, int timeout_ms);
// A message with a payload.
IPC_MESSAGE MakeMessage(int type, int id, const void* data, int size);
int32_t IntAt(const IPC_MESSAGE& m, int index);

// Sets the recorder's log level (BB_DEBUG_RECORD) and opens its log.
void SetRecordLevel(int level);

// What the code under test writes to stdout, and polling.
using Capture = CaptureStdout;
template <typename Cond>
bool WaitUntil(Cond cond, int timeout_ms = 10000) {
  return WaitFor(cond, timeout_ms);
}

bool HasLine(const std::string& text, const std::string& line);

// The recorder program run as a child in a board root, its stdout in a file.
class RecChild {
 public:
  // program "" is the recorder program of the build.
  RecChild(const std::string& root, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {}, const std::string& program = "");
  ~RecChild();
  pid_t pid() const { return pid_; }
  std::string Output() const;
  // Waits until the output holds text (up to timeout_ms).
  bool WaitOutput(const std::string& text, int timeout_ms = 10000) const;
  bool Signal(int signal) const;
  // Waits for the end: the exit status, 128 + signal, or -1 on a timeout
  // (a child still running is killed when the object goes).
  int Wait(int timeout_ms = 20000);
  bool Running();

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // once reaped
  std::string out_;
};

// The recorder program of the build.
std::string RoadrecProgram();
