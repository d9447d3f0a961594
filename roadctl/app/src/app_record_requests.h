// What the recording requests share with the test-automation timers.
#pragma once

// A start as the GUI asks for it: posts 269 in park mode, 263 in drive mode.
void AppRequestRecordStart();
// A stop as the GUI asks for it: posts 275 in park mode, 267 in drive mode.
void AppRequestRecordStop();
