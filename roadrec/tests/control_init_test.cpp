// The default record, RecordInit in wait mode and stand-alone, thread
// creation and the tear-down.
#include <gtest/gtest.h>

#include <cstring>

#include "common/field_text.h"
#include "control_fixture.h"
#include "roadrec/record_control.h"
#include "roadrec/record_info.h"
#include "roadrec/record_log.h"

namespace {

const PIP_RECT kFront{0, 0, 480, 320, 1, 0, 1, 0, 0};
const PIP_RECT kRear{240, 0, 240, 160, 1, 0, 2, 0, 0};

// Compares every byte, so a difference in a field that the tests do not name counts too.
bool Same(const PIP_RECT& a, const PIP_RECT& b) { return memcmp(&a, &b, sizeof a) == 0; }

// One row: the rear camera flags and factory option given to RecordBuildDefaultInfo, and the drive
// and event sizes expected from them.
struct DefaultCase {
  int rear[3];
  int factory;
  int32_t fixedDrv;
  int32_t fixedEvent;
};

TEST_F(ControlTest, DefaultRecordHoldsEveryDefault) {
  // The third rear flag decides the sizes: {1,1,0} gives the same as no camera, and setting
  // rear[2] raises both. In each row the drive size is three times the event size, for example 3 *
  // 34406400 = 103219200. The last row adds the factory option, which leaves the sizes as they are
  // and changes only the rear picture rectangles checked further down.
  const DefaultCase cases[] = {
      {{0, 0, 0}, 0, 103219200, 34406400},
      {{1, 1, 0}, 0, 103219200, 34406400},
      {{1, 1, 1}, 0, 189235200, 63078400},
      {{0, 0, 1}, 1, 189235200, 63078400},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.rear[2] * 10 + c.factory);
    ROADREC_INFO dirty;
    // Both records are filled with 0x5a bytes first, so a field that the builder forgets to write
    // shows up as a wrong value instead of passing as a leftover zero.
    memset(&dirty, 0x5a, sizeof dirty);
    RecordSetInfo(dirty);
    RecordSetPendingInfo(dirty);
    RecordBuildDefaultInfo(c.rear, c.factory);
    ROADREC_INFO pending;
    RecordCopyPendingInfo(&pending);
    ROADREC_INFO zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&pending, &zero, sizeof zero), 0) << "the pending record is zeroed";
    const ROADREC_INFO i = Info();
    EXPECT_EQ(FieldText(i.version), "0.20");
    EXPECT_EQ(i.recordMode, 0);
    EXPECT_EQ(i.realParkMode, 0);
    EXPECT_EQ(i.recordStatus, 0);
    EXPECT_EQ(i.eventStatus, 0);
    EXPECT_EQ(i.snapshotStatus, 0);
    // Stays 0 even for the rows that pass connected cameras: the builder uses the flags for the
    // sizes but does not enter the cameras in the record. That happens in a stand-alone
    // RecordInit.
    EXPECT_EQ(i.rearNum, 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(i.rearConnect[k], 0);
      EXPECT_EQ(i.rearIndex[k], 0);
      EXPECT_EQ(i.rearResolution[k], -1);
    }
    const ROADREC_TIMELAPSE& t = i.timelapse;
    EXPECT_EQ(t.timelapseDrive + t.timelapsePark + t.timelapseDriveDuration + t.timelapseParkDuration, 0);
    for (int ch = 0; ch < 4; ++ch) {
      // Channel 0 defaults to 0 for rates and encoder values, while channels 1 to 3 hold 30 and 1.
      // A stand-alone start later gives all four channels 30 and 1 for capture and encoding.
      const int fps = ch == 0 ? 0 : 30;
      const int enc = ch == 0 ? 0 : 1;
      EXPECT_EQ(t.timelapseDriveCapFPS[ch], fps) << ch;
      EXPECT_EQ(t.timelapseParkCapFPS[ch], fps) << ch;
      EXPECT_EQ(t.timelapseDrivePlayFPS[ch], fps) << ch;
      EXPECT_EQ(t.timelapseParkPlayFPS[ch], fps) << ch;
      EXPECT_EQ(t.timelapseDriveGOP[ch] + t.timelapseParkGOP[ch] + t.timelapseDrivePCnt[ch] +
                    t.timelapseParkPCnt[ch] + t.timelapseDriveEncFPS[ch] + t.timelapseParkEncFPS[ch],
                0);
      EXPECT_EQ(i.fps.driveCapFPS[ch], fps) << ch;
      EXPECT_EQ(i.fps.parkCapFPS[ch], fps) << ch;
      EXPECT_EQ(i.fps.driveEncFPS[ch], enc) << ch;
      EXPECT_EQ(i.fps.parkEncFPS[ch], enc) << ch;
      EXPECT_EQ(i.resolution.captureWidth[ch], 0);
    }
    EXPECT_EQ(i.motion.frontMotionSense, 1);
    EXPECT_EQ(i.motion.frontMotionParam[0], 6);
    EXPECT_EQ(i.motion.frontMotionParam[1], 10);
    EXPECT_EQ(i.motion.rearMotionEnable, 0);
    EXPECT_EQ(i.motion.rearMotionSense[0], 1);
    EXPECT_EQ(i.motion.rearMotionSense[1], 0);
    EXPECT_EQ(i.motion.rearMotionSense[2], 0);
    EXPECT_EQ(i.motion.rearMotionParam[0][0], 10);
    EXPECT_EQ(i.motion.rearMotionParam[0][1], 10);
    EXPECT_EQ(i.motion.rearMotionParam[1][0] + i.motion.rearMotionParam[1][1] + i.motion.rearMotionParam[2][0] +
                  i.motion.rearMotionParam[2][1],
              0);
    EXPECT_EQ(i.memoryManage, 0);
    EXPECT_EQ(i.bitrate.driveFrontBitrate, 7000000);
    EXPECT_EQ(i.bitrate.driveRearBitrate, 5000000);
    EXPECT_EQ(i.bitrate.parkFrontBitrate, 7000000);
    EXPECT_EQ(i.bitrate.parkRearBitrate, 5000000);
    const ROADREC_FIXEDSIZE& f = i.fixedSize;
    // Only index 0 of each size array is filled; the loop below expects the other three entries to
    // be 0. Event, park and user share one size, while the JPEG size is the same in every row.
    EXPECT_EQ(f.fixedDrv[0], c.fixedDrv);
    EXPECT_EQ(f.fixedEvt[0], c.fixedEvent);
    EXPECT_EQ(f.fixedPark[0], c.fixedEvent);
    EXPECT_EQ(f.fixedUser[0], c.fixedEvent);
    EXPECT_EQ(f.fixedJpeg[0], 524288);
    EXPECT_EQ(f.fixedParkEvt[0], 0);
    for (int ch = 1; ch < 4; ++ch)
      EXPECT_EQ(f.fixedDrv[ch] + f.fixedEvt[ch] + f.fixedPark[ch] + f.fixedUser[ch] + f.fixedJpeg[ch] +
                    f.fixedParkEvt[ch],
                0);
    EXPECT_EQ(i.userDataRate, 20);
    EXPECT_EQ(i.userDataEnable, 0);
    EXPECT_EQ(i.fixedEnable, 1);
    const SD_RATIO& r = i.sdRatio[0];
    // The five ratios are shares of a whole: drive 60, park 10, event 20, manual 0 and park event
    // 10 add up to 100. A change to one of them needs a matching change in another to keep that
    // total.
    EXPECT_EQ(r.ratioDrive, 60);
    EXPECT_EQ(r.ratioPark, 10);
    EXPECT_EQ(r.ratioEvent, 20);
    EXPECT_EQ(r.ratioManual, 0);
    EXPECT_EQ(r.numManual, 10);
    EXPECT_EQ(r.numEventJpeg, 0);
    EXPECT_EQ(r.numUserJpeg, 0);
    EXPECT_EQ(r.ratioParkEvent, 10);
    // The sum is 5 when each of the five switches holds 1.
    EXPECT_EQ(r.infEnable + r.evtEnable + r.parkEnable + r.userEnable + r.parkEvtEnable, 5);
    EXPECT_EQ(r.ejpegEnable + r.ujpegEnable, 0);
    SD_RATIO zeroRatio;
    memset(&zeroRatio, 0, sizeof zeroRatio);
    EXPECT_EQ(memcmp(&i.sdRatio[1], &zeroRatio, sizeof zeroRatio), 0);
    EXPECT_EQ(i.tempOn + i.adas + i.offReason + i.pip.pipType, 0);
    EXPECT_EQ(i.pip.pipPosition, 1);
    EXPECT_TRUE(Same(i.pip.front, kFront));
    for (int k = 0; k < 3; ++k) {
      PIP_RECT want = kRear;
      // With the factory option the rear pictures shrink from 240x160 to 160x100. The first moves
      // to x 160 and the other two share x 320; the remaining fields stay as in kRear, and the
      // front rectangle is the same in both cases.
      if (c.factory > 0) {
        want.startx = k == 0 ? 160 : 320;
        want.width = 160;
        want.height = 100;
      }
      EXPECT_TRUE(Same(i.pip.rear[k], want)) << k;
    }
    ROADREC_ADAS_PARAM zeroAdas;
    memset(&zeroAdas, 0, sizeof zeroAdas);
    EXPECT_EQ(memcmp(&i.adasParam, &zeroAdas, sizeof zeroAdas), 0);
    EXPECT_EQ(i.micVolume, 100);
    EXPECT_EQ(i.micMute, 0);
    EXPECT_EQ(i.returnMute, 0);
    // tm_year counts from 1900, so a value above 100 means 2001 or later. It rejects a zeroed time
    // without tying the test to a date.
    EXPECT_GT(i.rtcTm.tm_year, 100) << "the local time at start-up";
  }
}

// The first argument selects wait mode: RecordInit builds the defaults and makes both threads, but
// leaves the card and the encoder alone until a start command arrives. That is why no report
// reaches queue 1000.
TEST_F(ControlTest, WaitModeCreatesTheThreadsAndStartsOnlyTheAliveTimer) {
  const int rear[3] = {1, 0, 0};
  Capture out;
  EXPECT_EQ(RecordInit(1, 0, rear, 0, 0), 0);
  std::string log = out.Take();
  EXPECT_EQ(Only({"StartTimer"}), std::vector<std::string>{"StartTimer 1,1000"});
  EXPECT_EQ(Only({"KillTimer"}), (std::vector<std::string>{"KillTimer 0", "KillTimer 5"}));
  EXPECT_EQ(Only({"pthread_create"}), (std::vector<std::string>{"pthread_create 0", "pthread_create 0"}));
  EXPECT_LT(IndexOf("RECORD_VVR_DebugInit"), IndexOf("RecordStartOptionCheck"));
  EXPECT_LT(IndexOf("RecordStartOptionCheck"), IndexOf("KillTimer 0"));
  // The trailing space makes this a prefix search, so a card set-up with any arguments would be
  // found.
  EXPECT_EQ(IndexOf("RECORD_VVR_SDInit "), -1) << "no start in wait mode";
  EXPECT_EQ(recordThreadRun.load(), 1);
  EXPECT_TRUE(RecordIpcThreadRunning());
  EXPECT_TRUE(HasLine(log, "[RECORD] RecordInit. recordWaitMode:1,recordMode:0,timelapse:0,factory:0 sizeof:772"));
  EXPECT_TRUE(HasLine(log, "[RECORD] RecordInit. rear[1]:0"));
  EXPECT_TRUE(HasLine(log, "[RECORD] RecordInit. rear[2]:0"));
  // The thread id differs from run to run, so the line is matched only up to it.
  EXPECT_EQ(CountLines(log, "[RECORD] RecordInit - create ok : pid - 0, tid - "), 1) << log;
  EXPECT_EQ(CountLines(log, "[RECORD] IPC Record Interface - create ok : pid:0, tid:"), 1) << log;
  EXPECT_TRUE(ToController().empty());
  EXPECT_EQ(Info().rearConnect[0], 0) << "wait mode keeps the defaults";
}

// Without wait mode RecordInit fills in the cameras and channel values itself, sets up the card,
// starts recording and only then makes the threads. The checks first read the resulting record,
// then the order of calls in the journal.
TEST_F(ControlTest, StandAloneDriveStartsAndReports) {
  const int rear[3] = {1, 1, 0};
  EXPECT_EQ(RecordInit(0, 0, rear, 0, 0), 0);
  ROADREC_INFO i = Info();
  // Per-channel values of a stand-alone start, the fake's sizes: full HD on 0 and 1.
  for (int ch = 0; ch < 4; ++ch) {
    int w = ch < 2 ? 1920 : 0;
    int h = ch < 2 ? 1080 : 0;
    EXPECT_EQ(i.resolution.captureWidth[ch], w);
    EXPECT_EQ(i.resolution.captureHeight[ch], h);
    EXPECT_EQ(i.resolution.driveEncWidth[ch], w);
    EXPECT_EQ(i.resolution.driveEncHeight[ch], h);
    EXPECT_EQ(i.resolution.parkEncWidth[ch], w);
    EXPECT_EQ(i.resolution.parkEncHeight[ch], h);
    EXPECT_EQ(i.fps.driveCapFPS[ch], 30);
    EXPECT_EQ(i.fps.parkCapFPS[ch], 30);
    EXPECT_EQ(i.fps.driveEncFPS[ch], 1);
    EXPECT_EQ(i.fps.parkEncFPS[ch], 1);
    EXPECT_EQ(i.timelapse.timelapseDriveCapFPS[ch], 30);
    EXPECT_EQ(i.timelapse.timelapseParkCapFPS[ch], 30);
    // The drive play rate ends at 0, although the default record has 30 on channels 1 to 3. The
    // park play rate becomes 30 on all four channels, so the two groups are not filled alike.
    EXPECT_EQ(i.timelapse.timelapseDrivePlayFPS[ch], 0);
    EXPECT_EQ(i.timelapse.timelapseParkPlayFPS[ch], 30);
    EXPECT_EQ(i.timelapse.timelapseDriveGOP[ch] + i.timelapse.timelapseParkGOP[ch] +
                  i.timelapse.timelapseDrivePCnt[ch] + i.timelapse.timelapseParkPCnt[ch],
              0);
  }
  EXPECT_EQ(i.timelapse.timelapseParkDuration, 100);
  EXPECT_EQ(i.rearConnect[0], 1);
  EXPECT_EQ(i.rearConnect[1], 1);
  EXPECT_EQ(i.rearConnect[2], 0);
  // Counts the connected cameras: 1 + 1 + 0 = 2.
  EXPECT_EQ(i.rearNum, 2);
  // Entry k describes channel k + 1 and holds its width. With cameras 0 and 1 connected, channel 1
  // gives 1920 and channel 2 gives the fake's 0, while the third camera is not connected and keeps
  // the default -1.
  EXPECT_EQ(i.rearResolution[0], 1920) << "channel 1";
  EXPECT_EQ(i.rearResolution[1], 0) << "channel 2 has no size";
  EXPECT_EQ(i.rearResolution[2], -1);
  EXPECT_EQ(i.rearIndex[0] + i.rearIndex[1] + i.rearIndex[2], 0);
  EXPECT_EQ(i.recordStatus, 1);
  // The start: drive, timer 0 at 1000 / 20, 1112 then 1084.
  EXPECT_NE(IndexOf("RECORD_VVR_Start 1,"), -1);
  EXPECT_EQ(Only({"StartTimer"}), (std::vector<std::string>{"StartTimer 1,1000", "StartTimer 0,50"}));
  EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1084}));
  EXPECT_LT(IndexOf("send 1000,1112,4,12"), IndexOf("RECORD_VVR_Start "));
  // The search text ends in a comma, which leaves the report's first word open.
  EXPECT_LT(IndexOf("RECORD_VVR_Start "), IndexOf("send 1000,1084,772,"));
  EXPECT_LT(IndexOf("send 1000,1084,772,"), IndexOf("pthread_create 0")) << "the threads come after the start";
}

TEST_F(ControlTest, StandAloneParkTimelapseLeavesMotionDetectionAlone) {
  const int rear[3] = {0, 0, 0};
  EXPECT_EQ(RecordInit(0, 1, rear, 1, 0), 0);
  EXPECT_EQ(Info().recordMode, 1);
  // Type 4 is the park start, followed by the drive timelapse 0 and the park timelapse 1. In this
  // combination neither switching call for motion detection may appear.
  EXPECT_NE(IndexOf("RECORD_VVR_Start 4,0,1,"), -1) << testing::PrintToString(Lines());
  EXPECT_EQ(IndexOf("RECORD_VVR_MD_Start"), -1);
  EXPECT_EQ(IndexOf("RECORD_VVR_MD_Stop"), -1);
  EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1084}));
}

TEST_F(ControlTest, StandAloneWithoutUserDataRateKeepsTimerZeroOff) {
  // The action runs inside the card set-up, after the default rate of 20 was built and before the
  // start uses it. The period of timer 0 is 1000 / rate, which has no value for rate 0, so the
  // timer has to stay off.
  FakeSetAction("RECORD_VVR_SDInit", [] { RecordUserDataRateSet(0); });
  const int rear[3] = {0, 0, 0};
  EXPECT_EQ(RecordInit(0, 0, rear, 0, 0), 0);
  EXPECT_EQ(Only({"StartTimer"}), std::vector<std::string>{"StartTimer 1,1000"});
  EXPECT_EQ(Info().userDataEnable, 0);
  EXPECT_EQ(Sent(1000), (std::vector<int>{1112, 1084}));
}

TEST_F(ControlTest, StandAloneCardNeedingFormatDoesNotStart) {
  // Card result 2 ends the start with the single report 1109. RecordInit still returns 0 and makes
  // the threads, so later commands can be served.
  FakeSetValue("RECORD_VVR_SDInit", 2);
  const int rear[3] = {0, 0, 0};
  EXPECT_EQ(RecordInit(0, 0, rear, 0, 0), 0);
  EXPECT_EQ(Sent(1000), std::vector<int>{1109});
  EXPECT_EQ(IndexOf("RECORD_VVR_Start "), -1);
  EXPECT_EQ(Info().recordStatus, 0);
  EXPECT_EQ(Only({"pthread_create"}).size(), 2u) << "the threads are made all the same";
}

TEST_F(ControlTest, StandAloneRecordModeOptionAboveOneIsLiveView) {
  // One row: the card result, what RecordInit returns for it, the reports on queue 1000 and the
  // log line, null where none is checked.
  struct Case {
    int card;
    int result;
    std::vector<int> reports;
    const char* line;
  };
  // A positive card result is only logged and live view starts anyway, as with a ready card. A
  // negative one makes RecordInit return -1 before it starts the encoder or makes a thread.
  const Case cases[] = {
      {0, 0, {1093}, nullptr},
      {1, 0, {1093}, "[RECORD] Live Start Encoder Error. SD need format. ret(1)"},
      {-1, -1, {}, "[RECORD] Live Start Encoder Error. SD Error. ret(-1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    // Ends what the previous row started before the journal is cleared, so neither its threads nor
    // its tear-down calls show up in this row.
    RecordDestroy();
    FakeReset();
    FakeSetValue("RECORD_VVR_SDInit", c.card);
    const int rear[3] = {0, 0, 0};
    Capture out;
    EXPECT_EQ(RecordInit(0, 2, rear, 0, 0), c.result);
    std::string log = out.Take();
    // Option 2 picks live view but is not stored as the mode; the record keeps 0.
    EXPECT_EQ(Info().recordMode, 0);
    EXPECT_EQ(Sent(1000), c.reports);
    if (c.line) {
      EXPECT_TRUE(HasLine(log, c.line)) << log;
    }
    // Equal positions mean that the first card set-up in the journal is the one with kind 1.
    EXPECT_EQ(IndexOf("RECORD_VVR_SDInit 1,"), IndexOf("RECORD_VVR_SDInit ")) << "card kind 1";
    if (c.result < 0) {
      EXPECT_TRUE(Only({"pthread_create"}).empty()) << "no thread";
      EXPECT_EQ(IndexOf("RECORD_VVR_Start "), -1);
      EXPECT_EQ(recordThreadRun.load(), 0);
    } else {
      EXPECT_NE(IndexOf("RECORD_VVR_Start 64,"), -1);
      EXPECT_EQ(Info().recordStatus, 2);
    }
  }
}

TEST_F(ControlTest, ThreadCreationFailureIsLoggedAndInitStillSucceeds) {
  struct Case {
    int failAt;
    const char* line;
    int recordRun;
    bool ipcThread;
  };
  // The record thread is made first and the mailbox thread second, so failAt selects which one is
  // lost. pthread_create returns its error number directly, and EAGAIN is 11 on Linux.
  const Case cases[] = {
      {1, "[RECORD] RecordInit - create error:11(Resource temporarily unavailable)", 0, true},
      {2, "[RECORD] IPC Record Interface - create error:11(Resource temporarily unavailable)", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    RecordDestroy();
    FakeReset();
    FakeSetValue("pthread_create.failAt", c.failAt);
    const int rear[3] = {0, 0, 0};
    Capture out;
    EXPECT_EQ(RecordInit(1, 0, rear, 0, 0), 0);
    std::string log = out.Take();
    EXPECT_TRUE(HasLine(log, c.line)) << log;
    // The wrap journals a creation before it fails it, so the failed attempt counts as well.
    EXPECT_EQ(Only({"pthread_create"}).size(), 2u) << "the other thread is made all the same";
    EXPECT_EQ(recordThreadRun.load(), c.recordRun);
    EXPECT_EQ(RecordIpcThreadRunning(), c.ipcThread);
  }
}

TEST_F(ControlTest, DestroyEndsTheThreadsBeforeThePipeline) {
  const int rear[3] = {0, 0, 0};
  ASSERT_EQ(RecordInit(1, 0, rear, 0, 0), 0);
  ROADREC_INFO info = ControllerRecord();
  SetPending(info);
  // The start command goes through the real queue and is carried out by the running threads, not
  // on the test's thread. The test therefore has to wait for the reports before it clears the
  // journal; otherwise calls of the start could mix with those of the tear-down.
  ASSERT_GT(IPCMessageSend(MakeMessage(4000, 4001, &info, sizeof info)), 0);
  ASSERT_TRUE(WaitUntil([] { return Sent(1000).size() >= 3; })) << testing::PrintToString(Lines());
  FakeReset();
  Capture out;
  RecordDestroy();
  std::string log = out.Take();
  // Timer 0 is killed twice: once with timer 1 as the threads are ended, and once by the stop of
  // the recording, which begins with KillTimer 0 just before RECORD_VVR_Stop.
  EXPECT_EQ(Only({"KillTimer", "RECORD_VVR_Stop", "RECORD_VVR_DeInit", "RECORD_VVR_DebugDeinit"}),
            (std::vector<std::string>{"KillTimer 0", "KillTimer 1", "KillTimer 0", "RECORD_VVR_Stop",
                                      "RECORD_VVR_DeInit", "RECORD_VVR_DebugDeinit"}));
  // The streaming and mailbox threads end before the pipeline's de-init.
  EXPECT_EQ(Only({"RECORD_NET_StreamStop", "RECORD_NET_HttpStop", "RECORD_VVR_Stop"}),
            (std::vector<std::string>{"RECORD_NET_StreamStop", "RECORD_NET_HttpStop", "RECORD_VVR_Stop"}));
  EXPECT_EQ(Sent(7000), std::vector<int>{7010});
  size_t threadEnd = log.find("[RECORD] stop Record Ui Thread");
  size_t ipcEnd = log.find("[RECORD] stop IPC Record Thread");
  // The status is still 1 here, which shows that the de-init itself stops a recording that is
  // under way. Both thread ends have to be logged before this point, so that no thread uses the
  // pipeline while it is taken down.
  size_t deinit = log.find("[RECORD] DeInit Start(1).record status:1");
  ASSERT_NE(threadEnd, std::string::npos) << log;
  ASSERT_NE(ipcEnd, std::string::npos) << log;
  ASSERT_NE(deinit, std::string::npos) << log;
  EXPECT_LT(threadEnd, deinit);
  EXPECT_LT(ipcEnd, deinit);
  EXPECT_TRUE(HasLine(log, "[RECORD] RecordDestroy"));
  EXPECT_TRUE(HasLine(log, "[RECORD] IPC Record Destroy"));
  EXPECT_FALSE(RecordIpcThreadRunning());
  // A second tear-down finds nothing left.
  Capture second;
  RecordDestroy();
  EXPECT_TRUE(HasLine(second.Take(), "[RECORD] Record already de-initialized. DeInit skip."));
}

}  // namespace
