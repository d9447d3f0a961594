#include "board_test_kit.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "test_support.h"

namespace boardtest {

namespace {

std::string Host(const std::string& root, const std::string& board_path) { return root + board_path; }

// True when the process ignores SIGTERM (the SigIgn mask of its status).
bool IgnoresTerm(pid_t pid) {
  std::istringstream status(HostFileText("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  // The mask is hexadecimal with signal n at bit n - 1: SIGTERM is 15, so a mask of 4000 gives
  // true.
  while (std::getline(status, line))
    if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

}  // namespace

void InstallStandin(const std::string& root, const std::string& name) {
  std::string link = Host(root, "/mnt/blackbox/bin/" + name);
  // symlink does not replace an existing entry, so an older one goes first.
  unlink(link.c_str());
  if (symlink((std::string(BB_BIN_DIR) + "/boardsim").c_str(), link.c_str()) != 0)
    fprintf(stderr, "InstallStandin(%s): %s\n", name.c_str(), strerror(errno));
}

std::vector<sim::Call> Calls(const std::string& root, const std::string& name) {
  std::vector<sim::Call> out;
  for (const sim::Call& call : sim::ReadCalls(root))
    if (name.empty() || call.name == name) out.push_back(call);
  return out;
}

bool WaitForCalls(const std::string& root, const std::string& name, size_t count, int timeout_ms) {
  return WaitFor([&] { return Calls(root, name).size() >= count; }, timeout_ms);
}

std::string PeerProgram() { return std::string(BB_TEST_DIR) + "/board_test_peer"; }

pid_t StartPeer(const std::string& root, const std::string& name, const std::string& mode) {
  pid_t pid = SpawnArgv(PeerProgram(), {Host(root, "/mnt/blackbox/bin/" + name), mode}, root);
  bool ignore = mode == "ignore-term";
  // Without the wait on the mask, an early SIGTERM could still end an "ignore-term" peer. The
  // wait's result is dropped, so the pid is returned even when it fails.
  if (pid > 0)
    WaitFor([&] { return AppIsRunning(name.c_str()) == pid && (!ignore || IgnoresTerm(pid)); }, 5000);
  return pid;
}

}  // namespace boardtest
