// The stand-in programs: one multi-call program installed under each command
// name, which records its call and ends with the status set for its name.
#pragma once

#include <string>
#include <vector>

namespace sim {

// Runs the stand-in named by argv[0]'s base name in the root of BB_ROOT: it
// appends {"name": ..., "argv": [...]} as one line to <root>/sim/calls.jsonl
// and returns the status of <root>/sim/status/<name> (a decimal number, 0
// when the file is missing). "reboot" also asks the simulator serving the
// root for a reset (without one it only records the call). The card tools
// (mount.exfat, mkfs.fat, fuser, ps) act on the root's card slot and give
// their own status, unless a status was set for them. "holdtest [MS]"
// is no stand-in but a board program: it raises line 228, holds it MS
// (2000) ms and drops it.
int RunStandin(int argc, char** argv);

// Sets the exit status of one stand-in (the file sim/status/<name>). 1 or -1.
int SetStandinStatus(const std::string& root, const std::string& name, int status);

// One recorded call.
struct Call {
  std::string name;
  std::vector<std::string> argv;
};
// Reads <root>/sim/calls.jsonl (a line that is not a call is skipped).
std::vector<Call> ReadCalls(const std::string& root);

}  // namespace sim
