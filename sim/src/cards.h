// The stand-ins of the card tools (cards.cpp).
#pragma once

#include <string>

namespace sim {

// mount.exfat, mkfs.fat, fuser and ps.
bool IsCardStandin(const std::string& name);
// Runs one of them on the root's card slot; the exit status.
int RunCardStandin(const std::string& name, const std::string& root, int argc, char** argv);

}  // namespace sim
