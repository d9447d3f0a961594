// Card and encoder set-up, start, stop with the settling rule, power-off
// stop, live view, display and audio, and the pipeline's callbacks.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "board/board_clock.h"
#include "control_fixture.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_log.h"

namespace {

// Reads the record at the time of the call, so an Edit has to come before it to have an effect.
VvrRearStatus Rear() { return VvrRearStatusOf(GetRecordInfo()[0]); }

TEST_F(ControlTest, EncoderInitSetsUpOnceThenReconfigures) {
  Edit([](ROADREC_INFO& i) {
    i.rearNum = 1;
    i.rearIndex[0] = 2;
    i.rearResolution[0] = 1280;
    i.tempOn = 1;
  });
  // An odd start value that can be followed: it shows up in the first card set-up as "1,-5", so
  // the caller's count is handed on untouched there.
  int count = -5;
  Capture out;
  EXPECT_EQ(RecordEncoderInit(0, Rear(), &count), 0);
  std::string log = out.Take();
  EXPECT_EQ(count, 12);
  // The ten numbers of RECORD_VVR_Init are the camera count 1, the connect flags 0,0,0, the
  // indexes 2,0,0 and the resolutions 1280,-1,-1. The log's "ch:2" is the one rear camera plus the
  // front.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"RECORD_VVR_TextOverlay_TempOn 1", "RECORD_VVR_Init 1,0,0,0,2,0,0,1280,-1,-1",
                                               "RECORD_VVR_SDInit 1,-5," + std::to_string(Info().rtcTm.tm_year)}));
  EXPECT_TRUE(HasLine(log, "[RECORD] Init Start(0). ch:2, record:0, temp:1")) << log;
  EXPECT_TRUE(HasLine(log, "[RECORD] Init Start. rearIndex[0]:2,rearResolution[0]:1280"));
  EXPECT_TRUE(HasLine(log, "[RECORD] Init Start. rearIndex[2]:0,rearResolution[2]:-1"));
  EXPECT_TRUE(HasLine(log, "[RECORD] Init End(fileCount:12)"));

  // The second time: no set-up, storage and channels again, display off, 8888.
  FakeReset();
  // Keeps the fake from putting its own count of 12 in place, so the 8888 set by the second
  // initialisation comes back to the caller.
  FakeSetValue("RECORD_VVR_SDInit.fileCount", -1);
  Edit([](ROADREC_INFO& i) { i.recordMode = 1; });
  Capture again;
  EXPECT_EQ(RecordEncoderInit(0, Rear(), &count), 0);
  log = again.Take();
  EXPECT_EQ(count, 8888);
  EXPECT_EQ(IndexOf("RECORD_VVR_Init "), -1);
  // The storage comes first, then the channels, then the display is switched off, and the card is
  // set up last. The card kind follows the record mode: 1 for drive above, 4 for park here.
  EXPECT_EQ(Only({"RECORD_VVR_StorageInit", "RECORD_VVR_ChReconfig", "RECORD_VVR_SetDisplay", "RECORD_VVR_SDInit"}),
            (std::vector<std::string>{"RECORD_VVR_StorageInit", "RECORD_VVR_ChReconfig 1,0,0,0,2,0,0,1280,-1,-1",
                                      "RECORD_VVR_SetDisplay 0",
                                      "RECORD_VVR_SDInit 4,8888," + std::to_string(Info().rtcTm.tm_year)}));
  EXPECT_TRUE(HasLine(log, "[RECORD] Init Start(1). ch:2, record:1, temp:1"));
  EXPECT_TRUE(HasLine(log, "[RECORD] Record already initialized. Init skip."));
}

TEST_F(ControlTest, EncoderInitCardResults) {
  struct Case {
    int card;
    const char* line;
    bool initialised;
  };
  // The ready card has to be the last row. It marks the encoder as set up, after which
  // RECORD_VVR_Init is skipped and the check inside the loop would fail for a row placed behind
  // it.
  const Case cases[] = {
      {1, "[RECORD] Init Error. Need Format(1)", false},
      {3, "[RECORD] Init Error. Need Format(3)", false},
      {-2, "[RECORD] Init Error. No disk(-2)", false},
      {0, "[RECORD] Init End(fileCount:12)", true},
  };
  for (const Case& c : cases) {
    FakeReset();
    FakeSetValue("RECORD_VVR_SDInit", c.card);
    int count = 0;
    Capture out;
    EXPECT_EQ(RecordEncoderInit(0, Rear(), &count), c.card);
    EXPECT_TRUE(HasLine(out.Take(), c.line)) << c.card;
    // Only a ready card marks the encoder set up: until then every call sets it up.
    EXPECT_NE(IndexOf("RECORD_VVR_Init "), -1) << c.card;
  }
  FakeReset();
  int count = 0;
  RecordEncoderInit(0, Rear(), &count);
  EXPECT_EQ(IndexOf("RECORD_VVR_Init "), -1);
  // De-initialised, the next one sets up again.
  RecordEncoderDeinit();
  FakeReset();
  RecordEncoderInit(0, Rear(), &count);
  EXPECT_NE(IndexOf("RECORD_VVR_Init "), -1);
}

TEST_F(ControlTest, BitRateTablesAreFrontThenRear) {
  // Four different values, so a swap of front with rear or drive with park shows in the result.
  // The rear rate is repeated for channels 1 to 3.
  Edit([](ROADREC_INFO& i) { i.bitrate = ROADREC_BITRATE{11, 22, 33, 44}; });
  int32_t drive[4], park[4];
  EXPECT_EQ(RecordTotalChGetBitrate(drive, park), 1);
  EXPECT_EQ(std::vector<int>(drive, drive + 4), (std::vector<int>{11, 22, 22, 22}));
  EXPECT_EQ(std::vector<int>(park, park + 4), (std::vector<int>{33, 44, 44, 44}));
  // The first argument is the channel and the second selects park, so (1, 0) is the rear drive
  // rate 22 and (0, 1) the front park rate 33.
  EXPECT_EQ(RecordGetBitrate(0, 0), 11);
  EXPECT_EQ(RecordGetBitrate(1, 0), 22);
  EXPECT_EQ(RecordGetBitrate(0, 1), 33);
  EXPECT_EQ(RecordGetBitrate(1, 1), 44);
}

TEST_F(ControlTest, StartHandsTheGroupsToThePipelineInOrder) {
  ROADREC_INFO info = ControllerRecord();
  info.motion.rearMotionSense[1] = 1;
  info.motion.rearMotionSense[2] = 2;
  info.timelapse.timelapseDrive = 1;
  // The duration is not among the journaled numbers; it is checked through the raw bytes of the
  // timelapse group.
  info.timelapse.timelapseDriveDuration = 77;
  SetInfoNow(info);
  Capture out;
  EXPECT_EQ(RecordStart(0, info.timelapse, RecordMicWord(info)), 1);
  std::string log = out.Take();
  auto start = FakeCallsNamed("RECORD_VVR_Start");
  // Guards the start[0] accesses below, which would read past the end of an empty list.
  ASSERT_EQ(start.size(), 1u);
  // In order: type 1, timelapse drive 1 and park 0, front motion 1, rear motion 1,1,2 and adas 1.
  // Then come four drive rates and four park rates, each front first with the rear rate three
  // times. The last two numbers are the volume 80 and the mute flag 1.
  EXPECT_EQ(start[0].ints, (std::vector<int>{1, 1, 0, 1, 1, 1, 2, 1, 8000000, 4000000, 4000000, 4000000, 6000000,
                                             3000000, 3000000, 3000000, 1, 80, 1}));
  EXPECT_EQ(start[0].bytes, std::string(reinterpret_cast<const char*>(&info.timelapse), sizeof info.timelapse));
  EXPECT_EQ(Sent(7000), std::vector<int>{7009});
  EXPECT_LT(IndexOf("RECORD_VVR_Start "), IndexOf("send 7000,7009,772,0"));
  ROADREC_INFO after = Info();
  EXPECT_EQ(after.recordStatus, 1);
  EXPECT_EQ(after.userDataEnable, 1);
  EXPECT_TRUE(HasLine(log, "[RECORD] Start - Drive")) << log;
  EXPECT_EQ(CountLines(log, "[RECORD] Start End("), 1);
}

TEST_F(ControlTest, StartSwitchesMotionDetectionByMode) {
  // One row: the mode, the park timelapse and whether motion is configured, then the expected
  // pipeline type, the motion calls and the log line.
  struct Case {
    int mode;
    int timelapsePark;
    bool motion;
    int type;
    std::vector<std::string> after;  // motion calls after the start
    const char* line;
  };
  // Front sense 1 with its thresholds 6 and 10, the rear enable 0, the rear senses 1,0,0 and then
  // three pairs of rear thresholds, of which only the first is set.
  const std::string md = "RECORD_VVR_Set_MD_Param 1,6,10,0,1,0,0,10,10,0,0,0,0";
  // Drive ends with motion detection stopped, whatever the timelapse setting. Park timelapse
  // neither starts nor stops it, and park without timelapse starts it if motion is configured and
  // stops it if not. The thresholds are sent just for the rows with motion configured.
  const Case cases[] = {
      {0, 0, true, 1, {md, "RECORD_VVR_MD_Stop"},
       "[RECORD] Start - Drive. Motion Thresold Ch0:6/10, Ch1:10/10, Ch2:0/0"},
      {0, 1, false, 1, {"RECORD_VVR_MD_Stop"}, "[RECORD] Start - Drive. Motion start skip. Motion is disable."},
      {1, 1, true, 4, {md}, "[RECORD] Start - Park. Motion Thresold Ch0:6/10, Ch1:10/10, Ch2:0/0"},
      {1, 1, false, 4, {}, "[RECORD] Start - Park. Motion start skip. Motion is disable."},
      {1, 0, true, 4, {md, "RECORD_VVR_MD_Start"}, "[RECORD] Start - Park(MOTION)"},
      {1, 0, false, 4, {"RECORD_VVR_MD_Stop"}, "[RECORD] Start - Park. Motion start skip. Motion is disable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.timelapsePark * 10 + c.motion);
    FakeReset();
    Edit([&](ROADREC_INFO& i) {
      i.timelapse.timelapsePark = static_cast<uint8_t>(c.timelapsePark);
      i.motion.frontMotionSense = c.motion ? 1 : 0;
      i.motion.rearMotionEnable = 0;
      // Cleared for each row, so the status 1 expected at the end comes from this row's start and
      // not from the one before.
      i.recordStatus = 0;
    });
    ROADREC_INFO info = Info();
    Capture out;
    EXPECT_EQ(RecordStart(c.mode, info.timelapse, RecordMicWord(info)), 1);
    std::string log = out.Take();
    EXPECT_TRUE(HasLine(log, c.line)) << log;
    if (c.mode == 1) {
      EXPECT_TRUE(HasLine(log, c.timelapsePark ? "[RECORD] Start - Park(TIMELAPSE)" : "[RECORD] Start - Park(MOTION)"));
    }
    // Position 0 means that the pipeline start is the first call, ahead of the motion calls.
    EXPECT_EQ(IndexOf("RECORD_VVR_Start " + std::to_string(c.type) + ","), 0) << testing::PrintToString(Lines());
    EXPECT_EQ(Only({"RECORD_VVR_Set_MD_Param", "RECORD_VVR_MD_Start", "RECORD_VVR_MD_Stop"}), c.after);
    EXPECT_EQ(Info().recordStatus, 1);
  }
}

TEST_F(ControlTest, RearMotionAloneCountsAsConfigured) {
  // Either the front sense or the rear enable is enough. With the front switched off, the rear
  // flag alone still has to lead to RECORD_VVR_MD_Start.
  Edit([](ROADREC_INFO& i) {
    i.motion.frontMotionSense = 0;
    i.motion.rearMotionEnable = 1;
  });
  ROADREC_INFO info = Info();
  RecordStart(1, info.timelapse, 0);
  EXPECT_EQ(Only({"RECORD_VVR_MD_Start", "RECORD_VVR_MD_Stop"}), std::vector<std::string>{"RECORD_VVR_MD_Start"});
}

TEST_F(ControlTest, UnknownRecordModeStartsNothing) {
  ROADREC_INFO info = Info();
  Capture out;
  // RecordStart knows modes 0 and 1 only; live view, which RecordInit selects with option 2, goes
  // through RecordLiveOn instead.
  EXPECT_EQ(RecordStart(2, info.timelapse, 0), 0);
  EXPECT_TRUE(HasLine(out.Take(),
                      "[RECORD] Start Error(Record Type Error). Type:2, timelapseDrive:0, timelapsePark:0"));
  EXPECT_EQ(IndexOf("RECORD_VVR_Start "), -1);
  EXPECT_TRUE(Sent(7000).empty()) << "no started notice";
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(Info().userDataEnable, 0);
}

TEST_F(ControlTest, FailedPipelineStartIsNotAStart) {
  AdvanceFakeClockMs(10000);  // any earlier start is old
  FakeSetValue("RECORD_VVR_Start", -3);
  ROADREC_INFO info = Info();
  EXPECT_EQ(RecordStart(1, info.timelapse, 0), 0);
  EXPECT_EQ(Only({"RECORD_VVR_Start", "RECORD_VVR_MD_Start", "RECORD_VVR_MD_Stop", "RECORD_VVR_Set_MD_Param"}).size(),
            1u) << "nothing follows the failed start";
  EXPECT_TRUE(Sent(7000).empty());
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(Info().userDataEnable, 0);
  // A restart right after waits for nothing: no start was made.
  FakeReset();
  // First argument 0 asks for the settling wait. Had the failed start left a start time, its age
  // would be 0 and a sleep of 5000 would be journaled here.
  RecordStop(0, 1, info.timelapse);
  EXPECT_EQ(IndexOf("sleep "), -1);
}

TEST_F(ControlTest, StopEndsRecordingAndKeepsTheSnapshot) {
  Recording();
  Edit([](ROADREC_INFO& i) {
    i.eventStatus = 2;
    i.snapshotStatus = 4;
  });
  ROADREC_INFO info = Info();
  Capture out;
  EXPECT_EQ(RecordStop(1, info.recordMode, info.timelapse), 1);
  std::string log = out.Take();
  // The order matters: the user data timer ends before the pipeline, and the flush follows the
  // stop so that it covers what the stop wrote. Queue 7000 gets its notice last, when the
  // recording is closed and flushed.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"KillTimer 0", "RECORD_VVR_Stop", "sync", "send 7000,7010,772,0"}));
  ROADREC_INFO after = Info();
  EXPECT_EQ(after.recordStatus, 0);
  EXPECT_EQ(after.eventStatus, 0);
  // The stop clears the recording and event states but leaves a snapshot state as it was.
  EXPECT_EQ(after.snapshotStatus, 4);
  EXPECT_EQ(after.userDataEnable, 0);
  EXPECT_TRUE(HasLine(log, "[RECORD] Stop Start. Type:0, Timelapse:0,0")) << log;
  EXPECT_TRUE(HasLine(log, "[RECORD] Stop End"));
  EXPECT_EQ(CountLines(log, "RecordStop time:"), 1) << "the timing line at level 4";
  SetRecordLevel(2);
  Capture quiet;
  RecordStop(1, 0, info.timelapse);
  EXPECT_EQ(CountLines(quiet.Take(), "RecordStop time:"), 0);
}

TEST_F(ControlTest, PowerOffStopIsFastAndTellsNoMailbox) {
  Recording(1, 1);
  Edit([](ROADREC_INFO& i) {
    i.eventStatus = 1;
    i.snapshotStatus = 4;
  });
  ROADREC_INFO info = Info();
  int32_t word;
  memcpy(&word, &info.timelapse, 4);
  Capture out;
  EXPECT_EQ(RecordPowerOffStop(info.recordMode, info.timelapse), 1);
  std::string log = out.Take();
  // Compared with RecordStop, the fast stop takes the place of the normal one and the 7010 notice
  // is left out, while the flush is kept.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"KillTimer 0", "RECORD_VVR_FastStop", "sync"}));
  EXPECT_TRUE(HasLine(log, "[RECORD] RecordPowerOffStop Start(1, " + std::to_string(word) + ")")) << log;
  EXPECT_TRUE(HasLine(log, "[RECORD] RecordPowerOffStop End"));
  EXPECT_EQ(CountLines(log, "RecordPowerOffStop time:"), 1);
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(Info().eventStatus, 0);
  EXPECT_EQ(Info().snapshotStatus, 4);
}

// The settling wait of a restart: 5 - whole seconds of the recording's age on
// the monotonic clock, only for immediate 0.
TEST_F(ControlTest, SettlingWaitFollowsTheRecordingsAge) {
  struct Case {
    int ageMs;
    int immediate;
    int waitMs;  // 0: none
  };
  // 1200 ms is one whole second, so the wait is 5 - 1 = 4 seconds. 4999 ms still counts as 4 and
  // waits 1 second, and 5000 ms is the first age without a wait. The last two rows show that an
  // immediate stop skips the wait even for a young recording.
  const Case cases[] = {{0, 0, 5000},    {300, 0, 5000}, {1200, 0, 4000}, {4999, 0, 1000},
                        {5000, 0, 0},    {60000, 0, 0},  {0, 1, 0},       {1200, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ageMs * 10 + c.immediate);
    // Starts a new recording at the current fake time, so the age is exactly what is added next.
    // It also clears the journal, which leaves just this row's sleep.
    Recording();
    AdvanceFakeClockMs(c.ageMs);
    Capture out;
    RecordStop(c.immediate, 0, Info().timelapse);
    std::string log = out.Take();
    std::vector<std::string> waits = Only({"sleep"});
    if (c.waitMs) {
      EXPECT_EQ(waits, std::vector<std::string>{"sleep " + std::to_string(c.waitMs)});
      EXPECT_TRUE(HasLine(log, "[RECORD] Recording is not stable yet. Need more time. wait " +
                                   std::to_string(c.waitMs / 1000) + " secs..."))
          << log;
      EXPECT_LT(IndexOf("sleep "), IndexOf("RECORD_VVR_Stop")) << "the wait comes before the stop";
    } else {
      EXPECT_TRUE(waits.empty());
    }
    if (!c.immediate) {
      char age[32];
      // For 1200 ms this is "Rec Time:1.200sec)", with the milliseconds padded to three digits.
      snprintf(age, sizeof age, "Rec Time:%d.%03dsec)", c.ageMs / 1000, c.ageMs % 1000);
      EXPECT_EQ(CountLines(log, age), 1) << log;
    }
  }
}

// The host's monotonic clock with a recording wait: a board clock set back
// an hour after the start leaves the wait at what the recording's age asks.
std::vector<int> g_waits;

int64_t HostMonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

TEST_F(ControlTest, SettlingWaitIgnoresTheBoardClock) {
  // The hooks are plain function pointers, so the lambdas cannot capture anything and the waits
  // are collected in the global g_waits. The wait hook returns at once and keeps the test short.
  const RECORD_CONTROL_HOOKS hooks = {HostMonotonicUs, [](int ms) { g_waits.push_back(ms); }, [] {}};
  RecordSetControlHooks(&hooks);
  ROADREC_INFO info = Info();
  ASSERT_EQ(RecordStart(0, info.timelapse, 0), 1);
  struct timespec board;
  ASSERT_EQ(BoardClockNow(&board), 1);
  // One hour back. A wait reckoned from this clock would see an age of about -3600 seconds and ask
  // for some 3605 seconds instead of at most 5.
  struct timeval back = {board.tv_sec - 3600, 0};
  ASSERT_EQ(BoardSetClock("test", &back), 1);
  Capture out;
  RecordStop(0, 0, info.timelapse);
  std::string log = out.Take();
  ASSERT_EQ(g_waits.size(), 1u) << log;
  // The host clock really runs here, so the age may pass a whole second between start and stop;
  // 4000 is allowed as well as 5000.
  EXPECT_GE(g_waits[0], 4000);
  EXPECT_LE(g_waits[0], 5000);
  EXPECT_EQ(CountLines(log, "Rec Time:0."), 1) << log;
}

TEST_F(ControlTest, ProductionWaitLastsThroughSignals) {
  RecordSetControlHooks(nullptr);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART: a sleep would be cut
  // Taken on the test's own thread, so the signals hit the thread that sleeps and not the one that
  // sends them.
  pthread_t self = pthread_self();
  std::atomic<bool> done{false};
  std::thread poke([&] {
    // A signal about every 20 ms interrupts the 300 ms wait several times. A wait that returned at
    // the first signal would fall far short of 300.
    while (!done.load()) {
      pthread_kill(self, SIGUSR1);
      usleep(20 * 1000);
    }
  });
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  RecordControlSleepMs(300);
  clock_gettime(CLOCK_MONOTONIC, &b);
  // Has to come before the join, as the sending loop ends only on this flag.
  done.store(true);
  poke.join();
  // The nanosecond part may be negative and still adds up: 1 second and -700000000 ns give 1000 -
  // 700 = 300 ms.
  int64_t ms = (b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000;
  EXPECT_GE(ms, 300);
  EXPECT_LT(ms, 3000);
}

TEST_F(ControlTest, LiveViewStartsTypeSixtyFourAtFullVolume) {
  // Values that live view must not pass on: the pipeline is to get volume 100, no mute and no adas
  // whatever the record says.
  Edit([](ROADREC_INFO& i) {
    i.micVolume = 20;
    i.micMute = 1;
    i.adas = 1;
  });
  Capture out;
  EXPECT_EQ(RecordLiveOn(), 1);
  std::string log = out.Take();
  auto start = FakeCallsNamed("RECORD_VVR_Start");
  ASSERT_EQ(start.size(), 1u);
  std::vector<int> ints = start[0].ints;
  EXPECT_EQ(ints[0], 64);
  EXPECT_EQ(ints[7], 0) << "adas";
  EXPECT_EQ(ints[17], 100) << "volume";
  EXPECT_EQ(ints[18], 0) << "mute";
  // The pipeline gets an all-zero timelapse group, not the one in the record.
  EXPECT_EQ(start[0].bytes, std::string(sizeof(ROADREC_TIMELAPSE), '\0'));
  EXPECT_EQ(Only({"RECORD_VVR_Set_MD_Param", "RECORD_VVR_MD_Start", "RECORD_VVR_MD_Stop"}).size(), 1u);
  EXPECT_TRUE(HasLine(log, "[RECORD] LiveOn"));
  EXPECT_TRUE(HasLine(log, "[RECORD] Start - Park. Motion Thresold Ch0:6/10, Ch1:10/10, Ch2:0/0"));
  EXPECT_TRUE(Sent(7000).empty());
  EXPECT_EQ(Info().recordStatus, 2);
  EXPECT_EQ(Info().userDataEnable, 1);
  FakeReset();
  EXPECT_EQ(RecordLiveOff(), 1);
  // Unlike RecordStop, switching live view off neither flushes the disk nor sends a notice to
  // queue 7000.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"KillTimer 0", "RECORD_VVR_Stop"}));
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(Info().userDataEnable, 0);
}

TEST_F(ControlTest, FailedLiveStartIsNotLiveView) {
  FakeSetValue("RECORD_VVR_Start", -1);
  EXPECT_EQ(RecordLiveOn(), 0);
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(Info().userDataEnable, 0);
  EXPECT_EQ(IndexOf("RECORD_VVR_Set_MD_Param "), -1);
}

TEST_F(ControlTest, DisplayAndAudioSettings) {
  Capture out;
  EXPECT_EQ(RecordLiveDisplayStop(1), 0);
  EXPECT_EQ(RecordSetDisplay(), 0);
  std::string log = out.Take();
  EXPECT_TRUE(HasLine(log, "[RECORD] LiveDisplayStop Error. Recording status is not record.(status:0)"));
  EXPECT_TRUE(HasLine(log, "[RECORD] SetDisplay Error. Recording status is not record.(status:0)"));
  EXPECT_TRUE(Lines().empty());
  // Recording (1) and live view (2) both count as running; with status 0 the two calls above are
  // refused before they reach the pipeline.
  for (int status : {1, 2}) {
    FakeReset();
    Edit([status](ROADREC_INFO& i) { i.recordStatus = status; });
    EXPECT_EQ(RecordLiveDisplayStop(1), 1);
    EXPECT_EQ(RecordLiveDisplayStop(0), 1);
    EXPECT_EQ(RecordSetDisplay(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"RECORD_VVR_Live_Display_Stop 1", "RECORD_VVR_Live_Display_Stop 0",
                                                 "RECORD_VVR_SetDisplay 1"}));
  }
  FakeReset();
  Capture audio;
  // The low byte 0x50 is the volume 80 and the next byte 0x01 the mute flag. The upper half 0x7f0a
  // is dropped, so the pipeline gets 0x0150, which is 336.
  EXPECT_EQ(RecordSetAudioEncoder(0x7f0a0150), 1);
  EXPECT_TRUE(HasLine(audio.Take(), "[RECORD] SetAudioEncoder. volume:80, mute:1"));
  EXPECT_EQ(Lines(), std::vector<std::string>{"RECORD_VVR_SetAudioEncoder 336"});
}

TEST_F(ControlTest, StopCallbackSetsTheOffReasonAndReports) {
  struct Case {
    int error;
    int offReason;
    int reported;
  };
  // Only the low byte of the error counts: 0x1269 and 0x169 both end in 0x69, which is 105, and -1
  // ends in 0xff, which is 255. A low byte of 105 gives off reason 0, the other values here give
  // 11.
  const Case cases[] = {{105, 0, 105}, {0x1269, 0, 105}, {0x2a, 11, 42}, {0x169, 0, 105}, {-1, 11, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FakeReset();
    // 7 is neither of the expected reasons, so the check fails if the callback does not write the
    // field.
    Edit([](ROADREC_INFO& i) { i.offReason = 7; });
    Capture out;
    EXPECT_EQ(RecordStopCallBack(c.error, "disk"), 1);
    std::string log = out.Take();
    char line[64];
    snprintf(line, sizeof line, "[RECORD] StopCallBack errno(%x) str(disk)", static_cast<unsigned>(c.error));
    EXPECT_TRUE(HasLine(log, line)) << log;
    EXPECT_EQ(CountLines(log, "======================================="), 2);
    EXPECT_EQ(Info().offReason, c.offReason);
    EXPECT_EQ(Lines(), std::vector<std::string>{"send 1000,1106,4," + std::to_string(c.reported)});
  }
  // The text may be null; the call just has to return.
  RecordStopCallBack(1, nullptr);  // no text
}

TEST_F(ControlTest, ErrorReportEndsTheRecordThread) {
  // Set by hand, as no record thread runs in this test, so that the change to 0 can be seen.
  recordThreadRun.store(1);
  Capture out;
  EXPECT_EQ(RecordErrorReport(-1), 0);
  EXPECT_TRUE(HasLine(out.Take(), "[RECORD] ErrorReport. type:-1"));
  // The controller is told first, then the private post 101 with 1085 follows on type 100.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"send 1000,1116,4,-1", "post 100,101,1085,0"}));
  EXPECT_EQ(recordThreadRun.load(), 0);
  auto posts = DrainPosts(100);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].id, 101);
  EXPECT_EQ(posts[0].param1, 1085);
}

TEST_F(ControlTest, DiskManagerNetworkAndSmallCallbacks) {
  Capture out;
  RecordStartDiskManager();
  RecordStopDiskManager();
  RecordSendRecordUpdateMsg();
  RecordNetPost(3);
  RecordStopOverwrite();
  EXPECT_EQ(RecordUserDataRateSet(25), 25);
  std::string log = out.Take();
  // The whole journal is compared, so RecordStopOverwrite and RecordUserDataRateSet are also shown
  // to make no journaled call. The update report carries the full record, the network status just
  // four bytes.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"StartTimer 5,10000", "KillTimer 5", Report(1117),
                                               "send 7000,7007,4,3"}));
  EXPECT_EQ(Info().userDataRate, 25);
  for (const char* l : {"[RECORD] Start VPM.", "[RECORD] Stop VPM.", "[RECORD] Record run. it's not dead",
                        "[RECORD] NET ready status (3)", "[RECORD] RecordStopOverwrite"})
    EXPECT_TRUE(HasLine(log, l)) << l << "\n" << log;
  // The wrap forwards to the real queue, so the message can be read back and its content checked
  // apart from the journal line.
  auto http = DrainQueue(7000);
  ASSERT_EQ(http.size(), 1u);
  EXPECT_EQ(http[0].size, 4);
  EXPECT_EQ(IntAt(http[0], 0), 3);
}

}  // namespace
