/*
 * Builds the surroundings for a case of the set-up layer and wraps its calls. SetUp makes a board
 * root, resets the journal and the doubles and publishes a small record; a case may then change
 * info_, which Init and Start publish again before they call the layer. Results are read back from
 * the library's journal.
 */
#include "vvr_setup_fixture.h"

#include <cstring>

#include "board/board.h"
#include "roadrec/record_info.h"
#include "sim/layout.h"

void VvrSetupTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  // The root must be laid out before it becomes the board root. A failed ASSERT returns from
  // SetUp, so the steps after it are skipped.
  ASSERT_EQ(sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
  BoardSetRootForTest(root_.path());
  pvxbb_test::Clear();
  VvrDoublesReset();
  info_ = SmallInfo();
  RecordSetInfo(info_);
  RECORD_VVR_DebugInit();
}

void VvrSetupTest::TearDown() {
  RECORD_VVR_DebugDeinit();
  BoardSetRootForTest("");
}

ROADREC_INFO VvrSetupTest::SmallInfo() {
  ROADREC_INFO i;
  memset(&i, 0, sizeof i);
  i.rearNum = 1;
  i.rearConnect[0] = 1;
  i.rearResolution[0] = 1920;
  ROADREC_RESOLUTION& r = i.resolution;
  for (int k = 0; k < kRecordChannels; ++k) {
    // Each index its own size, so a test sees which one a channel took.
    r.captureWidth[k] = k == 0 ? 320 : 144 + 16 * k;
    // Index 1 gives 160x112 and index 2 gives 176x128; parking encodes at half of that, so 80x56
    // for index 1.
    r.captureHeight[k] = k == 0 ? 240 : 96 + 16 * k;
    r.driveEncWidth[k] = r.captureWidth[k];
    r.driveEncHeight[k] = r.captureHeight[k];
    r.parkEncWidth[k] = r.captureWidth[k] / 2;
    r.parkEncHeight[k] = r.captureHeight[k] / 2;
    i.fps.driveCapFPS[k] = uint8_t(30 - k);
    i.fps.parkCapFPS[k] = uint8_t(15 - k);
    i.fps.driveEncFPS[k] = uint8_t(30 - k);
    i.fps.parkEncFPS[k] = uint8_t(15 - k);
    // The time-lapse rates climb with the index while the normal ones fall: index 1 has 6, 3, 11
    // and 21 here against 29 and 14 above, which shows a mix-up of modes.
    i.timelapse.timelapseDriveCapFPS[k] = uint8_t(5 + k);
    i.timelapse.timelapseParkCapFPS[k] = uint8_t(2 + k);
    i.timelapse.timelapseDriveEncFPS[k] = uint8_t(10 + k);
    i.timelapse.timelapseParkEncFPS[k] = uint8_t(20 + k);
  }
  i.bitrate = ROADREC_BITRATE{4000000, 2000000, 3000000, 1000000};
  i.pip.front = PIP_RECT{0, 0, 480, 320, 1, 0, 1, 0, 0};
  for (int k = 0; k < kRearSlots; ++k) i.pip.rear[k] = PIP_RECT{240, 0, 240, 160, 1, 0, 2, 0, 0};
  i.adasParam = ROADREC_ADAS_PARAM{-30, 30, 12, 40, 50, 1, {}, 360, 400, 1, {}};
  i.frontWDR = 1;
  i.tempOn = 1;
  i.offReason = 5;
  i.micVolume = 80;
  return i;
}

void VvrSetupTest::Init() {
  RecordSetInfo(info_);
  RECORD_VVR_Init(VvrRearStatusOf(info_));
}

// Does not make the handle: a case calls Init first, or gets PVXBB_ERR_INVALID back.
int VvrSetupTest::Start(int type) {
  RecordSetInfo(info_);
  VvrStartParam p;
  memset(&p, 0, sizeof p);
  p.timelapse = info_.timelapse;
  p.frontMotionSense = 1;
  p.rearMotionSense = info_.motion.rearMotionSense;
  p.driveBitrate = drive_;
  p.parkBitrate = park_;
  p.volume = 80;
  p.mute = 1;
  RECORD_VVR_MediaReconfig(drive_, park_);
  return RECORD_VVR_MediaInit(type, p);
}

pvxbb_test::Call VvrSetupTest::MediaCall() const {
  auto calls = pvxbb_test::Calls("PVXBB_SetMedia");
  return calls.empty() ? pvxbb_test::Call() : calls.back();
}

VvrMediaConfig VvrSetupTest::Media() const { return MediaCall().As<VvrMediaConfig>(); }

// GoogleTest allows one stdout capture at a time, so fn must not call Output itself.
std::string VvrSetupTest::Output(const std::function<void()>& fn) {
  ::testing::internal::CaptureStdout();
  fn();
  return ::testing::internal::GetCapturedStdout();
}
