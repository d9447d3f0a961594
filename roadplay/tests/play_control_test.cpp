// Pause, resume, stop, speed steps, seek, the position tick, zoom and
// layouts, capture and the requests without a play state.
#include <cstring>

#include <unistd.h>

#include "board/board.h"
#include "libcomponent/libcomponent.h"
#include "player_fixture.h"
#include "roadplay/player_vp.h"

namespace {

using ControlTest = PlayerTest;

// Runs all nine pairings of pause, resume and stop with the three play states. A refused request
// still gets its usual answer id: a pause in state 0 answers 2088 with playStatus 0, so only the
// status and the log line tell a refusal from a success.
TEST_F(ControlTest, PauseResumeAndStopAnswerInEveryState) {
  struct Case {
    int from;
    int request;
    int answer;
    int to;
    const char* line;  // the refusal, or null
  };
  const Case cases[] = {
      {0, 3006, 2088, 0, "[ERROR] Video Play status is not play. cant't pause.\n"},
      {1, 3006, 2088, 2, "pause.\n"},
      {2, 3006, 2088, 2, "[ERROR] Video Play status is not play. cant't pause.\n"},
      {0, 3007, 2089, 0, "[ERROR] Video Play status is not pause. cant't resume.\n"},
      {1, 3007, 2089, 1, "[ERROR] Video Play status is not pause. cant't resume.\n"},
      {2, 3007, 2089, 1, "resume.\n"},
      {0, 3008, 2090, 0, "Playing was already stopped\n"},
      {1, 3008, 2090, 0, "stop --\n"},
      {2, 3008, 2090, 0, "stop --\n"},
  };
  // Into plays whatever was scripted last, so the media must be set before the loop.
  ScriptMedia(2, 60000, 10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request << " in state " << c.from);
    // Into also empties the answers and the log, so the single line counted below can only come
    // from this request.
    Into(c.from);
    Send(c.request);
    std::vector<Answer> a = Answers();
    ASSERT_FALSE(a.empty());
    // Only the last answer is checked, because a resume at normal speed sends a 2096 ahead of its
    // 2089.
    EXPECT_EQ(a.back().id, c.answer);
    EXPECT_EQ(a.back().info.playStatus, c.to);
    EXPECT_EQ(Count(Take(), c.line), 1);
  }
}

// The tick is timer 0, and a pause leaves it running. While paused it repeats the position held in
// the record, and after the resume it reads the library again.
TEST_F(ControlTest, PauseKeepsTheTickWhichReportsAnUnchangedPosition) {
  StartVideo(2, 60000, 10000);
  Send(3006);
  EXPECT_EQ(Only().id, 2088);
  EXPECT_EQ(CallCount("PVXPLAYER_Pause"), 1u);
  pvxfake::SetPosition(12345);  // not read while paused
  Fire(0);
  Answer a = Only();
  EXPECT_EQ(a.id, 2096);
  // Still 10000 although the fake already stands at 12345, which shows that the value came from
  // the record.
  EXPECT_EQ(a.info.playTime, 10000);
  EXPECT_EQ(a.info.playStatus, 2);
  Send(3007);
  // Drops the resume's own answers, so that Only below sees nothing but the tick's 2096.
  Answers();
  Fire(0);
  EXPECT_EQ(Only().info.playTime, 12345);
}

// A speed request makes no jump itself. It swaps the 1000 ms tick for a 500 ms one-step timer, and
// the jump follows when that timer fires: speed times 1000 ms, after which speed 1 and the tick
// come back. From 10000 at speed 3 the jump is 3000 and playback goes on at 13000.
TEST_F(ControlTest, OneSpeedStepJumpsOnceAndPlaysOnAtNormalSpeed) {
  struct Case {
    const char* what;
    int request;
    int speed;
    int at;             // position of the record when the timer fires
    int timer;          // the step's timer
    const char* call;   // the jump, or null
    int64_t jump;       // its argument
    int after;          // 2096's playTime (the fake's position after the jump)
    bool ends;          // stop and 2091 in place of the jump
  };
  const Case cases[] = {
      {"forward 3 at 10 s", 3009, 3, 10000, 1, "PVXPLAYER_Forward", 3000, 13000, false},
      {"forward 3 at 58 s", 3009, 3, 58000, 1, nullptr, 0, 0, true},
      {"backward 4 at 2 s", 3012, -4, 2000, 2, "PVXPLAYER_Seek", 0, 0, false},
      {"backward 2 at 30 s", 3012, -2, 30000, 2, "PVXPLAYER_Rewind", 2000, 28000, false},
      // The sign decides, not the id.
      {"forward id, backward speed", 3009, -3, 30000, 2, "PVXPLAYER_Rewind", 3000, 27000, false},
      {"backward id, forward speed", 3012, 2, 30000, 1, "PVXPLAYER_Forward", 2000, 32000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartVideo(2, 60000, c.at);
    SendInt(c.request, c.speed);
    EXPECT_TRUE(Answers().empty());
    EXPECT_EQ(IsTimerStart(0), 0);
    EXPECT_EQ(TimerTestPeriod(c.timer), 500);
    // Timers 1 and 2 are the forward and backward steps, so 3 minus one of them gives the other.
    EXPECT_EQ(IsTimerStart(3 - c.timer), 0);
    // Set before the timer fires because the fake does not move by itself. The step must be judged
    // by the record's position: in the 58 s case the fake already says 0 here, and yet the end has
    // to be found.
    pvxfake::SetPosition(static_cast<uint64_t>(c.after));
    Fire(c.timer);
    std::vector<Answer> a = Answers();
    if (c.ends) {
      ASSERT_EQ(a.size(), 1u);
      EXPECT_EQ(a[0].id, 2091);
      EXPECT_EQ(a[0].info.playStatus, 0);
      EXPECT_EQ(CallCount("PVXPLAYER_Stop"), 1u);
      EXPECT_EQ(Count(Take(), "ipc msg : PLAYER_TIMER_ID_FF. play time is over total time.\n"), 1);
      for (int t = 0; t < 3; ++t) EXPECT_EQ(IsTimerStart(t), 0) << t;
      // The end has already stopped the player, so this case needs no 3008.
      continue;
    }
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].id, 2096);
    EXPECT_EQ(a[0].info.playTime, c.after);
    EXPECT_EQ(a[0].info.playSpeed, 1);
    std::vector<pvxfake::Call> jumps = pvxfake::CallsNamed(c.call);
    ASSERT_EQ(jumps.size(), 1u);
    // The last argument is the distance for Forward and Rewind but the target position for Seek.
    EXPECT_EQ(jumps[0].args.back(), c.jump);
    EXPECT_EQ(TimerTestPeriod(0), 1000);
    EXPECT_EQ(IsTimerStart(1) + IsTimerStart(2), 0) << "a periodic step timer left running";
    // A video request is turned down while another video plays, so without this stop the next
    // StartVideo would not start its own video at its own position.
    Send(3008);
    Answers();
  }
}

// Sends 3004 by hand with a timer number, as an expiry that was already queued when its timer was
// stopped. The handler has to compare it with the timers that still run, or a late step would jump
// after the stop.
TEST_F(ControlTest, TimerMessagesOfAStoppedTimerAreDropped) {
  StartVideo(2, 60000, 10000);
  SendInt(3009, 3);  // the tick stops
  SendInt(3004, 0);
  EXPECT_TRUE(Answers().empty());
  Send(3008);
  Answers();
  SendInt(3004, 1);  // a step queued before the stop
  SendInt(3004, 2);
  EXPECT_TRUE(Answers().empty());
  EXPECT_EQ(CallCount("PVXPLAYER_Forward") + CallCount("PVXPLAYER_Rewind"), 0u);
  // 7 is none of the timers 0 to 2, so it is logged instead of being dropped silently.
  SendInt(3004, 7);
  EXPECT_EQ(Count(Take(), "ipc msg : Not used TIMER event : 7\n"), 1);
}

// Speeds 1 and 0 start no step and are answered with 2096 at once. The log line appears only if a
// step was still waiting: not for the first request, but for the second, where 0 ends the waiting
// speed 4 even though it comes under the backward id.
TEST_F(ControlTest, KeepNormalPlayingOnlyWhenAStepWasCancelled) {
  StartVideo(2, 60000, 10000);
  SendInt(3009, 1);
  EXPECT_EQ(Only().id, 2096);
  EXPECT_EQ(Count(Take(), "Keep normal playing"), 0);
  SendInt(3009, 4);
  SendInt(3012, 0);
  EXPECT_EQ(Only().id, 2096);
  EXPECT_EQ(Count(Take(), "[roadplay] Keep normal playing \033[33m(FF or REW was canceled)\033[0m\n"), 1);
}

// A speed or seek request in the paused state carries out a resume first, with its 2089, and then
// does its own work.
TEST_F(ControlTest, SpeedAndSeekWhilePausedResumeFirst) {
  StartVideo(2, 60000, 10000);
  Send(3006);
  Answers();
  SendInt(3009, 3);
  // Only the 2089 arrives, because the new speed's 2096 has to wait until its step timer fires.
  Answer a = Only();
  EXPECT_EQ(a.id, 2089);
  EXPECT_EQ(a.info.playStatus, 1);
  EXPECT_EQ(CallCount("PVXPLAYER_Resume"), 1u);
  // Fire fails the test if timer 1 does not run, so this also proves that the step was armed after
  // the resume.
  Fire(1);
  EXPECT_EQ(Only().id, 2096);
  EXPECT_EQ(CallCount("PVXPLAYER_Forward"), 1u);

  // The step above has put the speed back to 1, so this time the resume reports a 2096 before its
  // 2089.
  Send(3006);
  Answers();
  pvxfake::ClearCalls();
  SendInt(3015, 5000);
  std::vector<Answer> all = Answers();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().id, 2096);  // the resumed speed's report
  EXPECT_EQ(all.back().id, 2089);
  std::vector<pvxfake::Call> seeks = pvxfake::CallsNamed("PVXPLAYER_Seek");
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].args[1], 5000);
  EXPECT_EQ(Count(Take(), "SEEK(5000).\n"), 1);
}

// Speed and seek differ from pause, resume and stop: when refused they send no answer at all, and
// the log line is the only trace. The library must not be called either.
TEST_F(ControlTest, StoppedPlayerRefusesSpeedAndSeek) {
  ScriptMedia(2, 60000);
  // Plays once and then stops, so the refusals are those of a player that has been used, not of a
  // fresh one.
  Into(0);
  SendInt(3009, 3);
  SendInt(3012, -3);
  SendInt(3015, 1000);
  EXPECT_TRUE(Answers().empty());
  std::string log = Take();
  EXPECT_EQ(Count(log, "[ERROR] Video Play status is already stop. cant't FF.\n"), 1);
  EXPECT_EQ(Count(log, "[ERROR] Video Play status is already stop. cant't REW.\n"), 1);
  EXPECT_EQ(Count(log, "[ERROR] Video Play status is already stop. cant't SEEK.\n"), 1);
  EXPECT_TRUE(pvxfake::Calls().empty());
}

// With a still image on show, pause and resume are refused but still answered, while speed and
// seek are only logged. No timer may run, as there is no position to report.
TEST_F(ControlTest, AStillImageRefusesPlayControlAndGetsNoTick) {
  SendPlay(Request({MakeFile("pic.jpg")}, 1));
  EXPECT_EQ(Only().id, 2087);
  // The play itself called the library, so its calls are dropped to let the empty list at the end
  // speak for the refused requests alone.
  pvxfake::ClearCalls();
  Take();
  Send(3006);
  Send(3007);
  SendInt(3009, 2);
  SendInt(3012, -2);
  SendInt(3015, 1000);
  EXPECT_EQ(AnswerIds(), (std::vector<int>{2088, 2089}));
  std::string log = Take();
  for (const char* what : {"Pause", "Resume", "FF", "REW", "SEEK"})
    EXPECT_EQ(Count(log, std::string("[ERROR] play file is not video. cant't ") + what + ".\n"), 1) << what;
  EXPECT_TRUE(pvxfake::Calls().empty());
  for (int t = 0; t < 3; ++t) EXPECT_EQ(IsTimerStart(t), 0) << t;
}

// 3029 ends the play and answers 2091. A second one finds the player stopped and adds nothing, but
// a new play request makes the next end count again.
TEST_F(ControlTest, EndOfStreamAnswersOncePerPlayRequest) {
  StartVideo();
  Send(3029);
  Send(3029);
  EXPECT_EQ(AnswerIds(), std::vector<int>{2091});
  EXPECT_EQ(GetPlayerInfo().playStatus, 0);
  SendPlay(Request({MakeFile("front.avi")}));
  Answers();
  ASSERT_TRUE(pvxfake::Fire(PVX_EVT_EOS));  // the library's event, posted as 3029
  // The fake's event only puts a message on the queue; it has no effect until Pump handles it.
  Pump();
  EXPECT_EQ(AnswerIds(), std::vector<int>{2091});
}

// Layout and zoom requests change the picture without telling the GUI. Zooming in leaves a pause
// as it is, whereas a new layout or the end of the zoom sets playStatus back to 1.
TEST_F(ControlTest, LayoutAndZoomChangesGetNoAnswer) {
  StartVideo(2, 60000, 10000);
  Send(3006);
  Answers();
  ROADPLAY_ZOOM z = {1, 2, 10, 20, 480, 320, 480, 320, 240, 160};
  SendBytes(3016, &z, sizeof z);
  EXPECT_TRUE(Answers().empty());
  std::vector<pvxfake::Call> zooms = pvxfake::CallsNamed("PVXPLAYER_Zoom");
  ASSERT_EQ(zooms.size(), 1u);
  PVXPLAYER_ZOOM w = pvxfake::As<PVXPLAYER_ZOOM>(zooms[0]);
  // The request's third value arrives as x and its ninth as width, which checks that the fields
  // are not mixed up on the way to the library.
  EXPECT_EQ(w.x, 10);
  EXPECT_EQ(w.width, 240);
  EXPECT_EQ(GetPlayerInfo().playStatus, 2);

  // A layout change resumes in the library: the record follows, no resume sent.
  SendInt(3018, 3);
  EXPECT_TRUE(Answers().empty());
  EXPECT_EQ(GetPlayerInfo().playStatus, 1);
  EXPECT_EQ(GetPlayerInfo().pipType, 3);
  EXPECT_EQ(CallCount("PVXPLAYER_Resume"), 0u);
  EXPECT_EQ(CallCount("PVXPLAYER_SetDisplay"), 2u);

  Send(3006);
  Answers();
  // Forgets the layout change's calls, so the two SetDisplay calls counted below belong to the end
  // of the zoom.
  pvxfake::ClearCalls();
  ROADPLAY_ZOOM off = {0, 2, 0, 0, 480, 320, 480, 320, 480, 320};
  SendBytes(3017, &off, sizeof off);
  EXPECT_TRUE(Answers().empty());
  EXPECT_EQ(GetPlayerInfo().playStatus, 1);
  EXPECT_EQ(GetPlayerInfo().zoom.lw, 480);
  EXPECT_EQ(CallCount("PVXPLAYER_SetDisplay"), 2u);
  EXPECT_EQ(CallCount("PVXPLAYER_Resume"), 0u);
  // A pause is only accepted in the playing state, so the tick's playStatus 2 shows that the
  // record had really followed the library.
  Send(3006);
  Fire(0);
  EXPECT_EQ(Answers().back().info.playStatus, 2);

  // 3018 with no track applies nothing.
  SendInt(3031, 0);
  pvxfake::ClearCalls();
  SendInt(3018, 5);
  EXPECT_EQ(CallCount("PVXPLAYER_SetDisplay"), 0u);
  // The layout is still recorded, even with no track to apply it to.
  EXPECT_EQ(GetPlayerInfo().pipType, 5);
}

// 3031 sets chNum. A count outside the range leaves the old value, here the 0 of a fresh player;
// -1 and 5 are the nearest values on either side, and 4 is the largest one taken.
TEST_F(ControlTest, TrackCountOutsideTheFourEntriesIsRefused) {
  for (int count : {-1, 5, 1000}) {
    SendInt(3031, count);
    EXPECT_EQ(GetPlayerInfo().chNum, 0) << count;
  }
  SendInt(3031, 4);
  EXPECT_EQ(GetPlayerInfo().chNum, 4);
  EXPECT_TRUE(Answers().empty());
}

// A capture depends on where its path really leads, not on the play state. The folder must exist
// below /mnt/mmc or /mnt/mmc1 once links and ".." are followed; otherwise the answer is 2099 and
// the library is not called.
TEST_F(ControlTest, CaptureAnswersInEveryStateAndOnlyOnACard) {
  ScriptMedia(2, 60000, 1000);
  root_.MakeDir("/mnt/mmc/MyFolder");
  root_.MakeDir("/mnt/mmc1");
  root_.MakeDir("/mnt/blackbox/bin");
  root_.WriteFile("/mnt/blackbox/bin/roadctl", "program");
  // Both ends go through BoardPath because the link is made on the real file system, below the
  // test's root. The name lies on the card but its target does not.
  ASSERT_EQ(symlink(BoardPath("/mnt/blackbox/bin/roadctl").c_str(),
                    BoardPath("/mnt/mmc/MyFolder/link.jpg").c_str()),
            0);
  ASSERT_EQ(symlink(BoardPath("/mnt/blackbox/bin").c_str(), BoardPath("/mnt/mmc/bin").c_str()), 0);
  struct Case {
    const char* path;
    int answer;
  };
  const Case cases[] = {
      {"/mnt/mmc/MyFolder/a.jpg", 2098},        {"/mnt/mmc1/b.jpg", 2098},
      {"/mnt/mmc/a.jpg", 2098},                 {"/mnt/mmc/../blackbox/bin/roadctl", 2099},
      {"/mnt/mmc/MyFolder/link.jpg", 2099},     {"/mnt/mmc/bin/roadctl", 2099},
      {"/mnt/mmcx/a.jpg", 2099},                {"/mnt/mmc/Missing/a.jpg", 2099},
      {"/mnt/mmc", 2099},                       {"relative.jpg", 2099},
      {"/mnt/userdata/a.jpg", 2099},
  };
  for (int state = 0; state <= 2; ++state) {
    Into(state);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.path << " in state " << state);
      ROADPLAY_CAPTURE cap = {};
      strcpy(cap.path, c.path);
      SendBytes(3024, &cap, sizeof cap);
      EXPECT_EQ(Only().id, c.answer);
      // A refusal has to come before the library call, not after it.
      EXPECT_EQ(CallCount("PVXPLAYER_Capture"), c.answer == 2098 ? 1u : 0u);
      pvxfake::ClearCalls();
    }
  }
  // The library's failure, and a path with no end within 256 bytes.
  pvxfake::SetResult("PVXPLAYER_Capture", -1);
  ROADPLAY_CAPTURE cap = {};
  strcpy(cap.path, "/mnt/mmc/MyFolder/c.jpg");
  SendBytes(3024, &cap, sizeof cap);
  EXPECT_EQ(Only().id, 2099);
  pvxfake::SetResult("PVXPLAYER_Capture", 0);
  char endless[300];
  memset(endless, 'a', sizeof endless);
  // The start is a valid card path, so the refusal can only come from the missing end.
  memcpy(endless, "/mnt/mmc/", 9);
  SendBytes(3024, endless, sizeof endless);
  EXPECT_EQ(Only().id, 2099);
  // The one call is that of c.jpg; the endless path added none.
  EXPECT_EQ(CallCount("PVXPLAYER_Capture"), 1u);
  ROADPLAY_CAPTURE withQuality = {};
  strcpy(withQuality.path, "/mnt/mmc/MyFolder/q.jpg");
  pvxfake::ClearCalls();
  SendBytes(3024, &withQuality, sizeof withQuality);
  // Everything but the path is zero in this request, so the 70 is set by the player.
  EXPECT_EQ(pvxfake::CallsNamed("PVXPLAYER_Capture").at(0).args[0], 70);
  Answers();
}

// Sends each request during one running video and compares the whole record before and after. None
// of them may answer or change the record; the table says which log line and which library call
// each may cause.
TEST_F(ControlTest, RequestsWithoutAPlayState) {
  struct Case {
    int id;
    int size;
    const char* line;     // logged, or null for silence
    const char* call;     // the one library call, or null
  };
  const Case cases[] = {
      {3001, 0, "player ipc msg : IPC_MSG_ID_ROADPLAY_END", nullptr},
      {3002, 0, nullptr, "PVXPLAYER_Reset"},
      {3003, 0, "player ipc msg : IPC_MSG_ID_ROADPLAY_POWER_OFF", nullptr},
      {3019, 0, "player ipc msg : IPC_MSG_ID_ROADPLAY_PLAYUPDATE", nullptr},
      {3020, 100, "PLAYER_VP_GetThumbnail: Invalid argsize (100)", nullptr},
      {3020, 184, nullptr, "PVXPLAYER_ExtractFrame"},
      {3021, 0, "player ipc msg : Unknown msg : 3021\n", nullptr},
      {3022, 0, "player ipc msg : Unknown msg : 3022\n", nullptr},
      {3025, 0, nullptr, nullptr},
      {3026, 0, nullptr, nullptr},
      {3027, 0, "player ipc msg : IPC_MSG_ID_ROADPLAY_CB_START", nullptr},
      {3028, 0, "player ipc msg : IPC_MSG_ID_ROADPLAY_CB_STOP", nullptr},
      {3030, 0, "player ipc msg : Unknown msg : 3030\n", nullptr},
      {3999, 0, "player ipc msg : Unknown msg : 3999\n", nullptr},
  };
  StartVideo(2, 60000, 10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ROADPLAY_INFO before = GetPlayerInfo();
    std::vector<char> data(static_cast<size_t>(c.size), 1);
    SendBytes(c.id, c.size ? data.data() : nullptr, c.size);
    EXPECT_TRUE(Answers().empty());
    ROADPLAY_INFO after = GetPlayerInfo();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    std::string log = Take();
    if (c.line) {
      EXPECT_EQ(Count(log, c.line), 1) << log;
    } else if (c.id == 3025 || c.id == 3026) {
      EXPECT_EQ(Count(log, "[PLAYER] "), 0) << log;
    }
    std::vector<pvxfake::Call> calls = pvxfake::Calls();
    if (c.call) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].name, c.call);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    pvxfake::ClearCalls();
  }
  // The controller's stop gets the GUI's answer too.
  Send(3008);
  EXPECT_EQ(Only().id, 2090);
}

// The one test here that runs the player's own thread; the others handle requests on the test's
// thread through Pump.
TEST_F(ControlTest, ThreadExitEndsTheThreadAtOnce) {
  ASSERT_EQ(PlayerCreateThread(), 1);
  ASSERT_TRUE(WaitFor([] { return PlayerThreadRunning() == 1; }));
  IPC_MESSAGE m = {};
  m.type = 3000;
  m.id = 3023;
  // Sent directly, because Send would call Pump, which would compete with the thread for the
  // message.
  ASSERT_GT(IPCMessageSend(m), 0);
  EXPECT_TRUE(WaitFor([] { return PlayerThreadRunning() == 0; }));
  // Polling needs Peek, which leaves the captured text in place for the next look.
  EXPECT_TRUE(WaitFor([this] { return Count(out_->Peek(), "stop IPC Player Thread\n") == 1; }));
  // A request now stays on the queue.
  m.id = 3008;
  ASSERT_GT(IPCMessageSend(m), 0);
  // Gives a thread that still ran the time to take the message, so that finding it afterwards
  // means something.
  usleep(50 * 1000);
  IPC_MESSAGE left;
  EXPECT_GT(IPCMessageReceive(&left, 3000, 1), 0);
  EXPECT_EQ(left.id, 3008);
  DeInit();  // joins the ended thread
  // TearDown still calls PlayerDebugDeInit, so the debug part is set up again for it.
  PlayerDebugInit();
}

}  // namespace
