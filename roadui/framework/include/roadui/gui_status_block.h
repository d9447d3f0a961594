// The shared status blocks: the application block (356 bytes), the player
// block (380) and the GPS-reception block (272).
// (Only what the process frame calls so far.)
#pragma once

// All three to zero (start-up).
void GuiStatusBlocksClear();
