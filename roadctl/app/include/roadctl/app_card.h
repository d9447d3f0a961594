// Memory-card handling of the state machine: card-ready start-up, card
// problems and their announcement, format and folder removal.
#pragma once

#include <string>

// The recording folders of APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI by index (0
// Normal, 1 Event, 2 Camcorder, 3 Motion), null for any other index.
const char* AppEmptyFolderName(int index);

// Removes the folder at that board path with everything in it, in-process.
// An entry that cannot be removed is logged with errno and its text, and the
// rest goes on. 1 when all of it went, 0 when something stayed (or the path
// is missing).
int AppFolderRemove(const std::string& path);
