// File helpers on host paths, for the board layer (after it has resolved a
// board path) and for the simulator (which works in host paths).
#pragma once

#include <sys/types.h>

#include <string>

// Reads the whole file: 1 with *text holding it, or -1 (errno; *text is
// cleared).
int HostReadWhole(const std::string& host_path, std::string* text);
// Writes all n bytes to fd, going on after short writes; stops at an error.
void HostWriteAll(int fd, const char* data, size_t n);
// The whole file, or "" when it cannot be read.
std::string HostFileText(const std::string& host_path);

// mkdir -p of a host path: 1 when the folder exists afterwards, -1 (errno) else.
int HostMakeFolders(const std::string& host_path, mode_t mode);

// Opens with flags and mode, writes all of text, closes: 1, or -1 (errno).
int HostWriteWhole(const std::string& host_path, const std::string& text, int flags, mode_t mode);

// Replaces the file by a new one holding text: a temporary file in the same
// folder, then rename. The file must exist unless create is set; the new one
// keeps the old one's mode (else mode). 1, or -1 (errno); no temporary file is
// left behind.
int HostReplaceFile(const std::string& host_path, const std::string& text, bool create, mode_t mode);

// The same; the temporary file is named "." + base name + "." + writer + "."
// + pid + "." + n + ".tmp", so that a folder watcher can tell the writer from
// the name that is renamed over the file (the simulator tags its own writes).
// A null or empty writer gives "." + base name + "." + pid + "." + n + ".tmp".
int HostReplaceFileAs(const std::string& host_path, const std::string& text, bool create, mode_t mode,
                      const char* writer);
