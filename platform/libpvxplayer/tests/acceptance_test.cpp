// The recorder's own tool makes the recording; the player opens it by its
// board path.
#include "player_fixture.h"

namespace pvxtest {
namespace {

using AcceptanceTest = PlayerTest;

TEST_F(AcceptanceTest, ARecordingOfTheRecorderPlaysSeeksAndItsCutCopyEnds) {
  std::vector<std::string> files = Recsynth(
      {"--channels", "2", "--size", "640x360", "--seconds", "10", "--out", "/mnt/mmc/Normal", "--fast"});
  ASSERT_EQ(files.size(), 1u);
  const std::string& path = files[0];
  ASSERT_EQ(path.rfind("/mnt/mmc/Normal/", 0), 0u) << path;
  int64_t first = FirstCode(path, 0);
  ASSERT_GE(first, 0);

  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  // Asks for the seek from inside the frame callback, at the second frame, so that play is under
  // way when the position changes.
  log_.on_frame = [this](const Entry& e) {
    if (e.track == 0 && e.index == 1) {
      EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 5000), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  std::vector<Entry> after = log_.FramesAfterPos(0);
  ASSERT_FALSE(after.empty());
  // Five seconds at 30 frames a second are 150 frames, and the block codes rise by one a frame.
  EXPECT_EQ(after.front().code, first + 150);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);

  std::string cut = CutCopy(path, 0.6);
  ASSERT_FALSE(cut.empty());
  // The hook would seek again at index 1 of the cut copy, so it goes before the second play.
  log_.on_frame = nullptr;
  log_.Clear();
  ASSERT_EQ(SetMedia({cut}), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
  EXPECT_EQ(log_.Count(PVX_EVT_ERR), 0u);
  std::vector<Entry> frames = log_.Frames(0);
  ASSERT_GT(frames.size(), 150u);
  // Holds only when no frame is lost or repeated: 180 frames, for instance, must end at first +
  // 179.
  EXPECT_EQ(frames.back().code, first + int64_t(frames.size()) - 1);
}

}  // namespace
}  // namespace pvxtest
