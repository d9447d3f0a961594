// Files that are missing, cut, repaired or damaged, and callers that call
// back into the player or end it in the middle of decoding.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bbmedia/avi_reader.h"
#include "player_fixture.h"

namespace pvxtest {
namespace {

// Puts recordings through the player that are absent, cut short, repaired or damaged in chosen
// chunks, and calls the player from its own hooks. Where a test spoils a file, it does so on disk
// before SetMedia; the play is then judged from the log, by the index of a frame and the code its
// picture carries. Damage overwrites chunk data and ExpectSkipped works out which frames may be
// absent because of it, while PlayToEnd runs the plain Play, EOS, Stop sequence. Hooks are set
// before Play, since they run while the play goes on.
class FaultTest : public PlayerTest {
 protected:
  // Overwrites the data of the n-th chunk of a kind after its first keep
  // bytes with a pattern that is no valid picture.
  void Damage(const std::string& board_path, const std::string& id, size_t n, size_t keep = 5) {
    bbmedia::AviFileInfo info;
    ASSERT_EQ(bbmedia::ReadAviFile(Host(board_path), &info), 1);
    // Counts only chunks whose id matches, because the || below stops before seen++ for another
    // id. So n is zero-based within one kind: n = 45 with "00dc" hits the 46th picture of stream
    // 0.
    size_t seen = 0;
    for (const auto& c : info.chunks) {
      if (c.id != id || seen++ != n) continue;
      // At least one byte must be left to overwrite. With a chunk shorter than keep, the unsigned
      // subtraction for junk would wrap to a huge length.
      ASSERT_GT(c.size, keep);
      std::fstream f(Host(board_path), std::ios::in | std::ios::out | std::ios::binary);
      // c.offset is where the chunk's header starts, and 8 skips its id and size. Header, kept
      // bytes and length stay as they were, so the container still reads the same and it is the
      // decoder that meets the damage.
      f.seekp(std::streamoff(c.offset + 8 + keep));
      std::string junk(c.size - keep, '\0');
      // The seed depends on n, so a run repeats byte for byte while two chunks get different junk.
      // The uint32_t arithmetic wraps, which is well defined, and the top byte is used because the
      // low bits of such a generator repeat after short periods.
      uint32_t x = 0x9e3779b9u + uint32_t(n);
      for (char& ch : junk) {
        x = x * 1664525u + 1013904223u;
        ch = char(x >> 24);
      }
      f.write(junk.data(), std::streamsize(junk.size()));
      ASSERT_TRUE(f.good());
      return;
    }
    FAIL() << "no chunk " << id << " " << n;
  }

  // The frames of a track with damaged chunks (one second GOPs): in each
  // group with a damaged frame d, the frames from d to the next key frame are
  // left out. Frame threads may report the failure a few frames early, so
  // up to kThreadSlack good frames before d may be missing too; no other.
  static void ExpectSkipped(const std::vector<Entry>& frames, const std::vector<int64_t>& damaged, int64_t total,
                            int64_t first_code) {
    constexpr int64_t kThreadSlack = 3;
    std::vector<bool> shown(size_t(total), false);
    for (const Entry& f : frames) {
      // Checked before the index is used, as shown has exactly total entries.
      ASSERT_LT(f.index, total);
      EXPECT_FALSE(shown[size_t(f.index)]) << "twice: " << f.index;
      shown[size_t(f.index)] = true;
      // The code is read from the picture itself, so a frame that carries the right index but
      // shows a stale or concealed picture is caught here.
      EXPECT_EQ(f.code, first_code + f.index) << "a picture of another frame at " << f.index;
    }
    for (int64_t i = 0; i < total; ++i) {
      bool must_skip = false, may_skip = false;
      for (int64_t d : damaged) {
        // Whole-number division finds the group: d = 45 gives next_key 60. So 45 to 59 must be
        // missing, 42 to 44 may be, and the rest of the track must be there.
        int64_t next_key = (d / 30 + 1) * 30;
        must_skip |= i >= d && i < next_key;
        // The last condition keeps the slack inside the damaged group. For d = 31 only frame 30
        // may be missing, not 28 or 29, which belong to the group before.
        may_skip |= i >= d - kThreadSlack && i < d && i >= d / 30 * 30;
      }
      if (must_skip) {
        EXPECT_FALSE(shown[size_t(i)]) << "hangs on a damaged frame: " << i;
      } else if (!may_skip) {
        EXPECT_TRUE(shown[size_t(i)]) << "missing: " << i;
      }
    }
  }

  // Plays to the end, unpaced; the frames of track 0.
  std::vector<Entry> PlayToEnd() {
    // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal forms.
    // The log is not cleared here, so a test that plays twice clears it in between; otherwise it
    // would get the frames of both plays together.
    EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
    EXPECT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
    EXPECT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
    return log_.Frames(0);
  }
};

TEST_F(FaultTest, AMissingFileFailsAndLeavesNoThread) {
  std::string good = Record(1, 2);
  ASSERT_FALSE(good.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  // Taken once the player exists, so that the comparison below shows just what the failed SetMedia
  // and Play left running.
  int threads = ThreadCount();
  // The second case puts a good file first: one missing file fails the whole set, and nothing is
  // kept of the file that could be opened.
  const std::vector<std::vector<std::string>> cases = {
      {"/mnt/mmc/Normal/none_FO_N.avi"},
      {good, "/mnt/mmc/Normal/none_FR_N.avi"},
  };
  for (const auto& paths : cases) {
    SCOPED_TRACE(paths.back());
    EXPECT_EQ(SetMedia(paths), PVXPLAYER_ERR_IO);
    EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_ERR_STATE);
    uint64_t ms = 0;
    EXPECT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_ERR_STATE);
    EXPECT_FALSE(pvxplayer_test::GetStats(player_).thread_running);
    EXPECT_EQ(ThreadCount(), threads);
  }
  EXPECT_EQ(log_.Entries().size(), 0u) << "no event";
}

TEST_F(FaultTest, ACutCopyPlaysToItsLastWholeFrameAndTheRepairedOneTheSame) {
  std::string whole_path = Record(2, 10);
  ASSERT_FALSE(whole_path.empty());
  std::string cut = CutCopy(whole_path, 0.6);
  ASSERT_FALSE(cut.empty());
  // The repair works on a second copy, since cut has to stay without an index for the first half
  // of the test.
  std::string repaired = Copy(cut);
  ASSERT_EQ(Repair(repaired), 0);
  // The cut falls anywhere: each stream keeps its whole chunks, and the play
  // ends with the shorter.
  size_t whole[2] = {Chunks(cut, "00dc"), Chunks(cut, "01dc")};
  size_t played = std::min(whole[0], whole[1]);
  ASSERT_GT(played, 150u);
  ASSERT_LT(played, 250u);
  int64_t first = FirstCode(whole_path, 0);

  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({cut}), PVXPLAYER_OK);
  PVXPLAYER_MEDIA_INFO info;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
  EXPECT_EQ(info.indexed, 0);
  for (int s = 0; s < 2; ++s) {
    // Measured from the chunks, not the header's 0 frames.
    EXPECT_EQ(size_t(info.stream[s].frames), whole[s]);
    EXPECT_EQ(info.stream[s].duration, uint32_t(whole[s] * 1000 / 30));
  }
  uint64_t ms = 0;
  ASSERT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
  // Whole-number division: 180 frames give 6000 ms, 181 give 6033.
  EXPECT_EQ(ms, uint64_t(played * 1000 / 30));
  std::vector<Entry> cut_frames = PlayToEnd();
  ASSERT_EQ(cut_frames.size(), played);
  EXPECT_EQ(log_.Frames(1).size(), played);
  for (size_t i = 0; i < cut_frames.size(); ++i) ASSERT_EQ(cut_frames[i].code, first + int64_t(i)) << i;
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
  EXPECT_EQ(log_.Count(PVX_EVT_ERR), 0u);

  log_.Clear();
  ASSERT_EQ(SetMedia({repaired}), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
  EXPECT_EQ(info.indexed, 1);
  std::vector<Entry> repaired_frames = PlayToEnd();
  // Fatal on a mismatch, because the loop below indexes repaired_frames with the positions of
  // cut_frames.
  ASSERT_EQ(repaired_frames.size(), cut_frames.size());
  for (size_t i = 0; i < cut_frames.size(); ++i) EXPECT_EQ(repaired_frames[i].code, cut_frames[i].code) << i;
}

TEST_F(FaultTest, SeeksInACutCopyLandOnKeyFramesOfItsOwn) {
  std::string whole = Record(1, 10);
  ASSERT_FALSE(whole.empty());
  std::string cut = CutCopy(whole, 0.6);
  int64_t first = FirstCode(whole, 0);
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({cut}), PVXPLAYER_OK);
  log_.on_frame = [this](const Entry& e) {
    // Asking from the hook at frame 3 makes sure the play is still going. The target lies beyond
    // frame 3, so the condition is not met a second time.
    if (e.index == 3) {
      EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 2500), PVXPLAYER_OK);
    }
  };
  std::vector<Entry> frames = PlayToEnd();
  std::vector<Entry> after = log_.FramesAfterPos(0);
  ASSERT_FALSE(after.empty()) << "no POS, or no frame after it";
  // 2500 ms is frame 75, between the key frames 60 and 90. Decoding has to start at 60, but the
  // frames before 75 must not be presented after POS.
  EXPECT_EQ(after.front().index, 75);
  EXPECT_EQ(after.front().code, first + 75);
  EXPECT_EQ(log_.Count(PVX_EVT_ERR), 0u);
}

TEST_F(FaultTest, ADamagedChunkSkipsToTheNextKeyFrameWithOneErr) {
  std::string path = Record(2, 4);
  ASSERT_FALSE(path.empty());
  int64_t first = FirstCode(path, 0);
  Damage(path, "00dc", 45);
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  std::vector<Entry> frames = PlayToEnd();
  EXPECT_EQ(log_.Count(PVX_EVT_ERR), 1u);
  ExpectSkipped(frames, {45}, 120, first);
  EXPECT_EQ(log_.Frames(1).size(), 120u) << "the other track is whole";
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
}

TEST_F(FaultTest, ManyDamagedChunksSendAtMostOneErrASecond) {
  std::string path = Record(1, 10);
  ASSERT_FALSE(path.empty());
  std::vector<int64_t> damaged;
  // Frames 5, 35 and so on to 275: one damaged chunk in each of the ten groups. Frame 0 stays
  // whole, so FirstCode can still read it below.
  for (size_t n = 5; n < 300; n += 30) {
    Damage(path, "00dc", n);
    damaged.push_back(int64_t(n));
  }
  int64_t first = FirstCode(path, 0);
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  auto start = std::chrono::steady_clock::now();
  PlayToEnd();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The statistics count the failure of each group, while the events sent for them are limited in
  // rate.
  EXPECT_EQ(pvxplayer_test::GetStats(player_).errors, 10u);
  EXPECT_GE(log_.Count(PVX_EVT_ERR), 1u);
  // One event may come at once and then one for each second passed: a play of 2.5 seconds may send
  // three. The measured time includes Play and Stop, so it errs on the generous side.
  EXPECT_LE(double(log_.Count(PVX_EVT_ERR)), 1 + seconds);
  ExpectSkipped(log_.Frames(0), damaged, 300, first);
}

TEST_F(FaultTest, ACallbackThatCallsThePlayerDoesNotDeadlock) {
  std::string path = Record(1, 3);
  ASSERT_FALSE(path.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  std::atomic<int> calls{0};
  log_.on_event = [&](int event) {
    uint64_t ms;
    EXPECT_EQ(PVXPLAYER_GetPlayPos(player_, &ms), PVXPLAYER_OK);
    EXPECT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
    PVXPLAYER_MEDIA_INFO info;
    EXPECT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
    if (event == PVX_EVT_EOS) {
      // Those that wait for the play thread refuse on it.
      EXPECT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_ERR_STATE);
      EXPECT_EQ(PVXPLAYER_Reset(player_), PVXPLAYER_ERR_STATE);
      EXPECT_EQ(PVXPLAYER_Deinit(player_), PVXPLAYER_ERR_STATE);
    }
    ++calls;
  };
  log_.on_frame = [&](const Entry& e) {
    uint64_t ms;
    EXPECT_EQ(PVXPLAYER_GetPlayPos(player_, &ms), PVXPLAYER_OK);
    // The position already belongs to the frame being handed over: frame 31 gives 1033 ms.
    EXPECT_EQ(ms, uint64_t(e.index * 1000 / 30));
    // The jump to frame 60 skips ahead of 30, so the seek is asked for once and adds exactly one
    // POS to the count below.
    if (e.index == 30) {
      EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 2000), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  EXPECT_EQ(calls.load(), 4) << "START, POS, EOS, STOP";
}

TEST_F(FaultTest, FourTracksEndedInTheMiddleOfDecoding) {
  std::string path = Record(4, 3);
  ASSERT_FALSE(path.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  int threads = ThreadCount();
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  PVXPLAYER_MEDIA_INFO info;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
  EXPECT_EQ(info.videoCount, 4);
  pvxplayer_test::SetDecoderThreads(player_, 3);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    log_.Clear();
    ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
    // The tracks take turns, so twelve frames of the last track mean that the other three have
    // theirs too.
    ASSERT_TRUE(log_.WaitFor([](const std::vector<Entry>& es) { return PlayLog::FramesOf(es, 3).size() >= 12; }));
    ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
    for (int t = 0; t < 4; ++t) EXPECT_GE(log_.Frames(t).size(), 12u);
    EXPECT_EQ(ThreadCount(), threads) << "decoder threads are gone";
  }
  // Deinit in the middle of a play joins it; nothing comes after it.
  log_.Clear();
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitFor([](const std::vector<Entry>& es) { return PlayLog::FramesOf(es, 3).size() >= 12; }));
  ASSERT_EQ(PVXPLAYER_Deinit(player_), PVXPLAYER_OK);
  // The handle is dead after Deinit; clearing the member leaves no stale one behind.
  player_ = nullptr;
  size_t entries = log_.Entries().size();
  EXPECT_EQ(ThreadCount(), threads);
  // Unlike Stop, ending the player in the middle of a play sends no STOP event.
  EXPECT_EQ(log_.Count(PVX_EVT_STOP), 0u);
  EXPECT_EQ(log_.Entries().size(), entries);
}

}  // namespace
}  // namespace pvxtest
