// The recorder's recsynth tool run under a board root, for the tests of the
// player and of what is built on it.
#pragma once

#include <string>
#include <vector>

namespace pvxtest {

// recsynth (from the build's program folder) with args under the host root:
// the lines it printed (the board paths of its files), none when it failed.
std::vector<std::string> RunRecsynth(const std::string& root, const std::vector<std::string>& args);

}  // namespace pvxtest
