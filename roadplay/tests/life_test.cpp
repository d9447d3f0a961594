// Start and end of the wrapper, and every operation without a player.
#include <dlfcn.h>

#include <cstdlib>
#include <functional>

#include "doruvizizi/doruvizizi.h"
#include "libpvxcore/libpvxcore.h"
#include "vp_fixture.h"

// The order of the ends is seen in the fake's journal: these stand in front
// of the libraries' own functions and pass every call on.
extern "C" {
int JNX_TraceDeinit(void) {
  pvxfake::Note("JNX_TraceDeinit");
  // RTLD_NEXT finds the next definition after this one. A plain call by name would come back here
  // and recurse without end.
  auto real = reinterpret_cast<int (*)(void)>(dlsym(RTLD_NEXT, "JNX_TraceDeinit"));
  return real ? real() : 0;
}
int pvx_deinit(void) {
  pvxfake::Note("pvx_deinit");
  auto real = reinterpret_cast<int (*)(void)>(dlsym(RTLD_NEXT, "pvx_deinit"));
  return real ? real() : 0;
}
void JNX_Free(void* block, const char* source, const char* function) {
  // Frees of a null block are left out of the journal. Source and function go into the note so
  // that a test can tell whose block it was, and a null name becomes empty text because
  // std::string can't be built from a null pointer.
  if (block) pvxfake::Note(std::string("JNX_Free ") + (source ? source : "") + " " + (function ? function : ""));
  auto real = reinterpret_cast<void (*)(void*, const char*, const char*)>(dlsym(RTLD_NEXT, "JNX_Free"));
  if (real) real(block, source, function);
}
}

namespace {

// Each test here starts the wrapper itself, since the environment or the forced failure must be in
// place before PLAYER_VP_Init runs. started_ is set after that start, except in the test that
// calls PLAYER_VP_DeInit on its own.
class LifeTest : public VpTest {
 protected:
  LifeTest() { start_ = false; }
};

TEST_F(LifeTest, InitStartsTraceFrameworkAndPlayer) {
  setenv("JNX_TRACE", "player:3", 1);
  setenv("PVX_PLGCACHE_PATH", "/mnt/blackbox/lib/plugins.list", 1);
  // The number of blocks in use before the start, so the check below measures only what the start
  // adds.
  int blocks = JNX_MemTrace(0);
  ASSERT_EQ(PLAYER_VP_Init(), 1);
  started_ = true;
  EXPECT_EQ(JNX_TraceIsStarted(), 1);
  char filter[64];
  JNX_TraceGetFilter(filter, sizeof filter);
  EXPECT_STREQ(filter, "player:3");
  EXPECT_EQ(pvx_is_running(), 1);
  EXPECT_EQ(JNX_MemTrace(0), blocks + 1);  // the log buffer
  std::vector<pvxfake::Call> init = pvxfake::CallsNamed("PVXPLAYER_Init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].args, (std::vector<int64_t>{0}));  // no user pointer
  EXPECT_EQ(VpLines(Take()), "[PLAYER VP] Init - Start\n[PLAYER VP] Init - End\n");
  // The environment belongs to the whole process, and later tests would otherwise start with these
  // values.
  unsetenv("JNX_TRACE");
  unsetenv("PVX_PLGCACHE_PATH");
}

// The exact order matters. Events are logged from the library's own thread, so the player has to
// end before the log buffer is freed, and the buffer goes last of all.
TEST_F(LifeTest, DeInitEndsLibraryTraceFrameworkThenTheBuffer) {
  ASSERT_EQ(PLAYER_VP_Init(), 1);
  // Taken with the wrapper running, so the log buffer is counted here and one block fewer is
  // expected after the end.
  int blocks = JNX_MemTrace(0);
  pvxfake::ClearCalls();
  Take();
  PLAYER_VP_DeInit();
  EXPECT_EQ(pvxfake::Names(), (std::vector<std::string>{"PVXPLAYER_Deinit", "JNX_TraceDeinit", "pvx_deinit",
                                                        "JNX_Free player_vp PLAYER_VP_DeInit"}));
  EXPECT_EQ(JNX_TraceIsStarted(), 0);
  EXPECT_EQ(pvx_is_running(), 0);
  EXPECT_EQ(JNX_MemTrace(0), blocks - 1);
  EXPECT_EQ(VpLines(Take()), "[PLAYER VP] DeInit - Start\n");
  // Nothing is written after the end.
  PLAYER_VP_Log(-1, "after the end\n");
  // An operation after the end reports an invalid player and stays silent, because the buffer that
  // log lines are built in is gone.
  EXPECT_EQ(PLAYER_VP_Stop(), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(Take(), "");
}

TEST_F(LifeTest, AFailedStartLeavesEveryOperationSafe) {
  // Has to come before the start, as it makes the library's own init fail.
  pvxfake::FailInit(true);
  EXPECT_EQ(PLAYER_VP_Init(), 0);
  started_ = true;
  EXPECT_EQ(VpLines(Take()),
            "[PLAYER VP] Init - Start\n[PLAYER VP] Player create failed, will be destroy\n"
            "[PLAYER VP] Init Error - End\n");
  pvxfake::ClearCalls();

  // The odd start values are markers: no failing call may write to them. GetLen and GetPos share
  // ms, so its 7 must survive both.
  int tracks = 5, w[4] = {}, h[4] = {}, duration = 6, ms = 7;
  ROADPLAY_ZOOM zoom = {1, 0, 0, 0, 0, 0, 0, 0, 10, 10};
  unsigned char request[184] = {};
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
    bool logs;  // "No player handle!"
  };
  // The value for "no player" differs between functions: GetPos gives 1, SetParam -1, and GetLen,
  // Zoom, SetDisplay, GetInfo and GetThumbnail give 0. Reset is the only one that doesn't log the
  // missing handle.
  const Case cases[] = {
      {"SetParam", [] { return PLAYER_VP_SetParam("/a.avi", "", "", "", 1, 0); }, -1, true},
      {"SetDisplay", [] { return PLAYER_VP_SetDisplay(2, 0); }, 0, true},
      {"Play", [] { return PLAYER_VP_Play(2, 0, 1); }, PVXPLAYER_ERR_INVALID, true},
      {"Stop", [] { return PLAYER_VP_Stop(); }, PVXPLAYER_ERR_INVALID, true},
      {"Reset", [] { return PLAYER_VP_Reset(); }, PVXPLAYER_ERR_INVALID, false},
      {"Pause", [] { return PLAYER_VP_Pause(); }, PVXPLAYER_ERR_INVALID, true},
      {"Resume", [] { return PLAYER_VP_Resume(); }, PVXPLAYER_ERR_INVALID, true},
      {"Seek", [] { return PLAYER_VP_Seek(10); }, PVXPLAYER_ERR_INVALID, true},
      {"FF", [] { return PLAYER_VP_FF(1, 10, 0); }, PVXPLAYER_ERR_INVALID, true},
      {"Rewind", [] { return PLAYER_VP_Rewind(1, 10, 0); }, PVXPLAYER_ERR_INVALID, true},
      {"GetLen", [&] { return PLAYER_VP_GetLen(&ms); }, 0, true},
      {"GetPos", [&] { return PLAYER_VP_GetPos(&ms); }, 1, true},
      {"Zoom", [&] { return PLAYER_VP_Zoom(&zoom); }, 0, true},
      {"Capture", [] { return PLAYER_VP_Capture("/mnt/mmc/a.jpg", 70); }, PVXPLAYER_ERR_INVALID, true},
      {"GetThumbnail", [&] { return PLAYER_VP_GetThumbnail(request, 184); }, 0, true},
      {"GetInfo", [&] { return PLAYER_VP_GetInfo(2, &tracks, w, h, &duration); }, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.result);
    std::string log = Take();
    EXPECT_EQ(Count(log, "[PLAYER VP] No player handle!\n"), c.logs ? 1 : 0) << log;
  }
  // Each operation must turn back before it reaches the library, so the journal stays empty over
  // the whole table.
  EXPECT_TRUE(pvxfake::Calls().empty());
  EXPECT_EQ(tracks, 5);
  EXPECT_EQ(duration, 6);
  EXPECT_EQ(ms, 7);
}

TEST_F(LifeTest, TheLevelComesFromTheEnvironment) {
  // Without the variable the level is 0: lines of level 0 and below are written and level 1 is
  // not. The start and end lines of Init are missing from the log for the same reason.
  unsetenv("BB_DEBUG_PLAYER_VP");
  ASSERT_EQ(PLAYER_VP_Init(), 1);
  started_ = true;
  PLAYER_VP_Log(1, "not shown\n");
  PLAYER_VP_Log(0, "shown %d\n", 0);
  PLAYER_VP_Log(-1, "shown %d\n", -1);
  EXPECT_EQ(VpLines(Take()), "[PLAYER VP] shown 0\n[PLAYER VP] shown -1\n");
}

TEST_F(LifeTest, ALongLineIsCutToTheBuffer) {
  ASSERT_EQ(PLAYER_VP_Init(), 1);
  started_ = true;
  Take();
  std::string text(3000, 'x');
  PLAYER_VP_Log(0, "%s\n", text.c_str());
  std::string log = Take();
  // The cut keeps the line end. Of the 1023 characters the prefix takes 12 and the newline 1,
  // which leaves 1010 of the 3000 letters.
  EXPECT_EQ(log.size(), 1023u);
  EXPECT_EQ(log.back(), '\n');
}

}  // namespace
