// The play request: answers, bounds, the zoomed view's layout, refusals and
// failures.
#include <cstring>

#include "libcomponent/libcomponent.h"
#include "player_fixture.h"
#include "roadplay/player_vp.h"

namespace {

using PlayTest = PlayerTest;

// The request carries a foreign version and a non-zero reserved byte to show that the answer is
// not a plain echo: the version is the player's own, and the byte and the paths come back empty.
TEST_F(PlayTest, AnswersCarryTheVersionNoPathsAndAClearedByte) {
  ScriptMedia(1, 60000);
  // ScriptMedia describes file 0 only, so the second file needs its own entry. One track from each
  // file gives the chNum of 2 below.
  pvxfake::SetMediaInfo(1, pvxfake::MakeInfo(1, 60000, {{640, 360}}, {}));
  ROADPLAY_INFO r = Request({MakeFile("a.avi"), MakeFile("b.avi")});
  strcpy(r.version, "9.99");
  r.reserved336 = 0x5a;
  SendPlay(r);
  std::vector<Answer> a = Answers();
  ASSERT_EQ(a.size(), 2u);  // the normal speed's 2096, then 2087
  EXPECT_EQ(a[0].id, 2096);
  const Answer& start = a[1];
  EXPECT_EQ(start.id, 2087);
  EXPECT_EQ(start.size, 380);
  EXPECT_STREQ(start.info.version, "0.20");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(start.info.filePath[i][0], '\0') << i;
  EXPECT_EQ(start.info.reserved336, 0);
  EXPECT_EQ(start.info.chNum, 2);
  EXPECT_EQ(start.info.width[1], 640);
  EXPECT_EQ(start.info.height[0], 360);
  EXPECT_EQ(start.info.totalTime, 60000);
  // The pipeline got the process's own copies.
  std::vector<pvxfake::Call> media = pvxfake::CallsNamed("PVXPLAYER_SetMedia");
  ASSERT_EQ(media.size(), 1u);
  PVXPLAYER_MEDIA m = pvxfake::As<PVXPLAYER_MEDIA>(media[0]);
  EXPECT_STREQ(m.path[0], "/mnt/mmc/Normal/a.avi");
  EXPECT_STREQ(m.path[1], "/mnt/mmc/Normal/b.avi");
  EXPECT_EQ(m.count, 2);
}

// A value outside its range does not fail the play but is replaced: speed 7 by 1, zoom step 3 by
// 0, position 9 by 1 and layout 20 by 2. The answer shows the replaced values.
TEST_F(PlayTest, OutOfBoundsValuesPlayWithTheirDefaults) {
  ScriptMedia(1, 60000);
  ROADPLAY_INFO r = Request({MakeFile("a.avi")});
  r.playSpeed = 7;
  r.zoom.step = 3;
  r.pipPos = 9;
  r.pipType = 20;
  SendPlay(r);
  Answer a = Answers().back();
  EXPECT_EQ(a.id, 2087);
  EXPECT_EQ(a.info.playSpeed, 1);
  EXPECT_EQ(a.info.zoom.step, 0);
  EXPECT_EQ(a.info.pipPos, 1);
  EXPECT_EQ(a.info.pipType, 2);
  // With the step back at 0 there is no zoom to apply.
  EXPECT_EQ(CallCount("PVXPLAYER_Zoom"), 0u);
}

// The zoomed view's layout needs enough tracks and otherwise falls back to 2. Layouts 1 and 3 give
// 3 from two tracks, 5 and 8 give 3 from three, 6 and 7 give 7 from three, and 10 stays 10 with
// four; the other layouts give 2 even with four tracks.
TEST_F(PlayTest, ZoomedViewLayoutFollowsLayoutAndTracks) {
  struct Case {
    int layout, tracks, pip;
  };
  const Case cases[] = {
      {1, 2, 3}, {3, 2, 3}, {1, 1, 2}, {3, 1, 2}, {5, 3, 3}, {8, 3, 3},  {5, 2, 2},  {8, 2, 2}, {6, 3, 7},
      {7, 3, 7}, {6, 2, 2}, {7, 2, 2}, {10, 4, 10}, {10, 3, 2}, {0, 4, 2}, {2, 4, 2}, {4, 4, 2}, {9, 4, 2},
      {12, 4, 2}, {11, 4, 2}, {13, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", tracks " << c.tracks);
    ScriptMedia(c.tracks, 60000);
    ROADPLAY_INFO r = Request({MakeFile("a.avi")});
    r.pipType = c.layout;
    SendPlay(r);
    Answer a = Answers().back();
    EXPECT_EQ(a.id, 2087);
    EXPECT_EQ(a.info.zoom.pip, c.pip);
    // Without the stop, the next request would be refused as already playing and would answer with
    // this case's values.
    Send(3008);
    Answers();
  }
}

// Both requests get 2087, but only the still image takes effect. The refused video's answer holds
// the old record.
TEST_F(PlayTest, VideoWhilePlayingIsRefusedButAcceptedAndAStillImageIsCarriedOut) {
  StartVideo(2, 60000, 10000);
  ROADPLAY_INFO before = GetPlayerInfo();
  ROADPLAY_INFO other = Request({MakeFile("other.avi")});
  other.playSpeed = 3;
  other.pipType = 7;
  SendPlay(other);
  Answer a = Only();
  EXPECT_EQ(a.id, 2087);
  // Compares every byte, so neither speed 3 nor layout 7 of the refused request may have been
  // taken over.
  EXPECT_EQ(memcmp(&a.info, &before, sizeof before), 0);
  EXPECT_EQ(Count(Take(), "[ERROR] already playing status (type:0, stat:1). Stop first!\n"), 1);
  EXPECT_EQ(CallCount("PVXPLAYER_SetMedia"), 0u);

  SendPlay(Request({MakeFile("still.JPG")}, 1));
  a = Only();
  EXPECT_EQ(a.id, 2087);
  EXPECT_EQ(a.info.playFileType, 1);
  EXPECT_EQ(a.info.playStatus, 1);
  // The running video had two tracks and 60000 ms; the image must not inherit either value.
  EXPECT_EQ(a.info.chNum, 1);
  EXPECT_EQ(a.info.totalTime, 0);
  PVXPLAYER_MEDIA m = pvxfake::As<PVXPLAYER_MEDIA>(pvxfake::CallsNamed("PVXPLAYER_SetMedia").at(0));
  EXPECT_STREQ(m.path[0], "/mnt/mmc/Normal/still.JPG");
  EXPECT_EQ(m.still, 1);
  // No tick for a still image.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(IsTimerStart(t), 0) << t;
}

// errorStatus 1 means that the files were found wanting before the pipeline was touched, 2 that
// the pipeline failed or reported no track. Either way there is a single 2093, playStatus is 0 and
// no timer runs.
TEST_F(PlayTest, FailuresAnswerPlayErrorWithTheirStatus) {
  struct Case {
    const char* what;
    int errorStatus;
  };
  const Case cases[] = {
      {"missing first of two", 1}, {"missing second", 1}, {"empty first slot", 1}, {"no file", 1},
      {"first slot without end", 1}, {"GetInfo fails", 2}, {"no track", 2}, {"Play fails", 2},
      {"still image fails", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptMedia(2, 60000);
    // Calls of the case before would break the check that an errorStatus of 1 never reached
    // SetMedia.
    pvxfake::ClearCalls();
    std::string what = c.what;
    ROADPLAY_INFO r = Request({MakeFile("a.avi")});
    if (what == "missing first of two") r = Request({"/mnt/mmc/Normal/gone.avi", MakeFile("b.avi")});
    if (what == "missing second") r = Request({MakeFile("a.avi"), "/mnt/mmc/Normal/gone.avi"});
    // A usable second file does not make up for an empty first slot.
    if (what == "empty first slot") r = Request({"", MakeFile("b.avi")});
    if (what == "no file") r = Request({});
    // Fills the whole slot so that no terminating zero is left in it.
    if (what == "first slot without end") memset(r.filePath[0], 'a', sizeof r.filePath[0]);
    if (what == "GetInfo fails") pvxfake::SetResult("PVXPLAYER_GetMediaInfo", -1);
    // The query succeeds here but lists no tracks, which counts as a pipeline failure too.
    if (what == "no track") ScriptMedia(0, 60000);
    if (what == "Play fails") pvxfake::SetResult("PVXPLAYER_Play", -1);
    if (what == "still image fails") {
      r = Request({MakeFile("x.jpg")}, 1);
      pvxfake::SetResult("PVXPLAYER_Play", -1);
    }
    SendPlay(r);
    Answer a = Only();
    EXPECT_EQ(a.id, 2093);
    EXPECT_EQ(a.info.errorStatus, c.errorStatus);
    EXPECT_EQ(a.info.playStatus, 0);
    if (c.errorStatus == 1) {
      EXPECT_EQ(CallCount("PVXPLAYER_SetMedia"), 0u) << "the pipeline was called";
    }
    for (int t = 0; t < 3; ++t) EXPECT_EQ(IsTimerStart(t), 0) << t;
    // The fake keeps a set result until it is changed, so both go back to success before the next
    // case.
    pvxfake::SetResult("PVXPLAYER_GetMediaInfo", 0);
    pvxfake::SetResult("PVXPLAYER_Play", 0);
  }
  // The log is not taken inside the loop, so the lines of both cases with a missing file are still
  // there.
  EXPECT_GE(Count(Take(), "[ERROR] /mnt/mmc/Normal/gone.avi No such file!\n"), 2);
}

// A missing file is noticed before the already-playing check: the request gets 2093 and ends the
// running video, while an existing file would have been refused and the video left alone.
TEST_F(PlayTest, AFailureWhileAVideoPlaysStopsThePipelineAndTheTicks) {
  StartVideo();
  // Makes sure that the tick ran before, or finding it stopped below would prove nothing.
  ASSERT_EQ(IsTimerStart(0), 1);
  SendPlay(Request({"/mnt/mmc/Normal/gone.avi"}));
  Answer a = Only();
  EXPECT_EQ(a.id, 2093);
  EXPECT_EQ(a.info.playStatus, 0);
  EXPECT_EQ(CallCount("PVXPLAYER_Stop"), 1u);
  EXPECT_EQ(IsTimerStart(0), 0);
  // The next request starts afresh.
  SendPlay(Request({MakeFile("a.avi")}));
  EXPECT_EQ(Answers().back().id, 2087);
}

// What a short message leaves out must read as zero. If the buffer of the earlier request showed
// through, b.avi would come back as a second file.
TEST_F(PlayTest, AShortRequestReadsZerosNotTheLastRequestsTail) {
  ScriptMedia(1, 60000);
  ROADPLAY_INFO full = Request({MakeFile("a.avi"), MakeFile("b.avi")});
  SendPlay(full);
  Answers();
  Send(3008);
  Answers();
  pvxfake::ClearCalls();
  // Only the version and slot 0 arrive.
  ROADPLAY_INFO r = Request({MakeFile("c.avi")});
  // 10 bytes of version and 64 of slot 0; the layout 2 that Request filled in lies behind them and
  // is not sent.
  SendBytes(3005, &r, 10 + 64);
  Answer a = Answers().back();
  EXPECT_EQ(a.id, 2087);
  EXPECT_EQ(a.info.pipType, 0);  // a zero of the missing part
  PVXPLAYER_MEDIA m = pvxfake::As<PVXPLAYER_MEDIA>(pvxfake::CallsNamed("PVXPLAYER_SetMedia").at(0));
  EXPECT_STREQ(m.path[0], "/mnt/mmc/Normal/c.avi");
  EXPECT_EQ(m.count, 1);
}

// A start speed of 0 or below seeks to the length minus 1000 ms: 30000 gives 29000. If nothing is
// left, as with 1000 - 1000 = 0 or 800 - 1000, there is no seek and the video plays from the start
// at speed 1.
TEST_F(PlayTest, BackwardStartSpeedBeginsOneSecondBeforeTheEnd) {
  struct Case {
    uint32_t ms;
    int speed;
    int seekTo;      // -1: no seek
    int speedAfter;  // in the answer
  };
  const Case cases[] = {{30000, -2, 29000, -2}, {1000, -2, -1, 1}, {30000, 0, 29000, 0}, {800, -4, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ms << " ms at speed " << c.speed);
    ScriptMedia(1, c.ms);
    pvxfake::ClearCalls();
    ROADPLAY_INFO r = Request({MakeFile("a.avi")});
    r.playSpeed = c.speed;
    SendPlay(r);
    Answer a = Answers().back();
    EXPECT_EQ(a.id, 2087);
    EXPECT_EQ(a.info.playSpeed, c.speedAfter);
    std::vector<pvxfake::Call> seeks = pvxfake::CallsNamed("PVXPLAYER_Seek");
    if (c.seekTo < 0) {
      EXPECT_TRUE(seeks.empty());
      // Normal playing took over, so the position tick runs.
      EXPECT_EQ(IsTimerStart(0), 1);
    } else {
      ASSERT_EQ(seeks.size(), 1u);
      EXPECT_EQ(seeks[0].args[1], c.seekTo);
    }
    // Speed 0 seeks as well but is left out here; the backward timer is only expected from -2
    // down.
    if (c.speed <= -2 && c.seekTo >= 0) {
      EXPECT_EQ(IsTimerStart(2), 1);
    }
    Send(3008);
    Answers();
  }
}

}  // namespace
