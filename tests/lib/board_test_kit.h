// What the tests of several programs do in a laid-out board root: stand-ins
// of programs that record their calls, and a test peer that runs under a
// program's name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "sim/standin.h"

namespace boardtest {

// Puts the simulator's stand-in under /mnt/blackbox/bin/<name> of the root:
// started, it records its call and ends.
void InstallStandin(const std::string& root, const std::string& name);
// The stand-in calls recorded so far, of that name ("" for all).
std::vector<sim::Call> Calls(const std::string& root, const std::string& name = "");
// Waits until at least count calls of that name are recorded.
bool WaitForCalls(const std::string& root, const std::string& name, size_t count, int timeout_ms = 10000);

// The test peer program: "sleep" ends after 60 s or SIGTERM, "ignore-term"
// ignores SIGTERM.
std::string PeerProgram();
// Starts the peer as a program of the root whose argv[0] is
// /mnt/blackbox/bin/<name> (in the host view) and waits until AppIsRunning
// sees it (in "ignore-term" also until it ignores SIGTERM). The caller kills
// and reaps it.
pid_t StartPeer(const std::string& root, const std::string& name, const std::string& mode = "sleep");

}  // namespace boardtest
