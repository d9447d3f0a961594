// The prompt player: its queue stepped pass by pass, and its plays on the
// simulated board (the aplay stand-in, the speaker on the simulated codec).
#include "drivers/audio/audio.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_testkit.h"
#include "board/board_command.h"
#include "drivers/base/stepped_driver.h"
#include "drivers/mixer/sound_test_board.h"
#include "drivers/speaker/speaker.h"
#include "libqjutil/qjutil_test_clock.h"
#include "sim/standin.h"

namespace {

using ctltest::StdoutCapture;
using Sets = drvtest::SoundBoardTest::Sets;

WAV_FILE Wav(int id, int id2, int id3, int volume) {
  WAV_FILE w;
  w.id = id;
  w.id2 = id2;
  w.id3 = id3;
  w.volume = volume;
  return w;
}

WAV_FILE One(int id, int volume = 80) { return Wav(id, -1, -1, volume); }

// Reads each entry's first id only. That is enough here, because Play and HighPriorityPlay split a
// record into entries of one prompt each.
std::vector<int> Ids(CAudio& a) {
  std::vector<int> ids;
  for (const WAV_FILE& e : a.Queued()) ids.push_back(e.id);
  return ids;
}

// Pads the number to three digits, so 4 gives prompt004.wav; the muted test cuts its number out of
// the last seven characters. It is a plain function because SetPromptPaths takes a function
// pointer.
std::string PromptPath(int id) {
  char path[96];
  snprintf(path, sizeof(path), "/mnt/blackbox/res/rova_no_lcd_e/wav/prompt%03d.wav", id);
  return path;
}

// ---------------------------------------------------------------- queue

class AudioQueueTest : public drvtest::SteppedDriverTest {
 protected:
  // The speaker is null, as no test of this group lets an entry get as far as being played.
  CAudio audio_{0, nullptr, "Audio Driver"};
};

TEST_F(AudioQueueTest, PushesInOrderAtTheRecordsVolume) {
  // Ids 12 and 7 become two entries and the -1 is skipped, hence the count 2. Each entry carries
  // the record's volume and has its other ids cleared.
  EXPECT_EQ(audio_.Play(Wav(12, 7, -1, 80)), 2);
  EXPECT_EQ(Ids(audio_), (std::vector<int>{12, 7}));
  for (const WAV_FILE& e : audio_.Queued()) {
    EXPECT_EQ(e.volume, 80);
    EXPECT_EQ(e.id2, -1);
    EXPECT_EQ(e.id3, -1);
  }
  audio_.Clear();
  // A -1 in first place is skipped and does not end the record: 7 is still queued.
  EXPECT_EQ(audio_.Play(Wav(-1, 7, -1, 80)), 1);
  EXPECT_EQ(Ids(audio_), std::vector<int>{7});
  EXPECT_EQ(audio_.Busy(), 1);

  audio_.Clear();
  audio_.Play(One(9));
  // The three prompts go ahead of 9 without being reversed, giving 3, 4, 5, 9. The volume belongs
  // to the entry, so 9 keeps its 80.
  EXPECT_EQ(audio_.HighPriorityPlay(Wav(3, 4, 5, 60)), 4);
  EXPECT_EQ(Ids(audio_), (std::vector<int>{3, 4, 5, 9}));
  EXPECT_EQ(audio_.Queued()[0].volume, 60);
  EXPECT_EQ(audio_.Queued()[3].volume, 80);
}

TEST_F(AudioQueueTest, AFullQueueDropsItsHeadOrItsTail) {
  // Fills the queue exactly, with ids 100 to 119.
  for (int i = 0; i < CAudio::kQueueSize; ++i) audio_.Play(One(100 + i));
  StdoutCapture out;
  // 100 is dropped to make room, which leaves 101 to 119 and then 1; the count stays 20.
  EXPECT_EQ(audio_.Play(One(1)), 20);
  EXPECT_NE(out.Take().find("[QUEUE] Queue Overflow - top:19, id:1, volume:80"), std::string::npos);
  std::vector<int> ids = Ids(audio_);
  EXPECT_EQ(ids.front(), 101) << "the next to play went";
  EXPECT_EQ(ids.back(), 1);

  // Here the tail gives way. That is the 1 just added, so the queue is 2 and then 101 to 119.
  EXPECT_EQ(audio_.HighPriorityPlay(One(2)), 20);
  ids = Ids(audio_);
  EXPECT_EQ(ids.front(), 2);
  EXPECT_EQ(ids[1], 101);
  EXPECT_EQ(ids.back(), 119) << "the newest went";
  EXPECT_EQ(audio_.Empty(), 20);
}

TEST_F(AudioQueueTest, Deletes) {
  struct Case {
    const char* what;
    std::vector<int> queue;
    std::function<int(CAudio&)> call;
    // 1 means the queue had entries, even when none matched; -1 is kept for an empty queue.
    int result;
    std::vector<int> left;
  } cases[] = {
      {"DeleteAll", {5, 5, 7, 5}, [](CAudio& a) { return a.DeleteAll(One(5)); }, 1, {7}},
      {"Delete the first", {5, 7, 5}, [](CAudio& a) { return a.Delete(One(5)); }, 1, {7, 5}},
      {"Delete of none queued", {7, 8}, [](CAudio& a) { return a.Delete(One(5)); }, 1, {7, 8}},
      {"Delete on empty", {}, [](CAudio& a) { return a.Delete(One(5)); }, -1, {}},
      {"DeleteAll on empty", {}, [](CAudio& a) { return a.DeleteAll(One(5)); }, -1, {}},
      {"DeleteRange", {3, 9, 4, 6, 5, 2}, [](CAudio& a) { return a.DeleteRange(One(3), One(5)); }, 1, {9, 6, 2}},
      {"DeleteRange on empty", {}, [](CAudio& a) { return a.DeleteRange(One(3), One(5)); }, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one driver, so what the case before left must go first.
    audio_.Clear();
    for (int id : c.queue) audio_.Play(One(id));
    EXPECT_EQ(c.call(audio_), c.result);
    EXPECT_EQ(Ids(audio_), c.left);
  }
}

TEST_F(AudioQueueTest, EntriesOfNoVolumeAreTakenAndNotPlayed) {
  audio_.Enable();
  // Two entries at volume 0, and the next line puts one at -3 ahead of them: three in the queue.
  audio_.Play(Wav(4, 5, -1, 0));
  audio_.HighPriorityPlay(Wav(6, -1, -1, -3));
  StdoutCapture out;
  // A pass takes one entry, so three passes empty the queue.
  for (int i = 0; i < 3; ++i) audio_.Pass();
  EXPECT_EQ(audio_.Busy(), 0);
  EXPECT_EQ(audio_.PlayStatus(), 0);
  EXPECT_EQ(audio_.GetPlayID(), -1);
  EXPECT_EQ(out.Take().find("File is not exist"), std::string::npos) << "not even looked for";
}

// ---------------------------------------------------------------- playing

class AudioPlayTest : public drvtest::SoundBoardTest {
 protected:
  void SetUp() override {
    SoundBoardTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone; without this check the
    // lines below would run on a board that is not ready.
    if (HasFatalFailure()) return;
    Execute("sound speed 0");
    // Prompt 7 gets no file on purpose; the order test uses it as the missing one.
    for (int id : {1, 4, 5, 49}) Execute("wav " + PromptPath(id) + " 200 440");
    speaker_ = std::make_unique<CSpeaker>(13, "Speaker Driver");
    audio_ = std::make_unique<CAudio>(0, speaker_.get(), "Audio Driver");
    // The paths are set before Enable, as the worker may take an entry as soon as it is enabled.
    audio_->SetPromptPaths(PromptPath);
    audio_->Enable();
    // Drops the mixer sets made while the drivers were built, so that a test compares only its
    // own.
    TakeSets();
  }
  void TearDown() override {
    // The player goes before the speaker, because its worker uses the speaker through a raw
    // pointer. The pause and the clock are put back once no worker can be using them.
    audio_.reset();
    speaker_.reset();
    CAudio::SetPauseForTest(nullptr);
    Clock_TestStop();
    SoundBoardTest::TearDown();
  }
  // The arguments of each recorded aplay call in order, including players that a test started
  // itself.
  std::vector<std::vector<std::string>> PlayerCalls() {
    std::vector<std::vector<std::string>> calls;
    for (const sim::Call& c : sim::ReadCalls(b().root()))
      if (c.name == "aplay") calls.push_back(c.argv);
    return calls;
  }
  std::string Host(int id) { return b().Host(PromptPath(id)); }
  // Counts its own 5 ms sleeps and reads no clock, so it also ends while the test clock stands
  // still. The default 10000 ms makes 2000 tries, and one more after the last sleep.
  bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 5) {
      if (done()) return true;
      usleep(5000);
    }
    return done();
  }
  // The wanted end is captured by value, since the returned function outlives the parameter.
  std::function<bool(const sim::Event&)> Sound(const std::string& end) {
    return [end](const sim::Event& e) { return e.src == "sound" && e.Str("end") == end; };
  }

  std::unique_ptr<CSpeaker> speaker_;
  std::unique_ptr<CAudio> audio_;
};

// Unmuted: the prompt's volume goes to the speaker before it plays and stays
// (no TempMute); the power-off prompts run as "aplay -t wav FILE"; a missing
// file is logged and the queue goes on.
TEST_F(AudioPlayTest, PromptsPlayInOrderAtTheirVolume) {
  StdoutCapture out;
  audio_->Play(Wav(4, 7, 1, 80));
  audio_->Play(Wav(49, -1, -1, 80));
  // Volume 0: this entry is dropped, so 5 is absent from the calls expected below.
  audio_->Play(Wav(5, -1, -1, 0));
  EXPECT_EQ(audio_->WaitEnd(), 1);
  std::vector<std::vector<std::string>> want = {
      {"aplay", "-twav", Host(4)}, {"aplay", "-t", "wav", Host(1)}, {"aplay", "-t", "wav", Host(49)}};
  EXPECT_EQ(PlayerCalls(), want);
  // One set for three prompts: they share volume 80, which is level 24, and the level is not taken
  // back in between.
  EXPECT_EQ(TakeSets(), (Sets{{"lineout volume", 24}}));
  EXPECT_EQ(Level(), 24);
  EXPECT_EQ(speaker_->GetVolume(), 50) << "the user's volume stays";
  EXPECT_NE(out.Take().find("File is not exist. ID:7, volume:80, path:" + PromptPath(7)), std::string::npos);
  EXPECT_EQ(audio_->PlayStatus(), 0);
  EXPECT_EQ(audio_->GetPlayID(), -1);
}

// Muted: the temporary volume is set before the prompt and taken back after it.
TEST_F(AudioPlayTest, AMutedSpeakerIsMutedAgainAfterEachPrompt) {
  // Volume 0 is what mutes the speaker; GetMute confirms at the end that it is muted again.
  speaker_->SetVolume(0);
  TakeSets();
  // Marks where the test's own events begin; the loop below skips the earlier ones.
  size_t first = b().EventCount();
  audio_->Play(Wav(4, 5, -1, 60));
  EXPECT_EQ(audio_->WaitEnd(), 1);
  // Volume 60 is level 18. Each of the two prompts raises the level and takes it back, so there
  // are four sets and not two.
  EXPECT_EQ(TakeSets(), (Sets{{"lineout volume", 18}, {"lineout volume", 0}, {"lineout volume", 18},
                              {"lineout volume", 0}}));
  // The sets alone do not show when the prompts played, so both kinds of event go into one list in
  // the order of the board's log.
  std::vector<std::string> order;
  for (const sim::Event& e : b().Events()) {
    if (e.index < first) continue;
    // The last seven characters are like "004.wav", and the first three of them are the number.
    if (e.src == "sound") order.push_back("play " + e.Str("file").substr(e.Str("file").size() - 7, 3));
    if (e.src == "mixer" && e.Str("control") == "lineout volume") order.push_back("level " + std::to_string(e.Int("value")));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"level 18", "play 004", "level 0", "level 18", "play 005", "level 0"}));
  EXPECT_EQ(speaker_->GetMute(), 1);
}

// A path function is a plain pointer and can capture nothing, so it reaches the driver through
// this global.
CAudio* g_audio = nullptr;
std::vector<std::pair<int, int>> g_at_path;  // status and id while the file is looked up

// Called by the driver while it prepares an entry, so it sees the state between taking the entry
// and starting its player.
std::string RecordingPath(int id) {
  g_at_path.emplace_back(g_audio->PlayStatus(), g_audio->GetPlayID());
  return PromptPath(id);
}

// Starting (2), playing (1), idle (0); Stop ends this driver's player only.
TEST_F(AudioPlayTest, StopEndsItsOwnPlayerAndEmptiesTheQueue) {
  Execute("sound hang on");
  g_audio = audio_.get();
  g_at_path.clear();
  audio_->SetPromptPaths(RecordingPath);
  // A second aplay that the driver did not start; Stop must leave it alone.
  int outside = BoardCommand("aplay").Arg("-twav").Path(PromptPath(5)).Start();
  ASSERT_GT(outside, 0);
  audio_->Play(Wav(4, 5, 1, 80));
  ASSERT_TRUE(WaitFor([&] { return audio_->PlayStatus() == 1; }));
  EXPECT_EQ(audio_->GetPlayID(), 4);
  // One lookup so far, for prompt 4: the status was already 2 while the id was still -1. Entries 5
  // and 1 wait in the queue.
  EXPECT_EQ(g_at_path, (std::vector<std::pair<int, int>>{{2, -1}}));
  EXPECT_EQ(Ids(*audio_), (std::vector<int>{5, 1}));
  // The outside player and prompt 4's. Both must be recorded before Stop, so that the count of 2
  // further down proves that nothing more was started.
  ASSERT_TRUE(WaitFor([&] { return PlayerCalls().size() == 2; }));

  EXPECT_EQ(audio_->Stop(), 1);
  EXPECT_EQ(audio_->Busy(), 0);
  sim::Event e;
  // The first sound ended by a signal has to be prompt 4; had Stop ended the outside player,
  // prompt 5 could show up here.
  ASSERT_TRUE(b().WaitEvent(Sound("signal"), 10000, nullptr, &e));
  EXPECT_EQ(e.Str("file"), PromptPath(4));
  EXPECT_EQ(audio_->WaitEnd(), 1);
  EXPECT_EQ(audio_->PlayStatus(), 0);
  EXPECT_EQ(audio_->GetPlayID(), -1);
  // Signal 0 is not delivered; the call only tells whether the process exists.
  EXPECT_EQ(kill(outside, 0), 0) << "the other player keeps playing";
  EXPECT_EQ(PlayerCalls().size(), 2u) << "nothing more played";
  kill(outside, SIGTERM);
  // Searches from behind the event already found, or prompt 4's end would match again.
  size_t from = e.index + 1;
  ASSERT_TRUE(b().WaitEvent(Sound("signal"), 10000, &from, &e));
  EXPECT_EQ(e.Str("file"), PromptPath(5));
}

int g_steps = 0;
int g_idle_steps = 0;

// The waits on a test clock that only their steps move, the wall clock set
// an hour forth and two back meanwhile: a hanging player times them out
// after their limit in their steps, whatever the wall clock does.
TEST_F(AudioPlayTest, WaitsTimeOutOnTheMonotonicClock) {
  Execute("sound hang on");
  audio_->Play(One(4));
  // The player must be running before the clock is replaced, so that the waits below meet a prompt
  // that does not end.
  ASSERT_TRUE(WaitFor([&] { return audio_->PlayStatus() == 1; }));
  Clock_TestStart(1700000000000, 5000);
  // Moves the test clock in place of sleeping, so a 30 s limit passes without 30 s of real
  // waiting.
  CAudio::SetPauseForTest([](int ms) {
    Clock_TestAdvanceMs(ms);
    if (++g_steps == 5) Clock_TestStepWallMs(3600000);
    if (g_steps == 10) Clock_TestStepWallMs(-7200000);
  });
  struct Case {
    const char* what;
    std::function<int(CAudio&)> wait;
    // The limit of 30000 ms divided by the step: 300 steps of 100 ms, or 3000 of 10 ms.
    int steps;
  } cases[] = {{"WaitEnd", [](CAudio& a) { return a.WaitEnd(); }, 300},
               {"WaitPowerOffEnd", [](CAudio& a) { return a.WaitPowerOffEnd(); }, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the count anew for each case, which also makes the wall clock jump again at steps 5
    // and 10.
    g_steps = 0;
    StdoutCapture out;
    EXPECT_EQ(c.wait(*audio_), 0);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_NE(out.Take().find("Wait Stop...time out."), std::string::npos);
  }
  audio_->Stop();
  // The prompt thread sees its player end on its own time.
  ASSERT_TRUE(WaitFor([&] { return audio_->PlayStatus() != 1; }));
  g_steps = 0;
  // Stop has emptied the queue and nothing plays, so no prompt can start and the full limit is
  // used.
  EXPECT_EQ(audio_->WaitPlay(), 0);
  EXPECT_EQ(g_steps, 20) << "200 ms in 10 ms steps";
}

// The end is seen at the first step after the last prompt.
TEST_F(AudioPlayTest, WaitEndReturnsAtTheStepAfterTheLastPrompt) {
  Execute("sound speed 1");
  g_audio = audio_.get();
  g_steps = g_idle_steps = 0;
  // This pause really sleeps, since the prompts have to play out meanwhile. It also counts the
  // steps that begin with the driver already idle.
  CAudio::SetPauseForTest([](int ms) {
    ++g_steps;
    if (g_audio->PlayStatus() == 0 && !g_audio->Busy()) ++g_idle_steps;
    usleep(static_cast<useconds_t>(ms) * 1000);
  });
  audio_->Play(Wav(4, 5, -1, 80));
  EXPECT_EQ(audio_->WaitEnd(), 1);
  EXPECT_EQ(PlayerCalls().size(), 2u) << "both played";
  EXPECT_GT(g_steps, 0);
  // One idle step is allowed, because the last prompt may end between the wait's check and its
  // pause. A second would mean that the check missed the end.
  EXPECT_LE(g_idle_steps, 1);
}

// A player that cannot start loses its entry only.
TEST_F(AudioPlayTest, AFailedStartLosesOnlyThatEntry) {
  std::string player = b().Host("/usr/bin/aplay");
  // Without the program the start fails with error 2, which the log line below must carry.
  ASSERT_EQ(unlink(player.c_str()), 0);
  StdoutCapture out;
  audio_->Play(One(4));
  EXPECT_EQ(audio_->WaitEnd(), 1);
  EXPECT_NE(out.Take().find("fork error. pid:-1, error:2(No such file or directory)"), std::string::npos);
  EXPECT_EQ(audio_->GetPlayID(), -1);
  std::filesystem::create_symlink(std::string(BB_BIN_DIR) + "/boardsim", player);
  audio_->Play(One(5));
  EXPECT_EQ(audio_->WaitEnd(), 1);
  // Prompt 4 never reached a player and left no call; prompt 5 shows that the worker carried on.
  EXPECT_EQ(PlayerCalls(), (std::vector<std::vector<std::string>>{{"aplay", "-twav", Host(5)}}));
}

}  // namespace
