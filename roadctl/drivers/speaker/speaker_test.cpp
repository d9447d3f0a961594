// The speaker driver on the simulated codec: the user's volume, the mute
// flag and a prompt's temporary volume, step by step.
#include "drivers/speaker/speaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "drivers/mixer/sound_test_board.h"

namespace {

using Sets = drvtest::SoundBoardTest::Sets;

class SpeakerTest : public drvtest::SoundBoardTest {};

TEST_F(SpeakerTest, StartsAtFiftyUnmutedWithoutInit) {
  CSpeaker s(13, "Speaker Driver");
  EXPECT_EQ(s.GetVolume(), 50);
  EXPECT_EQ(s.GetMute(), 0);
  // The levels expected in these tests fit volume * 31 / 100 cut to a whole number: 50 gives 15.5,
  // so 15, and 100 gives 31.
  EXPECT_EQ(Level(), 15);
  EXPECT_EQ(s.IsEnable(), 0);
  // Muting first gives Init something to undo; otherwise the two checks after it would already
  // hold from the constructor.
  s.Mute();
  EXPECT_EQ(s.Init(), 1);
  EXPECT_EQ(s.GetMute(), 0);
  EXPECT_EQ(Level(), 15);
}

// Each step: the call, its result (-9: none), then volume, mute and the
// codec's level.
TEST_F(SpeakerTest, VolumeMuteAndTemporaryVolume) {
  // One speaker runs through the whole table, so each row starts from the state the row before it
  // left. Moving or adding a row changes what the later rows must expect.
  CSpeaker s(13, "Speaker Driver");
  struct Step {
    const char* what;
    std::function<int()> call;
    int result, volume, mute;
    long level;
  } steps[] = {
      {"SetVolume(0) mutes", [&] { s.SetVolume(0); return -9; }, -9, 0, 1, 0},
      {"Unmute at volume 0 is skipped", [&] { return s.Unmute(); }, 0, 0, 1, 0},
      {"SetTempVolume while muted", [&] { return s.SetTempVolume(30); }, 1, 0, 1, 9},
      {"TempMute", [&] { s.TempMute(); return -9; }, -9, 0, 1, 0},
      {"TempUnmute restores 30", [&] { s.TempUnmute(); return -9; }, -9, 0, 1, 9},
      {"Mute again is skipped", [&] { return s.Mute(); }, 0, 0, 1, 9},
      {"SetVolume(60) unmutes", [&] { s.SetVolume(60); return -9; }, -9, 60, 0, 18},
      {"the same temporary volume", [&] { return s.SetTempVolume(60); }, 0, 60, 0, 18},
      {"a prompt's volume", [&] { return s.SetTempVolume(80); }, 0, 60, 0, 24},
      {"it twice", [&] { return s.SetTempVolume(80); }, 0, 60, 0, 24},
      {"a temporary 0", [&] { return s.SetTempVolume(0); }, 0, 60, 0, 0},
      {"Mute", [&] { return s.Mute(); }, 1, 60, 1, 0},
      {"Unmute", [&] { return s.Unmute(); }, 1, 60, 0, 18},
      {"Unmute again is skipped", [&] { return s.Unmute(); }, 0, 60, 0, 18},
      {"SetVolumeWithoutMute(0)", [&] { s.SetVolumeWithoutMute(0); return -9; }, -9, 0, 0, 0},
      {"SetVolumeWithoutMute(100)", [&] { s.SetVolumeWithoutMute(100); return -9; }, -9, 100, 0, 31},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The call has to run before the getters, which then show its effect. For the temporary 30
    // while muted it returns the mute flag 1, and the level becomes 9 although the user's volume
    // stays 0.
    EXPECT_EQ(step.call(), step.result);
    EXPECT_EQ(s.GetVolume(), step.volume);
    EXPECT_EQ(s.GetMute(), step.mute);
    EXPECT_EQ(Level(), step.level);
  }
}

TEST_F(SpeakerTest, TheSameTemporaryVolumeUnmutedSetsNothing) {
  CSpeaker s(13, "Speaker Driver");
  // Drops the sets made by the constructor, so the comparison below covers SetTempVolume alone.
  TakeSets();
  EXPECT_EQ(s.SetTempVolume(50), 0);
  EXPECT_EQ(TakeSets(), Sets{});
}

// The stored values stay whatever the mixer answers; a later call retries.
TEST_F(SpeakerTest, AFailingMixerKeepsTheStoredValues) {
  // The failure must be in place before the speaker is built, since the constructor already sets
  // the level.
  Execute("mixer fail lineout volume");
  CSpeaker s(13, "Speaker Driver");
  EXPECT_EQ(s.GetVolume(), 50);
  EXPECT_EQ(s.GetMute(), 0);
  EXPECT_EQ(Level(), 0);
  Execute("mixer restore lineout volume");
  // The flag already says unmuted, so Unmute skips here and the level comes from the last step of
  // SetVolume: 70 * 31 / 100 is 21.7, so 21.
  s.SetVolume(70);
  EXPECT_EQ(Level(), 21);
}

}  // namespace
