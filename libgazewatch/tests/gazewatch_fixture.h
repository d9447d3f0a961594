// The plug-in's tests: a board root with the dictionaries and a plug-in cache
// holding the test build of "dsmfilter" (on the scripted kit) and the frame
// source; the pipe gwframesrc -> dsmfilter -> pvxfakesink, run to its end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "gazewatch_test_hooks.h"
#include "libgazewatch/dsm_result.h"
#include "libpvxcore/libpvxcore.h"
#include "pfid_fake.h"
#include "pvx_test_support.h"
#include "sim/temp_root.h"

namespace gwt {

// What the data callback got for one frame.
struct Delivery {
  void* instance;
  void* user;
  DsmFrameResult record;
  uint32_t sequence;  // of the buffer
};

class GazeTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds the pipe's plug-ins (once), hands them their properties: the filter
  // 64x48 with the callback unless without_callback, the source count frames.
  void Build(uint32_t count, bool with_callback = true);
  // The source's frame count for the next run.
  void SetCount(uint32_t count);
  // Runs the pipe until the source's end, then stops it. Whether it ran.
  bool RunToEnd();
  // Build (once; later runs only set the count), script the frames, run;
  // the deliveries of this run.
  std::vector<Delivery> Run(const std::vector<pfid_fake_frame>& frames);

  // The plug-in's state now, and as the last run ended (before its stop).
  GazewatchTestState State(std::vector<GazewatchTestNode>* nodes = nullptr);
  GazewatchTestState EndState(std::vector<GazewatchTestNode>* nodes = nullptr) {
    if (nodes) *nodes = end_nodes_;
    return end_state_;
  }
  std::vector<Delivery> Deliveries();
  void WriteDictionaries();
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  static constexpr const char* kCache = "/mnt/userdata/pvx";
  sim::TempRoot root_;
  pvx_pipe* pipe_ = nullptr;
  pvx_plugin* source_ = nullptr;
  pvx_plugin* filter_ = nullptr;
  pvx_plugin* sink_ = nullptr;
  pvxt::BusLog bus_;
  pvxt::SinkLog sunk_;
  // Runs on the streaming thread for each frame before the filter sees it.
  std::function<void(uint32_t index, pvx_buffer* buffer)> on_frame;

 private:
  static int OnData(void* instance, void* user, DsmFrameResult* result, pvx_buffer* buffer);
  static void OnFrame(void* user, uint32_t index, pvx_buffer* buffer);
  GazewatchTestStateFn state_fn_ = nullptr;
  std::mutex lock_;
  std::vector<Delivery> deliveries_;
  GazewatchTestState end_state_{};
  std::vector<GazewatchTestNode> end_nodes_;
};

// n copies of a frame.
std::vector<pfid_fake_frame> Repeat(const pfid_fake_frame& f, size_t n);
// A face frame with the eye measures and the angle.
pfid_fake_frame Face(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t angle = 0, int32_t direction = 2);
void PutU32(pvx_structure* s, const char* key, uint32_t v);

}  // namespace gwt
