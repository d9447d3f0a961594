// A fixture for the pipeline start, modes and events: the set-up fixture's
// board root and small record, with durations, every kind on card 1, the
// card's folders, and the doubles of the file layer, HTTP and streaming.
// Each case starts the real recorder library (paced as a camera); the
// recorder is stopped at the end of the case.
#pragma once

#include <string>
#include <vector>

#include "vvr_setup_fixture.h"
#include "vvr_start_doubles.h"

class VvrStartTest : public VvrSetupTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // roadrecInfo = info_ and RECORD_VVR_Init with it (storage from its sdRatio).
  void InitPipeline();
  // The start request of info_ (as the control layer builds it).
  VvrStartParam Request();
  // roadrecInfo = info_, then RECORD_VVR_Start(type, Request()): its result.
  int StartPipeline(int type);
  // The start record of the last PVXBB_Start.
  static Recordparam LastParam();
  // The mode-relevant library calls since the last pvxbb_test::Clear(), one
  // line each: "PVXBB_SetSeamless 1", "PVXBB_SetStatus 16",
  // "PVXBB_CaptureJpeg 2 0", "PVXBB_AdasControl off" (a record of zeros) or
  // "PVXBB_AdasControl motion a/b/c/d" (the levels of an all-on motion part),
  // "PVXBB_SetISP t" (the tuning type whose file it was given).
  static std::vector<std::string> Sequence();
  // Runs from now on paced at speed times real time (1: as a camera).
  static void Pace(double speed);
  // Waits until the recorder has run for ms of media time.
  static bool WaitMedia(int64_t ms);

  int32_t rearMotion_[3] = {};
};
