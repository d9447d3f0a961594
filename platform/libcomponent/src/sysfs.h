// Device files under the board root, read and written whole through the
// board layer.
#pragma once

#include <string>

// Reads the first line (without its line end) of a board path. 1 when read,
// -1 when the file cannot be opened or read.
int SysfsReadLine(const std::string& path, std::string* line);

// Writes text to an existing file at a board path. 1 when all of it was
// written, -1 otherwise (also when refused).
int SysfsWriteText(const std::string& path, const std::string& text);

// True when this process may write that board path: a development-machine
// build without a board root never writes under /sys, /dev or /proc.
bool SysfsWriteAllowed(const std::string& path);

// True when a board path names an existing folder or file.
bool SysfsExists(const std::string& path);
