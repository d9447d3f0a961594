// The list's shared state between the list, the switches and the hand-overs.
#pragma once

// 1 when id names a created application (0-13 and a filled entry).
bool GuiAppCreated(int id);
// The active id, set without entering or leaving anything.
void GuiAppSetActive(int id);
