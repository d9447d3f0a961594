// The board layer: every fixed path of the board goes through here.
//
// BB_ROOT names the board root: empty on the board itself, an absolute folder
// on a development machine (laid out by the simulator). Programs keep board
// paths ("/mnt/mmc", "/dev/ttyS4") in their texts, records and logs; the root is
// put in front only where the operating system is called.
#pragma once

#include <string>

// The board root ("" on the board). On first use BB_ROOT is checked: when it
// is set it must name an existing absolute folder, else the program logs the
// error and exits with status 1.
const std::string& BoardRoot();
bool BoardHasRoot();

// Checks BB_ROOT at program start (same rule as BoardRoot). Returns 1.
int BoardInit();

// Root + path for an absolute path; a relative path stays as it is.
std::string BoardPath(const std::string& path);

// Tests and the in-process simulator switch the root of their own process.
void BoardSetRootForTest(const std::string& root);
