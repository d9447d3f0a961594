// A fixture for the pipeline set-up layer: a fresh board root laid out by the
// simulator, a small record (320x240 front, 160x120 rears), the layer's log
// open, and the real recorder library whose journal shows every record the
// layer hands over.
//
// The layer keeps process-wide state (the handle, the font-overlay flag, the
// tuning list), so each case needs a process of its own, as ctest runs them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libpvxblackbox/pvxbb_test.h"
#include "roadrec/record_vvr.h"
#include "sim/temp_root.h"
#include "vvr_setup_doubles.h"

class VvrSetupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The record of the test: one rear camera in slot 0 unless a case changes
  // it; written as roadrecInfo by Init and Start.
  static ROADREC_INFO SmallInfo();
  // roadrecInfo = info_, then RECORD_VVR_Init with its rear fields.
  void Init();
  // roadrecInfo = info_, then the bit-rate tables and the media set-up of a
  // start of that type (the start request from info_.timelapse): its result.
  int Start(int type);
  // The record of the last PVXBB_SetMedia, and that call.
  VvrMediaConfig Media() const;
  pvxbb_test::Call MediaCall() const;
  // What the layer printed while fn ran.
  static std::string Output(const std::function<void()>& fn);

  sim::TempRoot root_;
  ROADREC_INFO info_;
  int32_t drive_[4] = {4000000, 2000000, 2100000, 2200000};
  int32_t park_[4] = {3000000, 1000000, 1100000, 1200000};
};
