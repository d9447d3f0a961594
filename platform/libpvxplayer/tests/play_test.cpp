// Recordings of the media core played through the library: the media
// information, unpaced play of every frame, seeks and jumps, pause, stop and
// reset, files of unequal length, and H.265.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <fstream>

#include "avi_builder.h"
#include "bbmedia/avi_reader.h"
#include "bbmedia/synth_camera.h"
#include "player_fixture.h"

// libx265 keeps some of its encoder's blocks until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace pvxtest {
namespace {

// Plays good recordings from start to end and checks what the player reports and presents. A test
// sets its hooks, gives the media with SetMedia, calls Play and then waits on the log, which
// collects events and frames from the play thread. Frames are compared by index and by the code in
// their picture, at 30 frames a second, so n seconds mean 30n frames and frame i stands at i *
// 1000 / 30 ms. Most plays are unpaced to be quick; paced ones are used where time itself matters.
// Calls that need a running play are often made from a frame hook, where the play cannot have
// ended yet.
constexpr int64_t kFrameMs = 34;  // one frame at 30 a second, rounded up

class PlayTest : public PlayerTest {};

// Index and code of every frame of a track follow on from the first.
void ExpectConsecutive(const std::vector<Entry>& frames, int64_t first_index, int64_t first_code, size_t count) {
  // Fatal checks stop at the first mismatch; after one lost frame the later ones would be reported
  // as well. The code is compared beside the index, so a wrong picture under a right index fails
  // too.
  ASSERT_EQ(frames.size(), count);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].index, first_index + int64_t(i)) << "frame " << i;
    ASSERT_EQ(frames[i].code, first_code + int64_t(i)) << "frame " << i;
  }
}

TEST_F(PlayTest, MediaInformationOfOneFileWithTwoStreams) {
  std::string path = Record(2, 10);
  ASSERT_FALSE(path.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  // Before Play.
  PVXPLAYER_MEDIA_INFO info;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
  EXPECT_EQ(info.videoCount, 2);
  EXPECT_EQ(info.indexed, 1);
  EXPECT_NEAR(double(info.duration), 10000, kFrameMs);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(info.stream[s].width, 640);
    EXPECT_EQ(info.stream[s].height, 360);
    EXPECT_NEAR(double(info.stream[s].duration), 10000, kFrameMs);
    EXPECT_EQ(info.stream[s].frames, 300);
    EXPECT_EQ(info.stream[s].rate, 30);
    EXPECT_EQ(info.stream[s].scale, 1);
  }
  // Entries beyond the file's streams must be zeroed by the call, since info is not initialised
  // here.
  EXPECT_EQ(info.stream[2].width, 0);
  EXPECT_EQ(info.hasAudio, 1);
  EXPECT_NEAR(double(info.audioDuration), 10000, 100);
  EXPECT_EQ(info.audioRate, 16000);
  uint64_t ms = 0;
  ASSERT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
  EXPECT_NEAR(double(ms), 10000, kFrameMs);
  // The second argument is the number of the file, not of a stream: with one file, 0 is the only
  // valid value although it holds two streams.
  EXPECT_EQ(PVXPLAYER_GetMediaInfo(player_, 1, &info), PVXPLAYER_ERR_INVALID);
  EXPECT_EQ(PVXPLAYER_GetMediaInfo(player_, -1, &info), PVXPLAYER_ERR_INVALID);
}

TEST_F(PlayTest, MediaInformationOfTwoFilesOneRecordEach) {
  std::string two = Record(2, 4), one = Record(1, 3);
  ASSERT_FALSE(two.empty());
  ASSERT_FALSE(one.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({two, one}), PVXPLAYER_OK);
  PVXPLAYER_MEDIA_INFO a, b;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &a), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 1, &b), PVXPLAYER_OK);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(b.index, 1);
  EXPECT_STREQ(a.path, two.c_str());
  EXPECT_STREQ(b.path, one.c_str());
  EXPECT_EQ(a.videoCount, 2);  // the file's own streams, though only the first is played
  EXPECT_EQ(b.videoCount, 1);
  EXPECT_NEAR(double(a.duration), 4000, kFrameMs);
  EXPECT_NEAR(double(b.duration), 3000, kFrameMs);
  EXPECT_EQ(PVXPLAYER_GetMediaInfo(player_, 2, &a), PVXPLAYER_ERR_INVALID);
  uint64_t ms = 0;
  ASSERT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
  // The play ends with the shorter file, so the player's duration is 3000 ms and not the 4000 of
  // the first record.
  EXPECT_NEAR(double(ms), 3000, kFrameMs);
}

TEST_F(PlayTest, UnpacedPlayPresentsEveryFrameInOrderThenOneEos) {
  std::string path = Record(2, 10);
  ASSERT_FALSE(path.empty());
  int64_t first[2] = {FirstCode(path, 0), FirstCode(path, 1)};
  ASSERT_GE(first[0], 0);
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  // Stop after the end still sends its STOP event, which is counted below. The entries are copied
  // after it, when no more are to come.
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  std::vector<Entry> es = log_.Entries();
  ASSERT_FALSE(es.empty());
  EXPECT_EQ(es.front().event, PVX_EVT_START);
  EXPECT_EQ(log_.Count(PVX_EVT_START), 1u);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
  EXPECT_EQ(log_.Count(PVX_EVT_ERR), 0u);
  EXPECT_EQ(log_.Count(PVX_EVT_STOP), 1u);
  long eos = PlayLog::Find(es, PVX_EVT_EOS);
  for (size_t i = size_t(eos); i < es.size(); ++i) EXPECT_NE(es[i].event, kFrameEvent) << "a frame after EOS";
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    ExpectConsecutive(log_.Frames(t), 0, first[t], 300);
    EXPECT_EQ(log_.Frames(t).front().width, 640);
  }
  // In time order: the tracks take turns.
  int64_t last_index = -1;
  // The index may stay the same from one track to the other but must not fall: 0, 0, 1, 1 passes,
  // while 0, 1, 0 means that one track ran ahead.
  for (const Entry& e : es) {
    if (e.event != kFrameEvent) continue;
    EXPECT_GE(e.index, last_index);
    last_index = e.index;
  }
  EXPECT_EQ(Position(), 0u) << "stopped";
}

TEST_F(PlayTest, SeekAndJumpsWhilePausedLandOnTheirFrames) {
  std::string path = Record(2, 10);
  ASSERT_FALSE(path.empty());
  int64_t first = FirstCode(path, 0);
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  // Pause at the first frame, from the play thread itself.
  std::atomic<bool> paused{false};
  // The hook stays in place for the whole test, and the last step shows frame 0 again. Without the
  // paused flag it would then call Pause on a paused play and fail.
  log_.on_frame = [&](const Entry& e) {
    if (paused || e.index != 0 || e.track != 0) return;
    EXPECT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_OK);
    paused = true;
    // The wait below looks at paused, which is no log entry. It is set first and the waiter is
    // woken after, so that the condition is looked at again with the new value.
    log_.Poke();
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitFor([&](const std::vector<Entry>&) { return paused.load(); }));

  struct Step {
    const char* name;
    int (*call)(PVXPLAYER_HANDLE, uint64_t);
    uint64_t ms;
    int64_t index;
    uint64_t target;  // the position read at once, before the picture
  };
  // Each step starts where the one before ended: 2500 + 1000 gives 3500, frame 105, and 3500 - 500
  // gives 3000, frame 90. 2510 ms falls between frames 75 and 76 and lands on the later one. A
  // rewind below zero stops at 0. Lambdas without captures convert to the plain function pointer
  // of Step.
  const Step steps[] = {
      {"seek 2500", [](PVXPLAYER_HANDLE h, uint64_t ms) { return PVXPLAYER_Seek(h, 1, ms); }, 2500, 75, 2500},
      {"forward 1000", PVXPLAYER_Forward, 1000, 105, 3500},
      {"rewind 500", PVXPLAYER_Rewind, 500, 90, 3000},
      {"seek 2510", [](PVXPLAYER_HANDLE h, uint64_t ms) { return PVXPLAYER_Seek(h, 1, ms); }, 2510, 76, 2510},
      {"rewind past 0", PVXPLAYER_Rewind, 60000, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Searching from here on leaves out the POS events of earlier steps.
    size_t mark = log_.Entries().size();
    ASSERT_EQ(s.call(player_, s.ms), PVXPLAYER_OK);
    EXPECT_EQ(Position(), s.target);
    // POS, then the target's picture of both tracks; the play stays paused.
    ASSERT_TRUE(log_.WaitFor([&](const std::vector<Entry>& es) {
      long pos = PlayLog::Find(es, PVX_EVT_POS, mark);
      // POS is at pos and the two pictures at pos + 1 and pos + 2, so the log must have reached
      // pos + 3 entries before they are read.
      return pos >= 0 && es.size() >= size_t(pos) + 3;
    }));
    std::vector<Entry> es = log_.Entries();
    long pos = PlayLog::Find(es, PVX_EVT_POS, mark);
    for (int t = 0; t < 2; ++t) {
      const Entry& f = es[size_t(pos) + 1 + size_t(t)];
      EXPECT_EQ(f.track, t);
      EXPECT_EQ(f.index, s.index);
      // first was read from stream 0, so it says nothing about the code of track 1.
      if (t == 0) {
        EXPECT_EQ(f.code, first + s.index);
      }
    }
    // The event carries the time of the frame that was reached, not the time asked for: the step
    // to 2510 reports 2533, the time of frame 76, and the position moves there too.
    EXPECT_EQ(uint64_t(es[size_t(pos)].value), uint64_t(s.index * 1000 / 30));
    EXPECT_EQ(Position(), uint64_t(s.index * 1000 / 30));
  }
  // Forward past the end: EOS and no frame.
  size_t mark = log_.Entries().size();
  // The last step left the play at 0, and 20 seconds go past the end of a ten-second file.
  ASSERT_EQ(PVXPLAYER_Forward(player_, 20000), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  EXPECT_EQ(log_.Frames(0, mark).size(), 0u);
  EXPECT_EQ(PVXPLAYER_Resume(player_), PVXPLAYER_ERR_STATE) << "ended, not paused";
}

TEST_F(PlayTest, SeekWhilePlayingPresentsTheTargetFirst) {
  std::string path = Record(2, 10);
  ASSERT_FALSE(path.empty());
  int64_t first = FirstCode(path, 0);
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  // The seek is asked for from the play thread at frame 10, so that the play
  // is surely still going.
  log_.on_frame = [this](const Entry& e) {
    if (e.index == 10 && e.track == 0) {
      EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 5000), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  std::vector<Entry> es = log_.Entries();
  long pos = PlayLog::Find(es, PVX_EVT_POS);
  ASSERT_GE(pos, 0);
  EXPECT_EQ(es[size_t(pos)].value, 5000);
  std::vector<Entry> after = log_.FramesAfterPos(0);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().code, first + 150);
  // 5000 ms is frame 150, so the second half of the 300 frames follows without a gap.
  ExpectConsecutive(after, 150, first + 150, 150);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
}

TEST_F(PlayTest, PauseFreezesThePositionAndResumeGoesOn) {
  std::string path = Record(1, 10);
  ASSERT_FALSE(path.empty());
  // Paced, so that the ten seconds are still running when the test thread asks for the pause.
  ASSERT_NE(NewPlayer(/*unpaced=*/false), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_ERR_STATE) << "not playing yet";
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  // One track is played, so six entries are START and five frames.
  ASSERT_TRUE(log_.WaitFor([](const std::vector<Entry>& es) { return es.size() >= 6; }));
  ASSERT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_ERR_STATE);
  uint64_t paused_at = Position();
  // The frame of that position may still be on its way to the hook.
  ASSERT_TRUE(log_.WaitFor([&](const std::vector<Entry>& es) {
    std::vector<Entry> f = PlayLog::FramesOf(es, 0);
    return !f.empty() && uint64_t(f.back().index * 1000 / 30) == paused_at;
  }));
  size_t frames = log_.Frames(0).size();
  int64_t last = log_.Frames(0).back().index;
  // A paced play would move about ten frames in this time.
  struct timespec pause = {0, 300000000};
  nanosleep(&pause, nullptr);
  EXPECT_EQ(Position(), paused_at);
  EXPECT_EQ(log_.Frames(0).size(), frames);
  ASSERT_EQ(PVXPLAYER_Resume(player_), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Resume(player_), PVXPLAYER_ERR_STATE);
  // More than two new frames are awaited, so that the play is seen to move on and not just to
  // deliver one picture.
  ASSERT_TRUE(log_.WaitFor([&](const std::vector<Entry>& es) { return PlayLog::FramesOf(es, 0).size() > frames + 2; }));
  std::vector<Entry> after = log_.Frames(0);
  // frames was the count before Resume, so as an index it points at the first new frame.
  EXPECT_EQ(after[frames].index, last + 1) << "goes on from the paused frame";
  EXPECT_GT(Position(), paused_at);
}

TEST_F(PlayTest, StopThenPlayStartsAgainAndResetForgetsTheMedia) {
  std::string path = Record(1, 4);
  ASSERT_FALSE(path.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 1000), PVXPLAYER_ERR_STATE) << "stopped";
  // Stopping a stopped player succeeds but sends no event, as the next check shows.
  EXPECT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK) << "stopped already";
  EXPECT_EQ(log_.Count(PVX_EVT_STOP), 0u);
  // Pausing at frame 20 holds the play there. Unpaced, it could otherwise be over before the
  // second Play or the Stop is tried.
  log_.on_frame = [this](const Entry& e) {
    if (e.index == 20) {
      EXPECT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_ERR_STATE) << "plays already";
  ASSERT_TRUE(log_.WaitFor([](const std::vector<Entry>& es) { return !es.empty() && es.back().index == 20; }));
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  EXPECT_EQ(log_.Count(PVX_EVT_STOP), 1u);
  EXPECT_EQ(Position(), 0u);
  EXPECT_FALSE(pvxplayer_test::GetStats(player_).thread_running);
  uint64_t ms = 0;
  EXPECT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK) << "the media stay";

  // With the old hook in place this play would pause at frame 20 too, and EOS would not come.
  log_.on_frame = nullptr;
  log_.Clear();
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  std::vector<Entry> es = log_.Entries();
  EXPECT_EQ(es.front().event, PVX_EVT_START);
  EXPECT_EQ(log_.Frames(0).front().index, 0);
  EXPECT_EQ(log_.Frames(0).size(), 120u);

  // Play again after the end: from 0.
  log_.Clear();
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  EXPECT_EQ(log_.Frames(0).size(), 120u);

  // Stop keeps the media, Reset does not: the calls below that need media give a state error until
  // SetMedia is called again.
  ASSERT_EQ(PVXPLAYER_Reset(player_), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_ERR_STATE);
  EXPECT_EQ(PVXPLAYER_GetPlayPos(player_, &ms), PVXPLAYER_ERR_STATE);
  PVXPLAYER_MEDIA_INFO info;
  EXPECT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_ERR_STATE);
  EXPECT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_ERR_STATE);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  EXPECT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
  EXPECT_NEAR(double(ms), 4000, kFrameMs);
}

TEST_F(PlayTest, SetMediaWhilePlayingStopsFirst) {
  std::string a = Record(1, 4), b = Record(2, 3);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({a}), PVXPLAYER_OK);
  // The pause keeps the first play from ending by itself, so that SetMedia really meets one in
  // progress.
  log_.on_frame = [this](const Entry& e) {
    if (e.index == 5) {
      EXPECT_EQ(PVXPLAYER_Pause(player_), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitFor([](const std::vector<Entry>& es) { return !es.empty() && es.back().index == 5; }));
  ASSERT_EQ(SetMedia({b}), PVXPLAYER_OK);
  // SetMedia ends the play as Stop would, with one STOP event and the thread gone by the time it
  // returns.
  EXPECT_EQ(log_.Count(PVX_EVT_STOP), 1u);
  EXPECT_FALSE(pvxplayer_test::GetStats(player_).thread_running);
  PVXPLAYER_MEDIA_INFO info;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
  // The first file has one stream and the second has two, so this tells which of them is set.
  EXPECT_EQ(info.videoCount, 2);
}

TEST_F(PlayTest, TwoFilesOfUnequalLengthEndAtTheShorter) {
  std::string longer = Record(1, 10), shorter = Record(1, 6);
  ASSERT_FALSE(longer.empty());
  ASSERT_FALSE(shorter.empty());
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({longer, shorter}), PVXPLAYER_OK);
  uint64_t ms = 0;
  ASSERT_EQ(PVXPLAYER_GetDuration(player_, &ms), PVXPLAYER_OK);
  EXPECT_NEAR(double(ms), 6000, kFrameMs);
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  // Track numbers follow the order of the files. The longer file is held to 180 frames as well,
  // the six seconds of the shorter, and does not run on alone.
  ExpectConsecutive(log_.Frames(1), 0, FirstCode(shorter, 0), 180);
  ExpectConsecutive(log_.Frames(0), 0, FirstCode(longer, 0), 180);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
}

TEST_F(PlayTest, PacedPlayKeepsToTheClock) {
  std::string path = Record(1, 2);
  ASSERT_FALSE(path.empty());
  ASSERT_NE(NewPlayer(/*unpaced=*/false), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  // Read before Play, so the measured time cannot come out too short. The last of the 60 frames is
  // due at 59 * 1000 / 30 = 1966 ms, which is the bound of 2000 - kFrameMs.
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  // The clock sets the lower bound only: a loaded machine may be slower.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000 - kFrameMs));
  EXPECT_EQ(log_.Frames(0).size(), 60u);
  EXPECT_EQ(pvxplayer_test::GetStats(player_).presented[0], 60u);
}

// frames pictures of the synthetic camera as H.265 (libx265, a key frame every
// gop, no B-frames), one access unit each.
std::vector<avikit::Bytes> EncodeH265(int frames, int gop, int width, int height) {
  std::vector<avikit::Bytes> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
  // An empty result tells the caller that there is no encoder; the test is then skipped.
  if (!codec) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = AVRational{1, 30};
  ctx->gop_size = gop;
  // Without B-frames the packets leave the encoder in the order of the pictures, so packet n is
  // picture n.
  ctx->max_b_frames = 0;
  ctx->bit_rate = 2000000;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "preset", "ultrafast", 0);
  // These options carry their own key frame distance of 15, which the caller also passes as gop; a
  // change has to be made in both. Scene cuts are switched off because they would add key frames
  // and upset the count.
  av_dict_set(&opts, "x265-params", "log-level=error:bframes=0:keyint=15:min-keyint=15:scenecut=0", 0);
  AVFrame* f = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  if (avcodec_open2(ctx, codec, &opts) == 0) {
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    bbmedia::SynthCamera camera(0, width, height);
    bbmedia::Nv21Frame nv21;
    auto drain = [&] {
      // Takes what is ready and stops when the encoder wants more input or has ended. The bytes
      // are copied into out before the packet is released.
      while (avcodec_receive_packet(ctx, pkt) == 0) {
        out.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
      }
    };
    for (int n = 0; n < frames; ++n) {
      camera.Render(uint64_t(n), bbmedia::Scene::kMoving, &nv21);
      // The encoder may still hold the buffers of an earlier picture. This gives the frame fresh
      // ones if so; without it the next picture would be drawn over one not yet encoded.
      av_frame_make_writable(f);
      // Copied row by row, because a row of the frame may be padded to more than width bytes.
      for (int y = 0; y < height; ++y) memcpy(f->data[0] + y * f->linesize[0], nv21.y() + y * width, size_t(width));
      // NV21 keeps V and U interleaved, V first, at half the size each way. At width 320, the pair
      // for x = 3, y = 1 is at bytes 326 and 327; plane 2 takes V and plane 1 takes U.
      for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
          f->data[2][y * f->linesize[2] + x] = nv21.vu()[y * width + 2 * x];
          f->data[1][y * f->linesize[1] + x] = nv21.vu()[y * width + 2 * x + 1];
        }
      f->pts = n;
      avcodec_send_frame(ctx, f);
      drain();
    }
    // A null frame tells the encoder that the input has ended. The pictures it held back come out
    // in the last drain.
    avcodec_send_frame(ctx, nullptr);
    drain();
  }
  av_dict_free(&opts);
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&ctx);
  return out;
}

TEST_F(PlayTest, AStreamThatSaysH265IsDecodedAsH265) {
  std::vector<std::vector<avikit::Bytes>> frames(1, EncodeH265(45, 15, 320, 240));
  if (frames[0].empty()) GTEST_SKIP() << "no H.265 encoder";
  ASSERT_EQ(frames[0].size(), 45u);
  avikit::Layout layout;
  layout.channels = 1;
  layout.width = 320;
  layout.height = 240;
  avikit::Plan plan;
  plan.frames = 45;
  plan.realFrames = &frames;
  // The image is patched in memory before it is written. From the start of the stream header, the
  // handler is at 4 and the compression at 56 + 8 + 16 = 80.
  avikit::Image image = avikit::Build(layout, plan, /*close=*/true);
  // The handler and the compression of the stream say H.265.
  for (size_t at : {size_t(image.strhPos[0] + 4), size_t(image.strhPos[0] + 56 + 8 + 16)})
    memcpy(image.bytes.data() + at, "HEVC", 4);
  std::string path = "/mnt/mmc/Normal/hevc_FO_N.avi";
  {
    std::ofstream out(Host(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), std::streamsize(image.bytes.size()));
  }
  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  PVXPLAYER_MEDIA_INFO info;
  ASSERT_EQ(PVXPLAYER_GetMediaInfo(player_, 0, &info), PVXPLAYER_OK);
  // The file says HEVC and the player reports H265, so the name is brought to one form.
  EXPECT_EQ(memcmp(&info.stream[0].codec, "H265", 4), 0);
  // 45 pictures with a key frame every 15: frames 0, 15 and 30.
  EXPECT_EQ(info.stream[0].keyFrames, 3);
  log_.on_frame = [this](const Entry& e) {
    if (e.index == 5) {
      EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 1000), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  std::vector<Entry> all = log_.Frames(0);
  ASSERT_FALSE(all.empty());
  // The code to count from is taken from the first presented frame, which is index 0 as the seek
  // comes only at frame 5.
  int64_t first = all.front().code;
  ASSERT_GE(first, 0);
  std::vector<Entry> after = log_.FramesAfterPos(0);
  // 1000 ms is frame 30, itself a key frame, and 15 of the 45 frames are left from there.
  ExpectConsecutive(after, 30, first + 30, 15);
  EXPECT_EQ(after.front().width, 320);
}

}  // namespace
}  // namespace pvxtest
