// The recording lists of the cards.
// (Only what the process frame calls so far.)
#pragma once

int FileListInit();
int FileListDeinit();
