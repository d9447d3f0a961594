// What the handlers of roadrec's reports, the supervision timers and the
// popup answers share.
#pragma once

#include <string>
#include <vector>

#include "roadctl/app_ui.h"

// recordStatus, eventStatus, snapshotStatus and adasAlarm 0.
void AppRecorderStatusClear();
// Stops the start, heartbeat and stop time-outs (10, 11, 9).
void AppRecorderSupervisionStop();
// Stops the timers of the encoder test (18, 26, 19, 14, 15, 16, 17, 27).
void AppRecorderTestTimersStop();
// Non-zero in encoder test mode (its marker file).
int AppEncoderTestMode();
// A banner: line, text (with its own line end), line.
void AppRecorderBanner(const char* line, const char* text);

// The kernel's last messages: "dmesg" through the board runner with its
// output bounded; at most the last `lines` lines into *out. 1 when dmesg
// ran, 0 when it was refused or failed (logged; *out may hold what it gave).
int AppKernelLogTail(int lines, std::vector<std::string>* out);
