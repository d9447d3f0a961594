// The fixture of the handle's tests: a fake card and one handle.
#pragma once

#include <gtest/gtest.h>

#include "pvxbb_fixture.h"

class PvxbbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(card_.root().empty());
    h_ = PVXBB_Init(0);
    ASSERT_NE(h_, nullptr);
    card_.handle = h_;
  }
  void TearDown() override {
    if (h_) PVXBB_Deinit(h_);
  }

  // SetMedia and Start; 0 or the failing call's result.
  int Start(const VvrMediaConfig& media, const Recordparam& param) {
    int r = PVXBB_SetMedia(h_, &media);
    return r ? r : PVXBB_Start(h_, &param);
  }
  // A fast run to its end, then the stop that reports it.
  void RunToEnd(const VvrMediaConfig& media, const Recordparam& param) {
    ASSERT_EQ(Start(media, param), 0);
    pvxbb_test::WaitRunEnd(h_);
    ASSERT_EQ(PVXBB_Stop(h_, 0), 0);
  }

  pvxbbt::FakeCard card_;
  PVXBB_HANDLE h_ = nullptr;
};
