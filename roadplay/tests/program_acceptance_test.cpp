// A recsynth recording of two channels played by the roadplay program on the
// real player: started from its command line, paused, sought, captured,
// stepped forward and played to its end, then ended by SIGTERM.
extern "C" {
#include <libavcodec/avcodec.h>
}
#include <signal.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bbmedia/avi_reader.h"
#include "bbmedia/synth_camera.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "program_fixture.h"
#include "recsynth_run.h"

namespace {

using PlayerAcceptance = ProgramTest;

// The block code of the first picture of stream 0.
int64_t FirstCode(const std::string& host_path) {
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(host_path, &info)) return -1;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Stays -1 unless a picture is decoded, so the caller's one check for a negative code also
  // covers a missing decoder or a failed read.
  int64_t code = -1;
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    std::vector<uint8_t> data;
    for (const auto& c : info.chunks) {
      // A chunk of another stream, or one that cannot be read, is passed over; the first usable
      // one ends the loop, decoded or not.
      if (c.id != "00dc" || !bbmedia::ReadAviChunk(host_path, c, &data)) continue;
      // The packet gets its own buffer because libavcodec needs padding after the data, which the
      // vector does not have.
      if (av_new_packet(pkt, static_cast<int>(data.size())) < 0) break;
      memcpy(pkt->data, data.data(), data.size());
      avcodec_send_packet(ctx, pkt);
      av_packet_unref(pkt);
      // A null packet starts draining: the decoder gives out a picture it may be holding back for
      // reordering instead of asking for more input.
      avcodec_send_packet(ctx, nullptr);
      if (avcodec_receive_frame(ctx, frame) == 0)
        code = bbmedia::ReadBlockCode(frame->data[0], frame->linesize[0], frame->width, frame->height);
      break;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return code;
}

// The grey picture of a JPEG file; false when it does not decode.
bool DecodeGrey(const std::string& host_path, int* w, int* h, std::vector<uint8_t>* grey) {
  std::string bytes = HostFileText(host_path);
  if (bytes.empty()) return false;
  tjhandle tj = tjInitDecompress();
  int sub = 0, cs = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool ok = tjDecompressHeader3(tj, data, bytes.size(), w, h, &sub, &cs) == 0;
  if (ok) {
    // Grey takes one byte per pixel with no row padding, so the width is also the pitch: 640x360
    // needs 230400 bytes.
    grey->resize(static_cast<size_t>(*w) * static_cast<size_t>(*h));
    ok = tjDecompress2(tj, data, bytes.size(), grey->data(), *w, *w, *h, TJPF_GRAY, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

TEST_F(PlayerAcceptance, RecordingPlayedPausedSoughtCapturedSteppedAndEnded) {
  std::vector<std::string> files = pvxtest::RunRecsynth(
      root_.path(), {"--channels", "2", "--size", "640x360", "--seconds", "12", "--out", "/mnt/mmc/Normal", "--fast"});
  ASSERT_EQ(files.size(), 1u);
  // The code of the first picture is the base: subtracting it from the code of a captured picture
  // gives that picture's distance from the start in frames.
  int64_t first = FirstCode(root_.Host(files[0]));
  ASSERT_GE(first, 0);

  Start({"-f" + files[0], "-s1", "-z0", "-x0", "-y0", "-w480", "-h320", "-d480", "-e320", "-c2"});
  ProgramAnswer a;
  ASSERT_TRUE(WaitAnswer(2087, &a, 30000));
  EXPECT_EQ(a.info.chNum, 2);
  EXPECT_EQ(a.info.width[0], 640);
  EXPECT_EQ(a.info.height[0], 360);
  // Times are in milliseconds; 12 s were recorded, and the range allows for a slightly shorter or
  // longer file.
  EXPECT_GE(a.info.totalTime, 11500);
  EXPECT_LE(a.info.totalTime, 12100);
  EXPECT_EQ(a.info.playStatus, 1);

  Send(3006);
  ASSERT_TRUE(WaitAnswer(2088, &a));
  EXPECT_EQ(a.info.playStatus, 2);
  // Taken before the seek is sent and read again after the pause is answered, so played is never
  // less than the time the player really ran on.
  auto seekAt = std::chrono::steady_clock::now();
  SendInt(3015, 5000);
  ASSERT_TRUE(WaitAnswer(2089, &a));
  // A picture of the new place has been shown (a tick that has reached it).
  do {
    // Ticks from before the seek may still arrive, so those below 5000 are passed over. If no tick
    // comes at all, the assertion leaves the test and the loop cannot hang.
    ASSERT_TRUE(WaitAnswer(2096, &a));
  } while (a.info.playTime < 5000);
  Send(3006);
  ASSERT_TRUE(WaitAnswer(2088, &a));
  double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - seekAt).count();

  ROADPLAY_CAPTURE cap = {};
  strcpy(cap.path, "/mnt/mmc/MyFolder/cap.jpg");
  SendBytes(3024, &cap, sizeof cap);
  ASSERT_TRUE(WaitAnswer(2098, &a));
  int w = 0, h = 0;
  std::vector<uint8_t> grey;
  ASSERT_TRUE(DecodeGrey(root_.Host("/mnt/mmc/MyFolder/cap.jpg"), &w, &h, &grey));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  int64_t frames = bbmedia::ReadBlockCode(grey.data(), w, w, h) - first;
  // At 30 frames a second the seek to 5 s lands on frame 150. Play ran on until the pause, so with
  // played at 0.4 the upper limit is 150 + 12 + 2 = 164.
  EXPECT_GE(frames, 150);
  EXPECT_LE(frames, 150 + static_cast<int64_t>(30 * played) + 2) << played << " s between the seek and the pause";

  // One step of 3 s from the paused position.
  int before = a.info.playTime;
  // before comes from the capture's answer, the last one stored in a. From 5200, for example, the
  // tick after the step must show at least 8200.
  SendInt(3009, 3);
  ASSERT_TRUE(WaitAnswer(2089, &a));
  ASSERT_TRUE(WaitAnswer(2096, &a));
  EXPECT_GE(a.info.playTime, before + 3000);
  EXPECT_EQ(a.info.playSpeed, 1);

  ASSERT_TRUE(WaitAnswer(2091, &a, 30000));
  EXPECT_EQ(a.info.playStatus, 0);
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 0);
  // The end must be announced exactly once. WaitAnswer takes messages off the queue and keeps them
  // in seen_, so the rest of the queue and seen_ together hold each answer once, and the ended
  // program can add no more.
  int ends = 0;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, 2000, 1) > 0) ends += m.id == 2091;
  for (const ProgramAnswer& s : seen_) ends += s.id == 2091;
  EXPECT_EQ(ends, 1);
  EXPECT_NE(Output().find("player terminated(0)"), std::string::npos);
  EXPECT_EQ(AppIsRunning("roadplay"), -1);
}

}  // namespace
