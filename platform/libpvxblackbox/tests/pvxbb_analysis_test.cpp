// What the handle does beside the recordings: snapshots and thumbnails, data
// samples, motion levels, the lane and stop-and-go scripts, sound peeking.
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bbmedia/analysis.h"
#include "bbmedia/result.h"
#include "bbmedia/synth_camera.h"
#include "board/board.h"
#include "board/board_file.h"
#include "common/records_userdata.h"
#include "pvxbb_test_base.h"
#include "test_support.h"

using pvxbbt::FastRuns;
using pvxbbt::FileNote;
using pvxbbt::PacedRuns;

namespace {

// Width and height of a JPEG; false when it does not decode.
bool JpegSize(const std::vector<uint8_t>& jpeg, int* w, int* h) {
  tjhandle tj = tjInitDecompress();
  int sub = 0, cs = 0;
  bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), w, h, &sub, &cs) == 0;
  std::vector<uint8_t> rgb;
  // The header gives the size for the RGB buffer (three bytes a pixel), then the whole picture is
  // decoded, so a good header in front of a broken body still counts as a failure. The pitch of 0
  // means rows without padding.
  if (ok) {
    rgb.resize(size_t(*w) * size_t(*h) * 3);
    ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), *w, 0, *h, TJPF_RGB, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

// Takes a host path, not a board path. A file that can't be opened gives an empty vector, which
// JpegSize then reports as not decodable, so a missing snapshot fails its test there.
std::vector<uint8_t> ReadAll(const std::string& host) {
  std::vector<uint8_t> d;
  FILE* f = fopen(host.c_str(), "rb");
  if (!f) return d;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  fclose(f);
  return d;
}

// Builds a control record from pairs of channel index (from 0) and threshold. The rest is zeroed
// first, so channels left out and the lane and stop-and-go parts stay off.
VvrAdasControl MotionOn(std::initializer_list<std::pair<int, int>> channels) {
  VvrAdasControl c;
  memset(&c, 0, sizeof c);
  for (auto [ch, level] : channels) {
    c.motion[ch].enable = 1;
    c.motion[ch].level = level;
    c.motion[ch].f8 = 10;
  }
  return c;
}

}  // namespace

// A snapshot of each channel with its flag, named and reported with channels
// 1 and 2 (a thumbnail asked for at the same picture comes too); an empty
// name gives no file.
TEST_F(PvxbbTest, SnapshotsOnePerChannel) {
  FastRuns(2000, [](PVXBB_HANDLE h, int64_t ms) {
    static bool sent = false;
    // The callback runs many times in a run and need not hit 500 ms exactly, so the test is ">="
    // and the flag keeps the request to one. The second run below has a lambda of its own, and
    // with it a flag of its own that starts false.
    if (!sent && ms >= 500) {
      sent = true;
      EXPECT_EQ(PVXBB_CaptureJpeg(h, 8, 0), 0);
      VvrJpegRequest r = pvxbbt::FakeCard::ThumbRequest();
      EXPECT_EQ(PVXBB_CaptureJpegCustom(h, 1, &r), 0);
    }
  });
  RunToEnd(card_.Media(2), card_.Param(1, 60000));
  std::vector<FileNote> snaps = card_.Snapshots();
  ASSERT_EQ(snaps.size(), 2u);
  // The checks below go by index, so the notes are put in channel order first; which camera
  // finishes its snapshot first doesn't matter.
  std::sort(snaps.begin(), snaps.end(), [](const FileNote& a, const FileNote& b) { return a.channel < b.channel; });
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(snaps[size_t(i)].channel, i + 1);
    EXPECT_EQ(snaps[size_t(i)].kind, 8);
    EXPECT_EQ(snaps[size_t(i)].bad, 0);
    EXPECT_NE(snaps[size_t(i)].path.find("/mnt/mmc/Jpg/"), std::string::npos);
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(ReadAll(card_.Host(snaps[size_t(i)].path)), &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
  }
  auto names = pvxbb_test::Callbacks("jpg_file_name");
  ASSERT_EQ(names.size(), 2u);
  // The custom request names a single channel and its value 1 comes back with the picture, so
  // there is one thumbnail although two cameras run.
  ASSERT_EQ(card_.Thumbs().size(), 1u);
  EXPECT_EQ(card_.Thumbs()[0].value, 1);

  // No name, no file; a channel without the flag takes no part.
  card_.empty_snapshot_name = true;
  VvrMediaConfig m = card_.Media(2);
  // The index counts from 0 here, so this takes the flag from the camera that snapshots report as
  // channel 2.
  m.channels[1].jpeg = 0;
  FastRuns(2000, [](PVXBB_HANDLE h, int64_t ms) {
    static bool sent = false;
    if (!sent && ms >= 500) {
      sent = true;
      EXPECT_EQ(PVXBB_CaptureJpeg(h, 2, 0), 0);
    }
  });
  RunToEnd(m, card_.Param(1, 60000));
  EXPECT_EQ(card_.Snapshots().size(), 2u);
  // The callbacks add up over both runs: two names from the first, and one more from the channel
  // that kept its flag. That one got an empty name, so the snapshot count above stays at 2.
  EXPECT_EQ(pvxbb_test::Callbacks("jpg_file_name").size(), 3u);
  DIR* d = BoardOpendir("/mnt/mmc/Ejpg");
  ASSERT_NE(d, nullptr);
  // Names with a leading dot are left out, which also drops the "." and ".." entries that readdir
  // returns.
  int files = 0;
  while (dirent* e = readdir(d)) files += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(files, 0);
}

// A thumbnail asked for from the file-opened callback (a call back into the
// library): a decodable 320 x 180 JPEG within 16,384 bytes with value 0.
TEST_F(PvxbbTest, ThumbnailFromTheFileOpenedCallback) {
  card_.thumb_on_open = true;
  FastRuns(5000);
  RunToEnd(card_.Media(2, 640, 360), card_.Param(1, 2000));
  std::vector<pvxbbt::ThumbNote> thumbs = card_.Thumbs();
  std::vector<FileNote> files = card_.Done(1);
  // A run of 5000 ms cut at 2000 ms gives files from 0, 2000 and 4000 ms, the last one shorter.
  // One thumbnail must come for each, in the same order.
  ASSERT_EQ(files.size(), 3u);
  ASSERT_EQ(thumbs.size(), files.size());
  for (size_t i = 0; i < thumbs.size(); ++i) {
    EXPECT_EQ(thumbs[i].value, 0);
    EXPECT_EQ(thumbs[i].path, files[i].path);
    EXPECT_LE(thumbs[i].jpeg.size(), 16384u);
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(thumbs[i].jpeg, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
  }
  VvrJpegRequest bad;
  memset(&bad, 0, sizeof bad);
  EXPECT_EQ(PVXBB_CaptureJpegCustom(h_, 0, &bad), PVXBB_ERR_INVALID);
}

// The size limit of a thumbnail is kept by lowering the quality.
TEST(PvxbbJpegTest, QualityGoesDownUntilTheJpegFits) {
  bbmedia::SynthCamera cam(0, 1280, 720);
  bbmedia::Nv21Frame f;
  cam.Render(7, bbmedia::Scene::kMoving, &f);
  std::vector<uint8_t> big, small;
  ASSERT_EQ(bbmedia::EncodeJpeg(f, 320, 180, 95, &big), 0);
  int q = 0;
  // The limit is taken from the real size at quality 95, so that quality can't meet it whatever
  // the scene gives. With 30,000 bytes at 95, for example, the limit would be 20,000 and the
  // quality has to drop.
  ASSERT_EQ(bbmedia::EncodeJpegWithin(f, 320, 180, 95, big.size() * 2 / 3, &small, &q), 0);
  EXPECT_LT(q, 95);
  EXPECT_LE(small.size(), big.size() * 2 / 3);
  // No quality can meet 100 bytes, as the tables in a JPEG's header already take more. The call
  // must then fail instead of handing over a picture above the limit.
  EXPECT_EQ(bbmedia::EncodeJpegWithin(f, 320, 180, 50, 100, &small, &q), bbmedia::kErrGeneral);
  EXPECT_EQ(bbmedia::EncodeJpeg(f, 321, 180, 50, &small), bbmedia::kErrInvalid);
}

// Pictures whose rows are not a multiple of 32 bytes (a 240-pixel portrait
// frame) encode and decode to their own size and picture.
TEST(PvxbbJpegTest, RowsOfAnyEvenWidth) {
  // An output size of 0 x 0 keeps the input size. The widths leave a rest when divided by 32: 240
  // is 7 x 32 + 16, 18 is below one block and 1080 is 33 x 32 + 24. The last two entries scale, to
  // rows of 120 and 200 pixels.
  struct Size {
    int in_w, in_h, out_w, out_h;
  } sizes[] = {{240, 320, 0, 0}, {18, 30, 0, 0}, {1080, 1920, 0, 0}, {240, 320, 120, 160}, {640, 480, 200, 150}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.in_w) + "x" + std::to_string(s.in_h));
    bbmedia::Nv21Frame f;
    f.Resize(s.in_w, s.in_h);
    // The first width x height bytes are the brightness plane, the rest is colour; 128 there is
    // neutral, so the picture is an even grey of 200.
    std::fill(f.data.begin(), f.data.begin() + s.in_w * s.in_h, 200);
    std::fill(f.data.begin() + s.in_w * s.in_h, f.data.end(), 128);
    std::vector<uint8_t> jpeg;
    ASSERT_EQ(bbmedia::EncodeJpeg(f, s.out_w, s.out_h, 90, &jpeg), bbmedia::kOk);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space), 0);
    EXPECT_EQ(w, s.out_w ? s.out_w : s.in_w);
    EXPECT_EQ(h, s.out_h ? s.out_h : s.in_h);
    std::vector<uint8_t> grey(size_t(w) * h);
    ASSERT_EQ(tjDecompress2(tj, jpeg.data(), jpeg.size(), grey.data(), w, 0, h, TJPF_GRAY, 0), 0);
    tjDestroy(tj);
    // The middle and the very last pixel are checked, since rows read with a wrong stride would
    // bring other bytes into the picture. The margin of 6 allows for JPEG loss.
    EXPECT_NEAR(grey[grey.size() / 2], 200, 6);
    EXPECT_NEAR(grey.back(), 200, 6);
  }
}

// Each 72-byte sample is one "tx" chunk in every open file; other sizes are
// refused.
TEST_F(PvxbbTest, DataSamplesGoToEveryOpenFile) {
  FastRuns(4000, [](PVXBB_HANDLE h, int64_t ms) {
    static int64_t next = 1000;
    if (ms == 0) {
      EXPECT_EQ(PVXBB_SetStatus(h, 2), 0);
    }
    if (ms >= next && next <= 1950) {
      UserDataSample s;
      memset(&s, 0, sizeof s);
      // The sample carries the planned time and not the time of the callback, so the times read
      // back are exact even when a callback comes late.
      s.time = uint32_t(next);
      EXPECT_EQ(PVXBB_PutData(h, 0, &s, 72), 0);
      EXPECT_EQ(PVXBB_PutData(h, 0, &s, 71), PVXBB_ERR_INVALID);
      EXPECT_EQ(PVXBB_PutData(h, 0, nullptr, 72), PVXBB_ERR_INVALID);
      next += 50;
    }
  });
  Recordparam p = card_.Param(1, 60000);
  // The status is set at 0 ms and the event lasts 3000 ms with nothing before it, so its file is
  // open for all samples from 1000 to 1950 ms.
  p.storage[0].prvevt = 0;
  p.storage[0].evtdur = 3000;
  RunToEnd(card_.Media(2), p);
  ASSERT_EQ(card_.Done(1).size(), 1u);
  ASSERT_EQ(card_.Done(2).size(), 1u);
  for (const FileNote& f : {card_.Done(1)[0], card_.Done(2)[0]}) {
    SCOPED_TRACE(f.path);
    std::vector<uint32_t> t = pvxbbt::SampleTimes(card_.Host(f.path), 2);
    // From 1000 to 1950 in steps of 50 makes 20 samples. The two refused calls beside each good
    // one must leave no chunk, or the count would be higher.
    ASSERT_EQ(t.size(), 20u);
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], 1000 + 50 * i);
  }
  UserDataSample s = {};
  // The sample is valid this time, but the recording has ended, so the refusal is about the state.
  EXPECT_EQ(PVXBB_PutData(h_, 0, &s, 72), PVXBB_ERR_STATE);
}

// Motion levels: the moving box of camera 1 gives reports on channel 1 at
// its threshold, the still camera 0 none; a record of zeros stops them.
TEST_F(PvxbbTest, MotionLevelsWhileDetectionRuns) {
  ASSERT_EQ(BoardWriteText("/sim/camera0.scene", "static\n", O_WRONLY | O_CREAT | O_TRUNC), 1);
  ASSERT_EQ(BoardWriteText("/sim/camera1.scene", "motion\n", O_WRONLY | O_CREAT | O_TRUNC), 1);
  VvrAdasControl on = MotionOn({{0, 10}, {1, 10}});
  // Detection is set before the recording starts, and the handle must keep the setting for the
  // start that follows.
  ASSERT_EQ(PVXBB_AdasControl(h_, &on), 0);
  PacedRuns();
  ASSERT_EQ(Start(card_.Media(2), card_.Param(16, 60000)), 0);
  ASSERT_TRUE(pvxbb_test::WaitFor([] { return pvxbb_test::CountCallbacks("motion") >= 5; }, 30000));
  VvrAdasControl off;
  memset(&off, 0, sizeof off);
  ASSERT_EQ(PVXBB_AdasControl(h_, &off), 0);
  // Reports already under way may still arrive after the switch-off, so the count is taken after a
  // short wait. The next 800 ms must then add none.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  size_t seen = pvxbb_test::CountCallbacks("motion");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(pvxbb_test::CountCallbacks("motion"), seen);
  ASSERT_EQ(PVXBB_Stop(h_, 0), 0);
  for (const auto& c : pvxbb_test::Callbacks("motion")) {
    EXPECT_EQ(c.args[0], 1);
    EXPECT_GE(c.args[1], 10);
  }
}

// The meter itself: still pictures give 0, the moving box well above 10.
TEST(PvxbbMotionTest, MeterSeesTheMovingBoxOnly) {
  bbmedia::SynthCamera cam(1, 320, 240);
  bbmedia::MotionMeter still, moving;
  bbmedia::Nv21Frame f;
  cam.Render(0, bbmedia::Scene::kStatic, &f);
  // The first picture has nothing to be compared with, so the meter answers -1. Each scene has its
  // own meter because a meter keeps state between pictures.
  EXPECT_EQ(still.Measure(f), -1);
  cam.Render(6, bbmedia::Scene::kStatic, &f);
  EXPECT_EQ(still.Measure(f), 0);
  cam.Render(0, bbmedia::Scene::kMotion, &f);
  moving.Measure(f);
  for (uint64_t n = 6; n < 60; n += 6) {
    cam.Render(n, bbmedia::Scene::kMotion, &f);
    EXPECT_GE(moving.Measure(f), 15) << n;
  }
}

// Lane and stop-and-go results of the simulator's scripts come only while
// their analysis runs.
TEST_F(PvxbbTest, LaneAndStopAndGoScripts) {
  ASSERT_EQ(BoardWriteText(bbmedia::kLaneScriptFile, "# lane\n500 1\n1500 2\n2500 1\n", O_WRONLY | O_CREAT | O_TRUNC),
            1);
  ASSERT_EQ(BoardWriteText(bbmedia::kStopNGoScriptFile, "700 1\n1700 0\nbad line\n", O_WRONLY | O_CREAT | O_TRUNC), 1);
  FastRuns(3000, [](PVXBB_HANDLE h, int64_t ms) {
    static int step = 0;
    VvrAdasControl c;
    // The record is zeroed at each callback, so the last step, which fills in nothing, sends all
    // zeros and ends the analysis.
    memset(&c, 0, sizeof c);
    if (step == 0 && ms >= 1000) {
      c.lane.enable = 1;
      c.lane.framerate = 15;
      EXPECT_EQ(PVXBB_AdasControl(h, &c), 0);
      ++step;
    } else if (step == 1 && ms >= 1200) {
      c.stopngo.enable = 1;
      c.stopngo.weights = "/mnt/blackbox/adas/weight.dat";
      EXPECT_EQ(PVXBB_AdasControl(h, &c), 0);
      ++step;
    } else if (step == 2 && ms >= 2000) {
      EXPECT_EQ(PVXBB_AdasControl(h, &c), 0);
      ++step;
    }
  });
  RunToEnd(card_.Media(1), card_.Param(1, 60000));
  auto lane = pvxbb_test::Callbacks("lane");
  ASSERT_EQ(lane.size(), 1u);
  // Of the script's steps, 500 comes before the first request at 1000 ms and 2500 after the stop
  // at 2000 ms, which leaves the value 2 at 1500.
  EXPECT_EQ(lane[0].args, (std::vector<int64_t>{0, 2}));
  auto sng = pvxbb_test::Callbacks("stopngo");
  ASSERT_EQ(sng.size(), 1u);
  // Stop-and-go is asked for at 1200 ms, so the step at 700 is missed and the one at 1700 gives
  // the value 0.
  EXPECT_EQ(sng[0].args, (std::vector<int64_t>{0, 0}));
  auto calls = pvxbb_test::Calls("PVXBB_AdasControl");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].Text("stopngo.weights"), "/mnt/blackbox/adas/weight.dat");
  EXPECT_EQ(calls[0].As<VvrAdasControl>().lane.framerate, 15);
}

TEST(PvxbbScriptTest, StepsRepeatAndBadLinesAreSkipped) {
  sim::TempRoot root;
  // The root must be set before the first board call, since the "/sim" paths are resolved below
  // it.
  BoardSetRootForTest(root.path());
  BoardMkdirs("/sim");
  ASSERT_EQ(BoardWriteText("/sim/s", "repeat 1000\n200 1\n700 2\n  # note\nx y\n", O_WRONLY | O_CREAT | O_TRUNC), 1);
  bbmedia::AnalysisScript s = bbmedia::ReadAnalysisScript("/sim/s");
  EXPECT_EQ(s.repeat_ms, 1000);
  ASSERT_EQ(s.steps.size(), 2u);
  // With a repeat of 1000 the steps fall at 200, 700, 1200, 1700 and 2200 ms, so the values
  // alternate and end with 1.
  EXPECT_EQ(s.Due(0, 2500), (std::vector<int>{1, 2, 1, 2, 1}));
  // The next step falls at 2700 exactly, so the end of the asked span belongs to it.
  EXPECT_EQ(s.Due(2500, 2700), (std::vector<int>{2}));
  EXPECT_TRUE(bbmedia::ReadAnalysisScript("/sim/none").steps.empty());
}

// Peeking hands over every 3,200-byte block until it is switched off.
TEST_F(PvxbbTest, PeekAudioHandsOverBlocks) {
  FastRuns(3000, [](PVXBB_HANDLE h, int64_t ms) {
    static int step = 0;
    if (step == 0 && ms >= 1000) {
      EXPECT_EQ(PVXBB_PeekAudio(h, 1), 0);
      ++step;
    } else if (step == 1 && ms >= 2000) {
      EXPECT_EQ(PVXBB_PeekAudio(h, 0), 0);
      ++step;
    }
  });
  RunToEnd(card_.Media(1), card_.Param(1, 60000));
  auto blocks = pvxbb_test::Callbacks("audio_dump");
  // Peeking is on for about 1000 ms and about ten blocks are expected, so a block stands for 100
  // ms. One more or less is allowed, as the switching need not meet a block's border.
  EXPECT_GE(blocks.size(), 9u);
  EXPECT_LE(blocks.size(), 11u);
  for (const auto& b : blocks) EXPECT_EQ(b.args[0], 3200);
  EXPECT_EQ(PVXBB_PeekAudio(h_, 2), PVXBB_ERR_INVALID);
}
