/*
 * Thin wrappers that pass board paths to the board layer and fold its results into the 1/-1 or
 * true/false that callers test.
 */
#include "sysfs.h"

#include <sys/stat.h>

#include "board/board.h"
#include "board/board_file.h"

bool SysfsWriteAllowed(const std::string& path) {
  return BoardIsTargetBuild() || BoardHasRoot() || !BoardIsDevicePath(path);
}

bool SysfsExists(const std::string& path) {
  struct stat st;
  return BoardStat(path, &st) > 0;
}

int SysfsReadLine(const std::string& path, std::string* line) {
  // A result of 0 still counts as read here.
  return BoardReadLine(path, line) >= 0 ? 1 : -1;
}

int SysfsWriteText(const std::string& path, const std::string& text) {
  return BoardWriteText(path, text) > 0 ? 1 : -1;
}
