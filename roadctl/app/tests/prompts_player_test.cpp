// The prompt wrappers on the real prompt player (not enabled, so its queue
// stays to be seen), and its direct play on a laid-out board root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/audio/audio.h"
#include "drivers/manager/device_drv.h"
#include "drivers/speaker/speaker.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app_state.h"
#include "roadctl/app_wav.h"

namespace {

class PromptPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDefaultSetting();
    AppGetPrivateState().quickPowerOff = 0;
    speakerDrv = &speaker_;
    audioDrv = &audio_;
    audio_.SetPromptPaths(GetWavPathText);
  }
  void TearDown() override {
    audioDrv = nullptr;
    speakerDrv = nullptr;
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (const WAV_FILE& e : audio_.Queued()) ids.push_back(e.id);
    return ids;
  }

  ctltest::AppTestBoard board_;
  CSpeaker speaker_{DRIVER_ID_SPEAKER, "Speaker Driver"};
  CAudio audio_{DRIVER_ID_AUDIO, &speaker_, "Audio Driver"};
};

TEST_F(PromptPlayerTest, PriorityGoesToTheHeadInOrder) {
  ASSERT_EQ(AppPlayWav(9, 0), 1);
  ASSERT_EQ(AppPlayWavFiles(3, 4, 5, 50, 1), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 9}));
  ASSERT_EQ(AppPlayWav(8, 0), 1);
  ASSERT_EQ(AppPlayWavs(47, 18, -1, 1), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{47, 18, 3, 4, 5, 9, 8}));
  // The touch sound is dropped while anything is queued.
  EXPECT_EQ(AppPlayWav(52, 0), 0);
  EXPECT_EQ(Ids().size(), 7u);
  ASSERT_EQ(AppDeleteAllWav(4), 1);
  ASSERT_EQ(AppDeleteWav(47), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{18, 3, 5, 9, 8}));
  AppPlayStopNoWait(0);
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(AppPlayBusy());
}

// Prompt 1 only, with "aplay -t wav" on the board path of its file.
TEST_F(PromptPlayerTest, DirectPlay2RunsThePlayerOnTheFile) {
  ASSERT_TRUE(board_.Exists(GetWavPathByIndex(1)));
  EXPECT_EQ(AppDirectPlayWav2(4), 1);
  EXPECT_TRUE(board_.Calls("aplay").empty());
  EXPECT_EQ(AppDirectPlayWav2(1), 1);
  std::vector<sim::Call> calls = board_.Calls("aplay");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"aplay", "-t", "wav", board_.Host(GetWavPathByIndex(1))}));
}

// A prompt file missing on the board is the player's error line.
TEST_F(PromptPlayerTest, MissingFileIsLogged) {
  ctltest::StdoutCapture out;
  ASSERT_EQ(unlink(board_.Host(GetWavPathByIndex(1)).c_str()), 0);
  EXPECT_EQ(AppDirectPlayWav2(1), 1);
  EXPECT_TRUE(board_.Calls("aplay").empty());
  EXPECT_NE(out.Take().find("File is not exist. ID:1"), std::string::npos);
}

}  // namespace
