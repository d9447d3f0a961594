// The board root as the simulator lays it out.
//
// The simulator plays the host side, so it works in host paths: root + the
// board path.
#pragma once

#include <string>
#include <vector>

namespace sim {

// One stand-in program: the board folder it lies in and its name.
struct Standin {
  std::string dir;
  std::string name;
};
// A stand-in for every command that changes or uses the board's devices.
const std::vector<Standin>& Standins();
// The simulator's own tools under the same program (holdtest).
const std::vector<Standin>& SimTools();

// root + board path.
std::string HostPath(const std::string& root, const std::string& board_path);

// Lays out a board root: the mount folders and /tmp, the GPIO lines and the
// device files of board_data.h with their power-on content, /proc/meminfo, /proc/stat,
// and the stand-ins and tools as links to standin_exe (the multi-call
// program). The root may be missing, empty or one laid out before
// (its marker file "sim/boardsim.root"); any other folder is refused, so that
// a slip never lays a board over the host. 1, or -1 (logged).
int InitRoot(const std::string& root, const std::string& standin_exe);

// Links the host program of that name (found in the host's PATH) into the
// root's /bin, as a harmless host tool the board may run. 1, or -1 (logged).
int LinkHostTool(const std::string& root, const std::string& name);

}  // namespace sim
