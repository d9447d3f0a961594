// The few system calls of the media core on board paths. The board root is
// put in front here only; callers keep board paths.
#pragma once

#include <string>

namespace bbmedia {

// open(2) of a board path; -1 with errno on failure.
int BoardOpenFile(const std::string& path, int flags, int mode = 0644);
// rename(2) of two board paths; 0 or -1 with errno.
int BoardRenameFile(const std::string& from, const std::string& to);
// The whole of a small board file (at most max bytes) into out; 1, or 0 when
// it cannot be read.
int BoardReadSmallFile(const std::string& path, std::string* out, size_t max = 4096);

}  // namespace bbmedia
