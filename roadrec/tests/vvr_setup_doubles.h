// Doubles of what the pipeline set-up layer takes from the layers beside it
// (option values, the control layer's rate setter; overlay line and pipeline
// callbacks in vvr_callback_doubles.cpp; the file layer's are in vvr_file_layer_doubles.h), for the tests that run the real set-up layer over
// the real recorder library.
#pragma once

#include <string>
#include <vector>

// The option values the layer reads (a card without option files by default).
struct VvrTestOptions {
  int ispDebug = 0;
  const char* opdPath = nullptr;
  int clockSet = 1;
  int clock = 312;
  int trick = 1;
  const char* tuningVersion = nullptr;  // what the version reload gives
};
VvrTestOptions& VvrOptions();

// The overlay line RECORD_OSD_MakeString gives, and the calls it had
// (vvr_callback_doubles.cpp: the tests that link the real callbacks leave
// it out).
struct VvrOsdCall {
  int size, unused1, unused2, tempFlag, offReason;
};
void VvrSetOverlayLine(const std::string& line);
std::vector<VvrOsdCall> VvrOsdCalls();
// Clears the line and the calls; null when the callback doubles are not
// linked.
void VvrCallbackDoublesReset() __attribute__((weak));

// What the doubles were asked: the rates set, the tuning version reloads
// (their wdr).
std::vector<int> VvrUserDataRates();
std::vector<int> VvrTuningReloads();

void VvrDoublesReset();
