// The board layer: every fixed path of the board goes through here.
//
// BB_ROOT names the board root: empty on the board itself, an absolute folder
// on a development machine (laid out by the simulator). Programs keep board
// paths ("/mnt/mmc", "/dev/ttyS4") in their texts, records and logs; the root is
// put in front only where the operating system is called.
//
// Files: board/board_file.h. Commands: board/board_command.h.
#pragma once

#include <string>

// The board root ("" on the board). On first use BB_ROOT is checked: when it
// is set it must name an existing absolute folder, else the program logs the
// error and exits with status 1.
const std::string& BoardRoot();
bool BoardHasRoot();

// Checks BB_ROOT at program start (same rule as BoardRoot), before any thread
// starts. Under a board root it also sets TZ=UTC0 when TZ is unset, as the
// board's clock holds local time, and points alsa-lib at the root's sound
// configuration (board/board_sound.h). Returns 1.
int BoardInit();

// Root + path for an absolute path; a relative path stays as it is.
std::string BoardPath(const std::string& path);
// A host folder (or file) inside the root (the root's links resolved too) as
// its board path ("/mnt/blackbox/bin"); any other path stays as it is.
// Programs that start their neighbours from their own folder use it, so the
// runner finds the root's programs; the camera tools, to read the INI file
// beside themselves.
std::string BoardDirOfHost(const std::string& dir);

// Tests and the in-process simulator switch the root of their own process.
void BoardSetRootForTest(const std::string& root);

// ---- Guards of the development machine ----
// A build for the board itself (BB_BOARD_TARGET) changes its own machine; a
// build for a development machine never changes the host's devices, kernel
// files or clock, so a test that forgot its board root cannot harm the host.

// True in a build for the board itself.
bool BoardIsTargetBuild();

// True for a board path under /sys, /dev or /proc (after removing "." and
// ".." and doubled slashes).
bool BoardIsDevicePath(const std::string& path);

// 1 when a write to this board path may go ahead. A development-machine build
// without a board root refuses writes under /sys, /dev and /proc (following
// links and the working folder): it logs the refusal with the caller's name,
// sets errno to EPERM and returns 0.
int BoardGuardWrite(const char* caller, const std::string& path);

// 1 when this process may set the machine's clock: only on the board. A
// development-machine build refuses (logged with the caller's name, errno
// EPERM, result 0); under a board root the board's clock is the simulator's,
// never the host's.
int BoardGuardSetClock(const char* caller);
