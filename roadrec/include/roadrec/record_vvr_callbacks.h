// What the pipeline and file layers (src/record_vvr_*.cpp) report to the
// layers above them: errors, the disk manager, the overwrite stop, the
// user-data rate, file-closed notices, ADAS results and mode questions. The control layer
// hands the callbacks down once at set-up (RecordInit), before any recorder
// thread runs; until then every entry does nothing and answers 0.
#pragma once

struct RecordVvrCallbacks {
  // Control layer.
  int (*errorReport)(int type) = [](int) { return 0; };
  int (*userDataRateSet)(int rate) = [](int rate) { return rate; };
  void (*stopOverwrite)(void) = [] {};
  void (*startDiskManager)(void) = [] {};
  void (*stopDiskManager)(void) = [] {};
  int (*stopCallback)(int error, const char* text) = [](int, const char*) { return 0; };
  // The streaming mailbox's status post.
  void (*netPost)(int status) = [](int) {};
  // Mode and event layer: a file was closed (close kind, 1-based channel,
  // board path), whether the record mode is drive (1), the next time-lapse
  // file, a motion level over the channel's threshold (0-based channel).
  int (*eventStop)(int closeKind, int channel, const char* fileName) = [](int, int, const char*) { return 0; };
  int (*isDrive)(void) = [] { return 0; };
  int (*requestTimelapseNextFile)(void) = [] { return 0; };
  int (*motionEventCheck)(int channel, int detected) = [](int, int) { return 0; };
  // A lane (kind 2 left, 3 right) or stop-and-go (1) result, 0-based channel;
  // whether a recording runs (1); the off reason of roadrecInfo.
  void (*adasReport)(int kind, int channel) = [](int, int) {};
  int (*isRecord)(void) = [] { return 0; };
  int (*offReason)(void) = [] { return 0; };
};

// Replaces every callback (no recorder thread may run).
void RECORD_VVR_SetCallbacks(const RecordVvrCallbacks& callbacks);
// The callbacks handed down last.
const RecordVvrCallbacks& RECORD_VVR_Callbacks(void);
