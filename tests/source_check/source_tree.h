// The C and C++ sources of a tree, as the checks read them.
#pragma once

#include <string>
#include <vector>

namespace srccheck {

// The sources below top (names relative to it, sorted), skipping hidden
// folders and, at the top, build folders.
std::vector<std::string> ListSources(const std::string& top);

}  // namespace srccheck
