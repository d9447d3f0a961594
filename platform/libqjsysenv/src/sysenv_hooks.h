// Test seams of the store (not part of its interface).
#pragma once

// Called by the file writer after the temporary file is written and flushed,
// just before the rename, with the board path being replaced. A test helper
// uses it to die at that point.
using SysenvBeforeRenameHook = void (*)(const char* board_path);
void SysenvSetBeforeRenameHook(SysenvBeforeRenameHook hook);
void SysenvRunBeforeRenameHook(const char* board_path);

// Puts value into the working set as it stands, without the range check of
// SaveSettingValue (a corrupted store as the readers would see it).
void SysenvTestSetRawValue(int id, int value);
