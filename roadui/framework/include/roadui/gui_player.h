// The GUI side of the playback: the player state the play list and the
// playback screen share, and the start of roadplay for a play request.
#pragma once

#include <string>
#include <vector>

#include "common/records_player.h"

// Clears the GUI-side player state (at the start of GuiThread).
void GuiPlayerInit();

// The player's file list of a play record: the first path, then "," and each
// further path that is set. 1, or 0 (logged, list empty) when a path is not
// NUL-terminated within its 64 bytes, holds a "," or the first is empty.
int GuiPlayFileList(const ROADPLAY_INFO& info, std::string* list);
// The player's arguments after its program, in order: "-f<list>", "-s%d",
// "-z%d", "-x%d", "-y%d", "-w%d", "-h%d" (the zoom's source height),
// "-d%d", "-e%d", "-c%d".
std::vector<std::string> GuiPlayArgs(const ROADPLAY_INFO& info, const std::string& list);
// Starts roadplay from the program directory in the background with the
// request on its command line, never through a shell. 1 when started.
int GuiStartPlayer(const ROADPLAY_INFO& info);
