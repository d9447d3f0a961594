// The file-list module's printer: "[FileList] " lines at the level of
// "BB_DEBUG_FILESCAN" (0 when unset).
#pragma once

#include "common/log.h"

const bb::LogModule& FileListLogModule();
void FileListDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
