/*
 * Prints the file-list module's lines through one constant log module, checking the level first so
 * that a disabled line never starts its argument list.
 */
#include "gui_file_list_log.h"

#include <cstdarg>

#include "roadui/gui_file_list.h"

namespace {

constexpr bb::LogModule kFileListLog{"[FileList] ", "BB_DEBUG_FILESCAN"};

}  // namespace

const bb::LogModule& FileListLogModule() { return kFileListLog; }

void FileListDebug(int level, const char* format, ...) {
  if (!kFileListLog.Enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  kFileListLog.VPrint(level, format, ap);
  va_end(ap);
}

void FileListLogReload() { kFileListLog.Reload(); }
