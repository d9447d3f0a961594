// The microphone driver on the simulated codec: any volume above 0 switches
// the capture path on at its fixed levels, 0 and Mute switch it off.
#include "drivers/mic/mic.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/mixer/sound_test_board.h"

namespace {

class MicTest : public drvtest::SoundBoardTest {
 protected:
  void SetUp() override {
    SoundBoardTest::SetUp();
    // The empty hook replaces the mixer's pauses, so switching the path costs the test no waiting;
    // TearDown hands back nullptr before the base class takes the board down.
    AlsaMixerSetPauseForTest([](int) {});
  }
  void TearDown() override {
    AlsaMixerSetPauseForTest(nullptr);
    SoundBoardTest::TearDown();
  }
  const std::vector<long> kOn{1, 160, 3, 160};
  const std::vector<long> kOff{0, 0, 0, 0};
};

TEST_F(MicTest, PathOnAtAnyVolumeOffAtZeroAndMuted) {
  CMic mic(14, "Mic Driver");
  EXPECT_EQ(mic.GetVolume(), 100);
  EXPECT_EQ(mic.GetMute(), 0);
  EXPECT_EQ(MicPath(), kOn) << "on after construction";

  mic.SetVolume(0);
  EXPECT_EQ(MicPath(), kOff);
  mic.SetVolume(37);
  std::vector<long> at37 = MicPath();
  // Going through 0 first switches the path off, so the comparison below sees what SetVolume(100)
  // wrote and not settings left over from 37.
  mic.SetVolume(0);
  mic.SetVolume(100);
  EXPECT_EQ(MicPath(), at37) << "37 and 100 give the same settings";
  EXPECT_EQ(at37, kOn);

  mic.Mute();
  EXPECT_EQ(mic.GetMute(), 1);
  EXPECT_EQ(mic.GetVolume(), 100) << "the volume stays";
  EXPECT_EQ(MicPath(), kOff);
  mic.Unmute();
  EXPECT_EQ(mic.GetMute(), 0);
  EXPECT_EQ(MicPath(), kOn);

  // Unmute must not switch the path on by itself while the volume is 0; Init then restores volume
  // 100 and with it the path.
  mic.SetVolume(0);
  mic.Mute();
  mic.Unmute();
  EXPECT_EQ(MicPath(), kOff) << "unmuted at volume 0";
  EXPECT_EQ(mic.Init(), 1);
  EXPECT_EQ(mic.GetVolume(), 100);
  EXPECT_EQ(MicPath(), kOn);
}

}  // namespace
