// The one-minute eye-state history and the re-initialisation of the kit
// after 90 frames without a face.
#include "gazewatch_fixture.h"

namespace gwt {
namespace {

using GazeHistory = GazeTest;

// Keeps the hook's order, oldest first, so a whole history can be compared with one list.
std::vector<uint32_t> Steps(const std::vector<GazewatchTestNode>& nodes) {
  std::vector<uint32_t> s;
  for (const GazewatchTestNode& n : nodes) s.push_back(n.step);
  return s;
}

// The frames are stamped 1000 to 1400. The first has no predecessor and adds 0, the other four add
// 100 each, which makes 400.
TEST_F(GazeHistory, FramesAHundredMsApartAddStepsOfAHundred) {
  Run(Repeat(pfid_fake_face(), 5));
  std::vector<GazewatchTestNode> nodes;
  GazewatchTestState st = EndState(&nodes);
  EXPECT_EQ(Steps(nodes), (std::vector<uint32_t>{0, 100, 100, 100, 100}));
  EXPECT_EQ(st.perclos_time, 400u);
  EXPECT_EQ(st.perclos_prev_t, 1400u);
}

// Frames 0 to 600 give 601 nodes and 60000 ms. The next one adds 100 and the oldest node, whose
// step is 0, goes: 601 nodes and 60100 ms. From then on 100 comes in and 100 goes out with each
// frame.
TEST_F(GazeHistory, AfterAMinuteTheOldestGoesWithEachFrame) {
  std::vector<uint32_t> counts;
  on_frame = [&](uint32_t i, pvx_buffer*) {
    if (i >= 601) counts.push_back(State().nodes);  // after frame i - 1
  };
  Run(Repeat(pfid_fake_face(), 660));
  std::vector<GazewatchTestNode> nodes;
  GazewatchTestState st = EndState(&nodes);
  EXPECT_EQ(st.nodes, 601u);
  EXPECT_EQ(st.perclos_time, 60100u);
  ASSERT_FALSE(counts.empty());
  for (uint32_t c : counts) ASSERT_EQ(c, 601u);
  for (const GazewatchTestNode& n : nodes) ASSERT_EQ(n.step, 100u);  // the first frame's 0 went
}

// The step back from 5100 to 4000 counts 0, where a plain unsigned difference would wrap to a huge
// value. The following 4100 is measured from 4000 and not from 5100, so the last stamp is taken
// over even when it goes back.
TEST_F(GazeHistory, StampsThatGoBackOrStandStillAddNoTime) {
  const uint32_t stamps[] = {5000, 5100, 4000, 4100, 4100, 4300};
  on_frame = [&](uint32_t i, pvx_buffer* b) { pvx_buffer_set_timestamp(b, stamps[i]); };
  Run(Repeat(pfid_fake_face(), 6));
  std::vector<GazewatchTestNode> nodes;
  GazewatchTestState st = EndState(&nodes);
  EXPECT_EQ(Steps(nodes), (std::vector<uint32_t>{0, 100, 0, 100, 0, 200}));
  EXPECT_EQ(st.perclos_time, 400u);
}

// With all stamps equal the total stays 0 and the one-minute limit never applies. Only the node
// limit is left to hold the history: of 7300 frames the last 7200 remain.
TEST_F(GazeHistory, StillStampsAreBoundedByTheNodeCount) {
  on_frame = [](uint32_t, pvx_buffer* b) { pvx_buffer_set_timestamp(b, 777); };
  Run(Repeat(pfid_fake_face(), 7300));
  GazewatchTestState st = EndState();
  EXPECT_EQ(st.nodes, 7200u);
  EXPECT_EQ(st.perclos_time, 0u);
}

// The second run's first step is 0 again, so neither the nodes nor the last stamp of the first run
// are carried over.
TEST_F(GazeHistory, StopThenStartBeginsAnEmptyHistory) {
  Run(Repeat(pfid_fake_face(), 5));
  EXPECT_EQ(EndState().nodes, 5u);
  Run(Repeat(pfid_fake_face(), 3));
  std::vector<GazewatchTestNode> nodes;
  GazewatchTestState st = EndState(&nodes);
  EXPECT_EQ(Steps(nodes), (std::vector<uint32_t>{0, 100, 100}));
  EXPECT_EQ(st.perclos_time, 200u);
  EXPECT_EQ(Deliveries().size(), 3u);
}

TEST_F(GazeHistory, NinetiethFacelessFrameStartsTheKitAgain) {
  GazewatchTestState before{}, at{};
  std::vector<GazewatchTestNode> nodes;
  pfid_fake_counts counts_before{};
  // The hook runs before the filter gets frame i, so at i it sees the result of i frames. That is
  // why 91 frames are needed to look at the state right after the 90th.
  on_frame = [&](uint32_t i, pvx_buffer*) {
    if (i == 89) {  // 89 frames done
      before = State();
      pfid_fake_counts_get(&counts_before);
    }
    if (i == 90) at = State(&nodes);
  };
  testing::internal::CaptureStdout();
  Run(Repeat(pfid_fake_no_face(), 91));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(before.detect_error_cnt, 89u);
  EXPECT_EQ(before.nodes, 89u);
  EXPECT_EQ(counts_before.init, 1u);
  pfid_fake_counts c;
  pfid_fake_counts_get(&c);
  EXPECT_EQ(c.init, 2u);       // the start and the re-initialisation
  EXPECT_EQ(c.work_size, 1u);  // no new work size
  pfid_fake_seen seen;
  pfid_fake_seen_get(&seen);
  // The kit is initialised again in the work buffer it already had, which is why no new size was
  // asked for.
  EXPECT_EQ(seen.work, at.work);
  // The 90th emptied the history and the count; its own node follows.
  EXPECT_EQ(at.detect_error_cnt, 0u);
  ASSERT_EQ(at.nodes, 1u);
  // The total was cleared but the last stamp was kept, so the 90th frame's own node still adds its
  // 100 ms.
  EXPECT_EQ(at.perclos_time, 100u);
  EXPECT_EQ(nodes[0].eye[0], 2);
  EXPECT_EQ(nodes[0].eye[1], 2);
  EXPECT_NE(out.find("90 frames without a face"), std::string::npos) << out;
  EXPECT_NE(out.find("Now, Queue is empty !!!"), std::string::npos) << out;
}

// A face takes one off the count and does not clear it: 50, then 49, then 41 more make 90 on the
// last frame, which starts the kit again. Were the count cleared by a face, it would end at 41 and
// init would stay at 1.
TEST_F(GazeHistory, FaceFramesBetweenLowerTheCount) {
  std::vector<pfid_fake_frame> frames = Repeat(pfid_fake_no_face(), 50);
  frames.push_back(pfid_fake_face());
  for (int i = 0; i < 41; ++i) frames.push_back(pfid_fake_no_face());
  pfid_fake_counts at91{};
  uint32_t count91 = 0;
  on_frame = [&](uint32_t i, pvx_buffer*) {
    if (i == 91) {  // 50 - 1 + 40 = 89 net
      pfid_fake_counts_get(&at91);
      count91 = State().detect_error_cnt;
    }
  };
  Run(frames);
  EXPECT_EQ(at91.init, 1u);
  EXPECT_EQ(count91, 89u);
  pfid_fake_counts c;
  pfid_fake_counts_get(&c);
  EXPECT_EQ(c.init, 2u);
  EXPECT_EQ(EndState().detect_error_cnt, 0u);
}

}  // namespace
}  // namespace gwt
