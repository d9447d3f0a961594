// The driver state and eye states of each frame, from the kit's answers.
#include "gazewatch_fixture.h"

namespace gwt {
namespace {

// Runs faked kit answers through the filter, one frame per table row, and checks both the
// delivered records and the nodes at the end state. Rows and results are matched by index, so the
// order of kCases is the order of the frames. A second test lets only the later kit calls fail.
struct StateCase {
  const char* what;
  pfid_fake_frame frame;
  int32_t state;
  uint8_t eye0, eye1;
};

// Keeps a face in the frame, so the error code alone must lead to state 255 and eyes 2.
pfid_fake_frame DetectFails() {
  pfid_fake_frame f = pfid_fake_face();
  f.detect_rc = -6;
  return f;
}

// The ratio of the two measures decides: 14/100 and 7/50 are closed (0), 16/100 is open (1). Two
// closed eyes give 7 even at angle 40; otherwise a direction counts from 10 either way, not at 9.
const StateCase kCases[] = {
    {"no face", pfid_fake_no_face(), 255, 2, 2},
    {"failed detection", DetectFails(), 255, 2, 2},
    {"both eyes at 0.14", Face(100, 14, 100, 14), 7, 0, 0},
    {"both closed, looking away", Face(100, 14, 50, 7, 40, 3), 7, 0, 0},
    {"0.14 and 0.16 at 9", Face(100, 14, 100, 16, 9, 2), 0, 0, 1},
    {"0.14 and 0.16 at -9", Face(100, 14, 100, 16, -9, 1), 0, 0, 1},
    {"0.14 and 0.16 at 10", Face(100, 14, 100, 16, 10, 2), 2, 0, 1},
    {"0.14 and 0.16 at -10", Face(100, 14, 100, 16, -10, 1), 1, 0, 1},
    {"looking down", Face(100, 50, 100, 50, 20, 4), 4, 1, 1},
    {"a = 0 counts as open", Face(0, 14, 100, 14), 0, 1, 0},
    {"b = 0 counts as open", Face(100, 0, 100, 14), 0, 1, 0},
    {"negative measures count as open", Face(-100, -14, 100, -14), 0, 1, 1},
    {"open eyes ahead", Face(100, 50, 100, 50), 0, 1, 1},
};

using GazeState = GazeTest;

TEST_F(GazeState, EachFrameGetsItsStateAndEyeStates) {
  std::vector<pfid_fake_frame> frames;
  for (const StateCase& c : kCases) frames.push_back(c.frame);
  std::vector<Delivery> got = Run(frames);
  ASSERT_EQ(got.size(), frames.size());
  std::vector<GazewatchTestNode> nodes;
  EndState(&nodes);
  ASSERT_EQ(nodes.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(kCases[i].what);
    EXPECT_EQ(got[i].record.state, kCases[i].state);
    EXPECT_EQ(DsmEyeState(&got[i].record, 0), kCases[i].eye0);
    EXPECT_EQ(DsmEyeState(&got[i].record, 1), kCases[i].eye1);
    EXPECT_EQ(nodes[i].eye[0], kCases[i].eye0);
    EXPECT_EQ(nodes[i].eye[1], kCases[i].eye1);
  }
}

TEST_F(GazeState, PartsAndGazeFailuresStillGiveAResult) {
  pfid_fake_frame f = Face(100, 14, 100, 14);
  f.parts_rc = -5;
  f.gaze_rc = -6;
  testing::internal::CaptureStdout();
  std::vector<Delivery> got = Run({f});
  // Fetched before the first ASSERT, which could return with the capture still on.
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].record.state, 7);
  EXPECT_NE(out.find("Call: PFID_FacePartsDetection -5"), std::string::npos) << out;
  EXPECT_NE(out.find("Call: PFID_GazeDetection -6"), std::string::npos) << out;
  EXPECT_EQ(sunk_.Count(), 1u);
}

}  // namespace
}  // namespace gwt
