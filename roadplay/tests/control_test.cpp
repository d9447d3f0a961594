// Play control, length and position, zoom, capture and frame requests.
#include <climits>
#include <cstring>
#include <functional>

#include "vp_fixture.h"

namespace {

using ControlTest = VpTest;

// Calls each control twice, first with the library reporting success and then with
// PVXPLAYER_ERR_STATE, which the log prints as -3. Both times the library's value must come back
// unchanged. Seek, FF and Rewind close with a line that carries no result, so their two end texts
// are equal.
TEST_F(ControlTest, ResultsAndLinesOfThePlayControls) {
  struct Case {
    const char* what;
    std::function<int()> call;
    // Name of the library function behind the control, used both to set its result and to count
    // its calls.
    const char* library;
    const char* start;
    const char* end_ok;
    const char* end_failed;
    const char* error;
  };
  // The Rewind row passes -4000 and expects 4000 in the log, since the direction comes from the
  // function and the sign is dropped.
  const Case cases[] = {
      {"Play", [] { return PLAYER_VP_Play(1, 2, 0); }, "PVXPLAYER_Play", "Play - Start(chnum:1,pip:2,display:0)\n",
       "Play - End(0)\n", "Play - End(-3)\n", "Play - PVXPLAYER_Play error\n"},
      {"Stop", [] { return PLAYER_VP_Stop(); }, "PVXPLAYER_Stop", "Stop - Start\n", "Stop - End(0)\n",
       "Stop - End(-3)\n", "Play - PVXPLAYER_Stop error\n"},
      {"Pause", [] { return PLAYER_VP_Pause(); }, "PVXPLAYER_Pause", "Pause - Start\n", "Pause - End(0)\n",
       "Pause - End(-3)\n", "Play - PVXPLAYER_Pause error\n"},
      {"Resume", [] { return PLAYER_VP_Resume(); }, "PVXPLAYER_Resume", "Resume - Start\n", "Resume - End(0)\n",
       "Resume - End(-3)\n", "Play - PVXPLAYER_Resume error\n"},
      {"Seek", [] { return PLAYER_VP_Seek(5000); }, "PVXPLAYER_Seek", "Seek ++ (type:1, pos:5000)\n", "Seek --\n",
       "Seek --\n", "Play - PVXPLAYER_Seek error\n"},
      {"FF", [] { return PLAYER_VP_FF(1, 2000, 0); }, "PVXPLAYER_Forward",
       "FF ++ (type:1, duration:2000, sync:0)\n", "FF --\n", "FF --\n", "Play - PVXPLAYER_FF error\n"},
      {"Rewind", [] { return PLAYER_VP_Rewind(1, -4000, 1); }, "PVXPLAYER_Rewind",
       "Rewind ++ (type:1, duration:4000, sync:1)\n", "Rewind --\n", "Rewind --\n",
       "Play - PVXPLAYER_Rewind error\n"},
      {"Capture", [] { return PLAYER_VP_Capture("/mnt/mmc/MyFolder/a.jpg", 70); }, "PVXPLAYER_Capture",
       "Capture - Start(/mnt/mmc/MyFolder/a.jpg, 70)\n", "Capture - End(0)\n", "Capture - End(-3)\n",
       "Play - PVXPLAYER_Capture error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Journal and log are emptied for each row, or the counts of exactly one would include what
    // came before.
    pvxfake::ClearCalls();
    Take();
    pvxfake::SetResult(c.library, 0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(pvxfake::CallsNamed(c.library).size(), 1u);
    std::string log = Take();
    EXPECT_EQ(Count(log, std::string("[PLAYER VP] ") + c.start), 1) << log;
    EXPECT_EQ(Count(log, std::string("[PLAYER VP] ") + c.end_ok), 1) << log;
    // Searched without the prefix, so the error text is ruled out in whatever form it might
    // appear.
    EXPECT_EQ(Count(log, c.error), 0) << log;

    // From here the same call fails, and the log must hold the error line as well as the closing
    // line.
    pvxfake::SetResult(c.library, PVXPLAYER_ERR_STATE);
    EXPECT_EQ(c.call(), PVXPLAYER_ERR_STATE);
    log = Take();
    EXPECT_EQ(Count(log, std::string("[PLAYER VP] ") + c.error), 1) << log;
    EXPECT_EQ(Count(log, std::string("[PLAYER VP] ") + c.end_failed), 1) << log;
  }
}

// Reset hands the library's result through like the other controls but writes no line, not even
// for a failure.
TEST_F(ControlTest, ResetPassesTheResultAndLogsNothing) {
  EXPECT_EQ(PLAYER_VP_Reset(), 0);
  pvxfake::SetResult("PVXPLAYER_Reset", PVXPLAYER_ERR_GENERAL);
  EXPECT_EQ(PLAYER_VP_Reset(), PVXPLAYER_ERR_GENERAL);
  EXPECT_EQ(pvxfake::CallsNamed("PVXPLAYER_Reset").size(), 2u);
  EXPECT_EQ(Take(), "");
}

// Makes all the calls first and reads the journal afterwards, so the indexes below follow the
// order of the calls for each library function.
TEST_F(ControlTest, ArgumentsOfStopSeekAndTheSteps) {
  PLAYER_VP_Stop();
  PLAYER_VP_Seek(123456);
  PLAYER_VP_Seek(-30);  // before the start is the start
  PLAYER_VP_FF(0, -3000, 1);
  PLAYER_VP_Rewind(0, 8000, 0);
  // The magnitude of INT_MIN is 2147483648, one more than an int can hold. The library gets the
  // full value as a wider number, while the log line shows it capped at 2147483647.
  PLAYER_VP_FF(0, INT_MIN, 0);
  PLAYER_VP_Capture("/mnt/mmc/MyFolder/b.jpg", 70);
  EXPECT_EQ(pvxfake::CallsNamed("PVXPLAYER_Stop")[0].args, (std::vector<int64_t>{0}));
  std::vector<pvxfake::Call> seeks = pvxfake::CallsNamed("PVXPLAYER_Seek");
  ASSERT_EQ(seeks.size(), 2u);
  EXPECT_EQ(seeks[0].args, (std::vector<int64_t>{1, 123456}));
  // The position -30 is raised to 0, and the leading 1 is the type that Seek also writes to its
  // log.
  EXPECT_EQ(seeks[1].args, (std::vector<int64_t>{1, 0}));
  std::vector<pvxfake::Call> ff = pvxfake::CallsNamed("PVXPLAYER_Forward");
  ASSERT_EQ(ff.size(), 2u);
  // Only the length of the step reaches the library: type and sync appear in the log line but not
  // among the recorded arguments.
  EXPECT_EQ(ff[0].args, (std::vector<int64_t>{3000}));
  EXPECT_EQ(ff[1].args, (std::vector<int64_t>{2147483648LL}));
  EXPECT_EQ(pvxfake::CallsNamed("PVXPLAYER_Rewind")[0].args, (std::vector<int64_t>{8000}));
  pvxfake::Call capture = pvxfake::CallsNamed("PVXPLAYER_Capture")[0];
  EXPECT_EQ(capture.args, (std::vector<int64_t>{70}));
  EXPECT_EQ(capture.bytes, "/mnt/mmc/MyFolder/b.jpg");
  std::string log = Take();
  EXPECT_EQ(Count(log, "[PLAYER VP] FF ++ (type:0, duration:3000, sync:1)\n"), 1) << log;
  EXPECT_EQ(Count(log, "[PLAYER VP] FF ++ (type:0, duration:2147483647, sync:0)\n"), 1) << log;
}

// The two functions report success in opposite ways: GetLen returns 1 and GetPos returns 0. A
// caller that treats them alike would take a failure for a result.
TEST_F(ControlTest, LengthAndPosition) {
  // Both values are set above 32 bits to show the cut. 4294967296 + 61000 is 4295028296, which
  // GetLen logs in full while it hands out 61000. GetPos logs the 1500 that is left after the cut.
  pvxfake::SetDuration(0x100000000ULL + 61000);
  pvxfake::SetPosition(0x200000000ULL + 1500);
  int len = -1, pos = -1;
  EXPECT_EQ(PLAYER_VP_GetLen(&len), 1);
  EXPECT_EQ(len, 61000);  // the low 32 bits
  EXPECT_EQ(PLAYER_VP_GetPos(&pos), 0);
  EXPECT_EQ(pos, 1500);
  std::string log = Take();
  EXPECT_EQ(Count(log, "[PLAYER VP] GetLen - Start\n"), 1) << log;
  EXPECT_EQ(Count(log, "[PLAYER VP] GetLen - 4295028296\n"), 1) << log;
  EXPECT_EQ(Count(log, "[PLAYER VP] GetPos - Start\n"), 1) << log;
  EXPECT_EQ(Count(log, "[PLAYER VP] GetPos : 1500 End\n"), 1) << log;

  pvxfake::SetResult("PVXPLAYER_GetDuration", PVXPLAYER_ERR_STATE);
  pvxfake::SetResult("PVXPLAYER_GetPlayPos", PVXPLAYER_ERR_STATE);
  // Marker values: a failed read must leave the caller's variables as they were.
  len = 77;
  pos = 88;
  EXPECT_EQ(PLAYER_VP_GetLen(&len), 0);
  EXPECT_EQ(PLAYER_VP_GetPos(&pos), 1);
  EXPECT_EQ(len, 77);
  EXPECT_EQ(pos, 88);
  log = Take();
  EXPECT_EQ(Count(log, "[PLAYER VP] GetLen Error - End\n"), 1) << log;
  EXPECT_EQ(Count(log, "[PLAYER VP] GetPos Error - End\n"), 1) << log;
}

TEST_F(ControlTest, TheReadOfThePositionTracesOnlyAtLevelFour) {
  // The level is read when the wrapper starts, so it is ended and started again after the change.
  // Take then drops the lines of that restart.
  setenv("BB_DEBUG_PLAYER_VP", "3", 1);
  PLAYER_VP_DeInit();
  ASSERT_EQ(PLAYER_VP_Init(), 1);
  Take();
  int pos = 0;
  EXPECT_EQ(PLAYER_VP_GetPos(&pos), 0);
  EXPECT_EQ(Take(), "");
}

TEST_F(ControlTest, ZoomWindow) {
  // The members stand in the order of the log line below: step, pip, x, y, sw, sh, dw, dh, lw, lh.
  ROADPLAY_ZOOM none = {0, 1, 10, 20, 480, 320, 480, 320, 240, 160};
  ROADPLAY_ZOOM twice = {1, 0, 10, 20, 480, 320, 480, 320, 240, 160};
  EXPECT_EQ(PLAYER_VP_Zoom(&none), 1);
  EXPECT_EQ(PLAYER_VP_Zoom(&twice), 1);
  pvxfake::SetResult("PVXPLAYER_Zoom", PVXPLAYER_ERR_GENERAL);
  EXPECT_EQ(PLAYER_VP_Zoom(&twice), 1);  // the library's result is not used
  std::vector<PVXPLAYER_ZOOM> windows = Records<PVXPLAYER_ZOOM>("PVXPLAYER_Zoom");
  ASSERT_EQ(windows.size(), 3u);
  auto words = [](const PVXPLAYER_ZOOM& z) { return std::vector<int>{z.x, z.y, z.width, z.height}; };
  // Step 0 sends an empty window even though x and y hold 10 and 20. With step 1 the window is x,
  // y, lw and lh, so 480 by 320 does not reach the library.
  EXPECT_EQ(words(windows[0]), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(words(windows[1]), (std::vector<int>{10, 20, 240, 160}));
  std::string log = Take();
  // Two of the three calls used the same request and share this line; the first has step 0 and pip
  // 1 and so logs another.
  EXPECT_EQ(Count(log, "[PLAYER VP] PLAYER_VP_Zoom. step:1,pip:0,x:10,y:20,sw:480,sh:320,dw:480,dh:320,lw:240,"
                       "lh:160\n"),
            2)
      << log;
  // A missing request is the one case here that gives 0.
  EXPECT_EQ(PLAYER_VP_Zoom(nullptr), 0);
}

TEST_F(ControlTest, FrameRequests) {
  // As long as the largest size passed below, so even the call with the wrong size names memory
  // that exists.
  unsigned char request[380];
  // A running pattern makes a shifted or lost byte visible. Byte 172 gets 172 * 7 = 1204, which is
  // 180 in eight bits and so differs from the 1 the wrapper puts there.
  for (size_t i = 0; i < sizeof request; ++i) request[i] = static_cast<unsigned char>(i * 7);
  const unsigned char before = request[172];
  EXPECT_EQ(PLAYER_VP_GetThumbnail(request, 380), 0);
  EXPECT_EQ(PLAYER_VP_GetThumbnail(nullptr, 184), 0);
  EXPECT_EQ(PLAYER_VP_GetThumbnail(request, 0), 0);
  // A wrong size, a null request and a size of 0 are all turned away before the library is called.
  EXPECT_TRUE(pvxfake::CallsNamed("PVXPLAYER_ExtractFrame").empty());
  std::string log = Take();
  EXPECT_EQ(Count(log, "[PLAYER VP] PLAYER_VP_GetThumbnail: Invalid argsize (380)\n"), 1) << log;
  // This line comes from the null request: it is reported with the same text although 184 is the
  // right size.
  EXPECT_EQ(Count(log, "[PLAYER VP] PLAYER_VP_GetThumbnail: Invalid argsize (184)\n"), 1) << log;

  EXPECT_EQ(PLAYER_VP_GetThumbnail(request, 184), 1);
  EXPECT_EQ(request[172], before);  // the caller's request stays as it was
  std::vector<pvxfake::Call> calls = pvxfake::CallsNamed("PVXPLAYER_ExtractFrame");
  ASSERT_EQ(calls.size(), 1u);
  std::string want(reinterpret_cast<const char*>(request), 184);
  // The library must see the caller's 184 bytes with just this one changed, which means the
  // wrapper works on a copy.
  want[172] = 1;
  EXPECT_EQ(calls[0].bytes, want);

  // The result is turned round here: an error code from the library becomes 0, and success was 1
  // above.
  pvxfake::SetResult("PVXPLAYER_ExtractFrame", PVXPLAYER_ERR_GENERAL);
  EXPECT_EQ(PLAYER_VP_GetThumbnail(request, 184), 0);
}

}  // namespace
