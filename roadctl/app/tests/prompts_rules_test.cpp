// The voice-prompt wrappers on the state-machine harness: the play rules in
// their order, what reaches the prompt player's double, and the waits and
// removals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_harness.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_wav.h"

namespace {

using ctltest::AppHarness;
using Calls = std::vector<std::string>;

// Runs the prompt wrappers against recording doubles of the player and speaker, and compares
// return values with the exact calls that come out. A test clears the recordings, prepares the
// player's answers where it needs them, makes a call and then reads what was recorded. Both sides
// are needed, since the touch prompt returns 0 even when it is queued. The settings outlive the
// fixture, so SetUp loads fresh defaults and TearDown puts them back.
class PromptRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDefaultSetting();
    SettingLoad(0);
    h_.SetLogLevel(1);
  }
  void TearDown() override { MakeDefaultSetting(); }

  // The player's calls since the last Clear (CAudio:: and CSpeaker::).
  Calls Player() {
    // Both classes share one list in call order, so a test can check which call came first.
    Calls out;
    for (const std::string& c : h_.Calls().All())
      if (c.rfind("CAudio::", 0) == 0 || c.rfind("CSpeaker::", 0) == 0) out.push_back(c);
    return out;
  }
  // Prepared answers go too, so this must run before Answer, not after.
  void Clear() {
    h_.Calls().Clear();
    h_.Calls().ClearAnswers();
    h_.ClearLog();
  }
  bool Logged(const std::string& text) { return h_.Log().find(text) != std::string::npos; }

  AppHarness h_;
};

// One row: the state to set, the arguments, and the expected result and queue call. The loaded
// flag matters because the volume checks apply only once settings are loaded.
struct RuleCase {
  const char* what;
  bool quickOff, loaded;
  int id, volume, priority;
  int busy, playing;  // the player's Busy() and PlayStatus()
  int result;
  const char* queued;  // the player's queue call, "" for none
};

// AppPlayWavFiles(id, -1, -1, volume, priority); the step-1 volume is 30.
TEST_F(PromptRulesTest, RulesInTheirOrder) {
  // Quick power-off beats everything, priority included. Touch comes next and returns 0 whether
  // queued or not. With settings loaded, volume 0 admits only listed ids and raises them to 30,
  // and a negative volume is dropped; before the load the volume passes unchanged. Priority then
  // picks the queue call: 2 goes to the head just as 1 does.
  const RuleCase cases[] = {
      {"quick power-off, any prompt", true, true, 4, 50, 0, 0, 0, 0, ""},
      {"quick power-off, high priority", true, true, 0, 50, 1, 0, 0, 0, ""},
      {"quick power-off, touch", true, true, 52, 50, 0, 0, 0, 0, ""},
      {"touch, idle: queued, still 0", false, true, 52, 50, 0, 0, 0, 0, "CAudio::Play(52, -1, -1, 50)"},
      {"touch, busy", false, true, 52, 50, 0, 1, 0, 0, ""},
      {"touch, playing", false, true, 52, 50, 0, 0, 1, 0, ""},
      {"touch, loaded at volume 0", false, true, 52, 0, 0, 0, 0, 0, ""},
      {"touch, not loaded at volume 0", false, false, 52, 0, 0, 0, 0, 0, "CAudio::Play(52, -1, -1, 0)"},
      {"volume 0: start_drive at step 1", false, true, 4, 0, 0, 0, 0, 1, "CAudio::Play(4, -1, -1, 30)"},
      {"volume 0: sd_format_complete", false, true, 36, 0, 0, 0, 0, 1, "CAudio::Play(36, -1, -1, 30)"},
      {"volume 0: feets update", false, true, 142, 0, 0, 0, 0, 1, "CAudio::Play(142, -1, -1, 30)"},
      {"volume 0: upgrade system_reset", false, true, 263, 0, 0, 0, 0, 1, "CAudio::Play(263, -1, -1, 30)"},
      {"volume 0: start_park, stop_record listed", false, true, 6, 0, 1, 0, 0, 1,
       "CAudio::HighPriorityPlay(6, -1, -1, 30)"},
      {"volume 0: park_event not listed", false, true, 7, 0, 0, 0, 0, 0, ""},
      {"volume 0: gps_connect not listed", false, true, 22, 0, 0, 0, 0, 0, ""},
      {"volume 0: ring not listed", false, true, 47, 0, 0, 0, 0, 0, ""},
      {"negative volume once loaded", false, true, 4, -1, 0, 0, 0, 0, ""},
      {"negative volume before the load", false, false, 4, -1, 0, 0, 0, 1, "CAudio::Play(4, -1, -1, -1)"},
      {"priority: to the head", false, true, 9, 50, 2, 0, 0, 1, "CAudio::HighPriorityPlay(9, -1, -1, 50)"},
      {"no priority: appended", false, true, 9, 50, 0, 1, 1, 1, "CAudio::Play(9, -1, -1, 50)"},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    h_.State().quickPowerOff = c.quickOff;
    // An earlier row may have unloaded the settings, so each row sets this state again.
    if (c.loaded) {
      SettingLoad(0);
    } else {
      sysenv_unload();
    }
    // Placed after the load so that its output is not counted, and before the answers, which it
    // would erase.
    Clear();
    h_.Calls().Answer("CAudio::Busy", c.busy);
    h_.Calls().Answer("CAudio::PlayStatus", c.playing);
    EXPECT_EQ(AppPlayWavFiles(c.id, -1, -1, c.volume, c.priority), c.result);
    Calls queued;
    // Queries such as Busy are left out; only what is queued is compared.
    for (const std::string& p : Player())
      if (p.rfind("CAudio::Play(", 0) == 0 || p.rfind("CAudio::HighPriorityPlay(", 0) == 0) queued.push_back(p);
    EXPECT_EQ(queued, *c.queued ? Calls{c.queued} : Calls{});
    char skipped[96];
    snprintf(skipped, sizeof(skipped), "AppPlayWav Skipped. Set quick power off. id:%d, priority:%d\n", c.id,
             c.priority);
    // Checked both ways: a row without quick power-off must not log the skip.
    EXPECT_EQ(Logged(skipped), c.quickOff);
    // Just one row meets this condition, so the text can hold id 4 and volume -1. The same call
    // before the load reaches the player with -1.
    bool dropped = c.volume < 0 && c.loaded && !c.quickOff;
    EXPECT_EQ(Logged("AppPlayWav(id:4, volume:-1) load:1, ment:"), dropped);
  }
  h_.State().quickPowerOff = 0;
}

// The volume-0 list is exact: every id in it is heard, no other.
TEST_F(PromptRulesTest, SpeakerOffListIsExact) {
  // Kept ascending, because got is filled in id order and vectors compare element by element.
  const std::vector<int> heard = {1,   2,   3,   4,   5,   6,   8,   9,   10,  11,  12,  16,  24,  25,
                                  30,  31,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  49,  56,
                                  57,  62,  64,  68,  69,  70,  71,  72,  73,  75,  76,  77,  78,  79,
                                  96,  111, 112, 113, 114, 115, 120, 142, 173, 204, 237, 261, 262, 263};
  std::vector<int> got;
  // Touch is left out since its 0 result does not tell whether it was queued.
  for (int id = 0; id < kAppPromptCount; ++id)
    if (id != APP_WAV_TOUCH && AppPlayWavFiles(id, -1, -1, 0, 0) == 1) got.push_back(id);
  EXPECT_EQ(got, heard);
}

// AppPlayWav takes the speaker's volume; the ADAS form puts the ring and the
// alarm at the head; the volume forms pass theirs.
TEST_F(PromptRulesTest, WrappersPassTheirRecords) {
  // Lambdas without captures convert to function pointers, so each row can hold its own call. The
  // 50 in the first two rows is the speaker double's volume; the volume forms must not ask for it,
  // and a stray GetVolume would break the exact match.
  struct Case {
    const char* what;
    int (*call)();
    Calls player;
  } cases[] = {
      {"AppPlayWav", [] { return AppPlayWav(8, 0); }, {"CSpeaker::GetVolume()", "CAudio::Play(8, -1, -1, 50)"}},
      {"AppPlayWavs", [] { return AppPlayWavs(47, 18, -1, 1); },
       {"CSpeaker::GetVolume()", "CAudio::HighPriorityPlay(47, 18, -1, 50)"}},
      {"AppPlayWavVolume", [] { return AppPlayWavVolume(125, 70, 0); }, {"CAudio::Play(125, -1, -1, 70)"}},
      {"AppPlayWavsVolume", [] { return AppPlayWavsVolume(235, 245, 243, 60, 0); },
       {"CAudio::Play(235, 245, 243, 60)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(Player(), c.player);
  }
  // The harness sees the request itself.
  Clear();
  AppPlayWav(61, 0);
  EXPECT_EQ(h_.Prompts(), std::vector<int>{61});
}

// Comparing the whole list fixes the order: with mute 1 the wait comes before Mute, and with 0
// there is no Mute. The battery-check wait logs the same line as the plain one. Single-id removals
// fill the unused slots, so 59 arrives as Delete(59, -1, -1, 0).
TEST_F(PromptRulesTest, WaitsStopsAndRemovals) {
  struct Case {
    const char* what;
    int (*call)();
    int result;
    const char* line;
    Calls player;
  } cases[] = {
      {"wait, no mute", [] { return AppPlayStopWait(0); }, 1, "AppPlayStopWait - Mute:0\n", {"CAudio::WaitEnd()"}},
      {"wait, mute", [] { return AppPlayStopWait(1); }, 1, "AppPlayStopWait - Mute:1\n",
       {"CAudio::WaitEnd()", "CSpeaker::Mute()"}},
      {"power-off wait", [] { return AppPowerOffPlayStopWait(1); }, 1, "AppPowerOffPlayStopWait - Mute:1\n",
       {"CAudio::WaitPowerOffEnd()", "CSpeaker::Mute()"}},
      {"stop now", [] { return AppPlayStopNoWait(0); }, 1, "AppPlayStopNoWait - Mute:0\n", {"CAudio::Stop()"}},
      {"battery-check wait", [] { return AppPlayStopWaitWithBatteryCheck(0); }, 1, "AppPlayStopWait - Mute:0\n",
       {"CAudio::WaitEnd()"}},
      {"wait for a play", [] { return AppPlayWait(); }, 1, "AppPlayWait\n", {"CAudio::WaitPlay()"}},
      {"delete one", [] { return AppDeleteWav(59); }, 1, "", {"CAudio::Delete(59, -1, -1, 0)"}},
      {"delete all", [] { return AppDeleteAllWav(6); }, 1, "", {"CAudio::DeleteAll(6, -1, -1, 0)"}},
      {"delete a range", [] { return AppDeleteRangeWav(75, 79); }, 1, "", {"CAudio::DeleteRange(75, 79)"}},
      {"auto mute", [] { return AppPlayAutoMute(1); }, 1, "", {"CAudio::AutoMute(1)"}},
      {"direct", [] { return AppDirectPlayWav(3); }, 1, "",
       {"CSpeaker::GetVolume()", "CAudio::DirectPlay(3, -1, -1, 50)"}},
      {"direct 2", [] { return AppDirectPlayWav2(1); }, 1, "", {"CAudio::DirectPlay2(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(Player(), c.player);
    // An empty line means the log is not checked, not that it must be empty.
    if (*c.line) {
      EXPECT_TRUE(Logged(c.line)) << h_.Log();
    }
  }
  Clear();
  h_.Calls().Answer("CAudio::PlayStatus", 1);
  EXPECT_TRUE(AppPlayBusy());
  h_.Calls().Answer("CAudio::PlayStatus", 0);
  EXPECT_FALSE(AppPlayBusy());
  // PlayStatus still answers 0 here, so the true result comes from Busy alone.
  h_.Calls().Answer("CAudio::Busy", 1);
  EXPECT_TRUE(AppPlayBusy());
}

// Callers build ids from settings and counts: an id outside the table is
// logged and nothing reaches the player.
TEST_F(PromptRulesTest, IdsOutsideTheTableAreRefused) {
  for (int id : {271, -1, 1000}) {
    SCOPED_TRACE(id);
    Clear();
    EXPECT_EQ(GetWavPathByIndex(id), nullptr);
    EXPECT_EQ(AppPlayWav(id, 0), 0);
    // A valid first id does not excuse a bad second one. In that slot -1 means unused, so 1000
    // takes its place for that pass.
    EXPECT_EQ(AppPlayWavFiles(4, id == -1 ? 1000 : id, -1, 50, 1), 0);
    EXPECT_EQ(AppPlayWavVolume(id, 50, 0), 0);
    EXPECT_EQ(AppDeleteWav(id), 0);
    EXPECT_EQ(AppDeleteAllWav(id), 0);
    EXPECT_EQ(AppDirectPlayWav(id), 0);
    EXPECT_EQ(AppDirectPlayWav2(id), 0);
    Calls queued;
    // The wrapper may read the volume before the id is refused, so that call does not count as
    // reaching the player.
    for (const std::string& p : Player())
      if (p != "CSpeaker::GetVolume()") queued.push_back(p);
    EXPECT_EQ(queued, Calls{});
    EXPECT_TRUE(Logged("invalid prompt id")) << h_.Log();
  }
}

}  // namespace
