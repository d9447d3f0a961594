/*
 * Gives each case a small record with known values and runs the recorder pipeline on it, then
 * reads back what reached the library. Cases edit info_, then InitPipeline and StartPipeline copy
 * it to the shared record before they call the recorder. LastParam and Sequence read the calls
 * that pvxbb_test logged, while the tick callback set by Pace feeds the media clock that WaitMedia
 * polls.
 */
#include "vvr_start_fixture.h"

#include <atomic>
#include <cstring>

#include "board/board_file.h"
#include "roadrec/record_info.h"

namespace {

// Last media time a tick reported. The start value -1 keeps even WaitMedia(0) waiting until a
// first tick has come.
std::atomic<int64_t> g_mediaMs{-1};

std::string Join(const std::vector<int64_t>& v, const char* sep) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + std::to_string(v[i]);
  return s;
}

// Compares raw bytes, so padding counts too; a length of 0 gives true.
bool AllZero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

void VvrStartTest::SetUp() {
  VvrSetupTest::SetUp();
  VvrStartDoublesReset();
  for (const char* d : {"/mnt/mmc/Normal", "/mnt/mmc/Event", "/mnt/mmc/Motion", "/mnt/mmc/Camcorder", "/mnt/mmc/Ejpg",
                        "/mnt/mmc/Jpg", "/mnt/mmc/Other"})
    ASSERT_EQ(BoardMkdirs(d), 1);
  Pace(1.0);

  // No two durations are equal, so a value that lands in the wrong field of the start record shows
  // up in a comparison.
  info_.driveDuration = 60000;
  info_.eventPreDuration = 1000;
  info_.eventDuration = 2000;
  info_.parkPreDuration = 3000;
  info_.parkDuration = 4000;
  info_.userPreDuration = 5000;
  info_.userDuration = 6000;
  info_.parkEventPreDuration = 7000;
  info_.parkEventDuration = 8000;
  SD_RATIO& sd1 = info_.sdRatio[0];
  sd1.ratioDrive = 50;
  sd1.ratioEvent = 20;
  sd1.ratioPark = 20;
  sd1.ratioParkEvent = 10;
  sd1.infEnable = sd1.evtEnable = sd1.parkEnable = sd1.userEnable = 1;
  sd1.parkEvtEnable = sd1.ujpegEnable = sd1.ejpegEnable = 1;
  for (int k = 0; k < kRecordChannels; ++k) {
    // The channel number is added to each base, so channel 2 has rates 42 and 52 and counts 5 and
    // 9, and a swapped channel is noticed.
    info_.timelapse.timelapseDrivePlayFPS[k] = uint8_t(40 + k);
    info_.timelapse.timelapseParkPlayFPS[k] = uint8_t(50 + k);
    info_.timelapse.timelapseDrivePCnt[k] = uint8_t(3 + k);
    info_.timelapse.timelapseParkPCnt[k] = uint8_t(7 + k);
  }
  info_.timelapse.timelapseDriveDuration = 60;
  info_.timelapse.timelapseParkDuration = 120;
  info_.motion.frontMotionSense = 1;
  info_.memoryManage = 1;
}

void VvrStartTest::TearDown() {
  // A running recorder ends before the process does.
  PVXBB_Stop(RECORD_VVR_GetHandle(), 1);
  // Default options drop the pace and tick callback of this case, so the next user of the library
  // does not inherit them.
  pvxbb_test::SetRunOptions(pvxbb_test::RunOptions());
  VvrSetupTest::TearDown();
}

void VvrStartTest::InitPipeline() {
  RecordSetInfo(info_);
  RECORD_VVR_Init(VvrRearStatusOf(info_));
}

VvrStartParam VvrStartTest::Request() {
  VvrStartParam p;
  memset(&p, 0, sizeof p);
  p.timelapse = info_.timelapse;
  p.frontMotionSense = info_.motion.frontMotionSense;
  // Taken from the shared record, not from info_, so a change to info_ shows here only after
  // RecordSetInfo. StartPipeline therefore calls that first.
  p.rearMotionSense = GetRecordInfo()->motion.rearMotionSense;
  p.adas = info_.adas;
  p.driveBitrate = drive_;
  p.parkBitrate = park_;
  p.memoryManage = info_.memoryManage;
  p.volume = 80;
  p.mute = 0;
  return p;
}

int VvrStartTest::StartPipeline(int type) {
  RecordSetInfo(info_);
  return RECORD_VVR_Start(type, Request());
}

Recordparam VvrStartTest::LastParam() {
  auto calls = pvxbb_test::Calls("PVXBB_Start");
  return calls.empty() ? pvxbb_test::Call().As<Recordparam>() : calls.back().As<Recordparam>();
}

std::vector<std::string> VvrStartTest::Sequence() {
  std::vector<std::string> out;
  for (const pvxbb_test::Call& c : pvxbb_test::Calls()) {
    if (c.name == "PVXBB_SetSeamless" || c.name == "PVXBB_SetStatus" || c.name == "PVXBB_CaptureJpeg") {
      out.push_back(c.name + " " + Join(c.args, " "));
    } else if (c.name == "PVXBB_AdasControl") {
      VvrAdasControl a = c.As<VvrAdasControl>();
      // Tested before the motion check, because a record of zeros has enable 0 and would otherwise
      // be listed as "other".
      if (AllZero(&a, sizeof a)) {
        out.push_back(c.name + " off");
        continue;
      }
      bool motionOnly =
          AllZero(&a.lane, sizeof a.lane) && AllZero(&a.stopngo, sizeof a.stopngo) && AllZero(a.f508, sizeof a.f508);
      std::vector<int64_t> levels;
      for (const VvrMotionControl& m : a.motion) {
        // One channel with another enable or f8 value is enough to make the whole call "other";
        // levels 1, 0, 2, 3 on matching channels give "motion 1/0/2/3".
        if (m.enable != 1 || m.f8 != 10) motionOnly = false;
        levels.push_back(m.level);
      }
      out.push_back(c.name + (motionOnly ? " motion " + Join(levels, "/") : " other"));
    } else if (c.name == "PVXBB_SetISP") {
      std::string path = c.Text("path"), type = "?";
      // A path that matches none of the four tuning files leaves the type as "?".
      for (int t = 0; t < 4; ++t)
        if (path == RECORD_VVR_ISPPath(t)) type = std::to_string(t);
      out.push_back(c.name + " " + type);
    }
  }
  return out;
}

void VvrStartTest::Pace(double speed) {
  // Cleared before the new tick is installed, since a time left from an earlier run would satisfy
  // WaitMedia at once.
  g_mediaMs = -1;
  pvxbb_test::RunOptions options;
  options.speed = speed;
  options.tick = [](PVXBB_HANDLE, int64_t ms) { g_mediaMs = ms; };
  pvxbb_test::SetRunOptions(options);
}

bool VvrStartTest::WaitMedia(int64_t ms) {
  return pvxbb_test::WaitFor([ms] { return g_mediaMs.load() >= ms; }, 30000);
}
