// The recorder's levelled log: "[RECORD] " lines at the level of BB_DEBUG_RECORD.
#pragma once

#include "common/log.h"

inline constexpr bb::LogModule kRecordLog{"[RECORD] ", "BB_DEBUG_RECORD"};

// Reads BB_DEBUG_RECORD and opens the log; until then and after
// RecordDebugDeinit nothing is printed. Returns 1.
int RecordDebugInit(void);
void RecordDebugDeinit(void);
// The level read by RecordDebugInit (0 when the variable is unset).
int RecordDebugLevel(void);
// The record dump (RecordInfoDump) when the log is open above level 2.
void RecordPrintInfo(void);

// One line: "[RECORD] " and the message, at most 1,023 bytes with the prefix,
// printed when the log is open and level <= the debug level. Each call builds
// its own line, so lines of the recorder's threads never mix.
void RecordLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
