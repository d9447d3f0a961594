// The applications (screens) of the GUI and their list.
// (Only what the process frame calls so far.)
#pragma once

// Creates the applications; none is active afterwards.
void GuiAppInit();
// Deletes every application of the list, empties the entries and clears the
// touch-driver reference.
void GuiAppDestroy();
