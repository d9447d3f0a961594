// Talking to a running simulator through <root>/sim/ctl.sock: one command a
// line, one JSON answer a line.
#pragma once

#include <cstdio>
#include <string>

namespace sim {

extern const char kControlSocket[];  // board path "/sim/ctl.sock"

// A listening socket at <root>/sim/ctl.sock. A stale socket file (no one
// answers) is replaced; a live one is left alone. The descriptor, or -1 with
// *error.
int ListenControl(const std::string& root, std::string* error);
// Connects to the simulator of root: the descriptor, or -1 (errno ENOENT or
// ECONNREFUSED when none runs there).
int ConnectControl(const std::string& root);
// True when a simulator answers at root.
bool ControlAlive(const std::string& root);

// One connection for several requests (a scenario keeps its wait cursor).
class ControlSession {
 public:
  ControlSession() = default;
  ~ControlSession();
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  // 1, or 0 when no simulator runs at root, -1 on another failure.
  int Open(const std::string& root);
  // Sends one line and reads the answer line: 1, or -1 (failure, time-out,
  // closed connection). timeout_ms <= 0 waits without limit.
  int Request(const std::string& line, std::string* answer, int timeout_ms);
  void Close();

 private:
  int fd_ = -1;
  std::string pending_;
};

// One request on its own connection: 1 with *answer, 0 when no simulator
// runs at root, -1 on failure or time-out.
int ControlRequest(const std::string& root, const std::string& line, std::string* answer, int timeout_ms);

// True when the answer line says {"ok":true,...}.
bool AnswerOk(const std::string& answer);

// Runs a scenario file against the simulator of root: one command a line,
// "#" comments, `sleep S`, `expect KIND PATTERN within S` (event
// expectations match from the simulator's first event on, each match moving
// past the one it found, so they hold in order). Progress goes to
// out. 0 when every line passed; 1 on a failed line (the last 50 events are
// printed); 2 when the file cannot be read or no simulator runs.
int RunScenario(const std::string& root, const std::string& file, FILE* out);

}  // namespace sim
