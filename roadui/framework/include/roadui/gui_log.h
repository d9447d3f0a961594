// The GUI process's log: "[GUI] " lines at the level of "BB_DEBUG_GUI".
#pragma once

#include "common/log.h"

const bb::LogModule& GuiLogModule();

// Reads the level from "BB_DEBUG_GUI" (0 when unset). Until it has run,
// GuiDebugPrint prints nothing.
void GuiDebugInit();
// "[GUI] " and the text, when level is at most the GUI's level; a line is
// cut at 1,024 bytes.
void GuiDebugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int GuiDebugLevel();

// A plain text on standard output (banner, usage, start-mode lines), flushed.
void GuiPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
