// Finds in C and C++ sources what the project forbids:
// - system() and popen() anywhere;
// - a shell started through exec, posix_spawn or the board runner;
// - outside the board layer and the simulator, a fixed board path ("/mnt/...",
//   "/sys/...", "/dev/...", "/proc/...", "/tmp/...") handed straight to a call
//   that reaches the file system (open, fopen, stat, opendir, exec...), as a
//   literal or as a constant or macro that holds one.
// Comments and the inside of string literals are never taken for code.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace srccheck {

struct Finding {
  std::string path;
  int line;
  std::string message;
};

// Named constants ("#define NAME", kName) that hold a board path.
using Constants = std::map<std::string, std::string>;

// Adds the board-path constants defined in text.
void CollectConstants(const std::string& text, Constants* constants);

// Checks one file; rel_path (relative to the source root) decides whether the
// board-path rule applies.
std::vector<Finding> ScanSource(const std::string& rel_path, const std::string& text, const Constants& constants);

}  // namespace srccheck
