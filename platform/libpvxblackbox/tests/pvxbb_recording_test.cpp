// Recordings made through the handle into a fake card: continuous files,
// status changes, event, manual and park files, time-lapse and the bad flags.
#include <sys/stat.h>

#include <algorithm>

#include "bbmedia/avi_reader.h"
#include "common/records_userdata.h"
#include "pvxbb_test_base.h"
#include "test_support.h"

using pvxbbt::BlockCodes;
using pvxbbt::FastRuns;
using pvxbbt::FileNote;
using pvxbbt::SampleTimes;

namespace {

// Data samples every 50 ms holding their media time (ms) as the time word.
struct Samples {
  int64_t next = 0;
  void Put(PVXBB_HANDLE h, int64_t ms) {
    while (next <= ms) {
      UserDataSample s;
      memset(&s, 0, sizeof s);
      s.time = uint32_t(next);
      EXPECT_EQ(PVXBB_PutData(h, 0, &s, sizeof s), 0);
      next += 50;
    }
  }
};

uint32_t VideoFrames(const std::string& host, int stream) {
  bbmedia::AviFileInfo f;
  if (bbmedia::ReadAviFile(host, &f) != 1 || size_t(stream) >= f.streams.size()) return 0;
  return f.streams[size_t(stream)].length;
}

}  // namespace

// Drive: files of infdur, reported closed with kind 1, channel 1, bad 0, the
// frames numbered on across files, one opened report per file.
TEST_F(PvxbbTest, DriveRecordsNormalFilesOfItsDuration) {
  FastRuns(9000);
  RunToEnd(card_.Media(2), card_.Param(1, 3000));
  std::vector<FileNote> files = card_.Done(1);
  ASSERT_EQ(files.size(), 3u);
  std::vector<FileNote> opened = card_.Opened();
  ASSERT_EQ(opened.size(), 3u);
  int64_t next[2] = {0, 0};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    EXPECT_EQ(opened[i].path, files[i].path);
    EXPECT_EQ(opened[i].kind, 1);
    EXPECT_EQ(opened[i].channel, 1);
    EXPECT_EQ(files[i].channel, 1);
    EXPECT_EQ(files[i].bad, 0);
    EXPECT_TRUE(files[i].complete);
    EXPECT_NE(files[i].path.find("/mnt/mmc/Normal/"), std::string::npos);
    for (int s = 0; s < 2; ++s) {
      std::vector<int64_t> codes = BlockCodes(card_.Host(files[i].path), s);
      EXPECT_NEAR(double(codes.size()), 90.0, 1.0);
      for (int64_t c : codes) EXPECT_EQ(c, next[s]++);
    }
  }
  EXPECT_EQ(card_.Stops().size(), 0u);
  // The journal holds each callback with its arguments.
  auto names = pvxbb_test::Callbacks("file_name");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].args, (std::vector<int64_t>{1, 1, 1}));
  EXPECT_EQ(names[0].text, files[0].path);
  auto done = pvxbb_test::Callbacks("rec_done");
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[2].args, (std::vector<int64_t>{1, 1, 1, 0}));
  EXPECT_EQ(pvxbb_test::Callbacks("card_check").size(), 1u);
}

// Ready ends the file at once, drive from ready starts one at the next tick.
TEST_F(PvxbbTest, StatusChangesCutAtTheNextTick) {
  FastRuns(3000, [](PVXBB_HANDLE h, int64_t ms) {
    static int step = 0;
    if (step == 0 && ms >= 1000) {
      EXPECT_EQ(PVXBB_SetSeamless(h, 1), 0);
      EXPECT_EQ(PVXBB_SetStatus(h, 16), 0);
      ++step;
    } else if (step == 1 && ms >= 2000) {
      EXPECT_EQ(PVXBB_SetStatus(h, 1), 0);
      ++step;
    }
  });
  RunToEnd(card_.Media(2), card_.Param(1, 60000));
  std::vector<FileNote> files = card_.Done(1);
  ASSERT_EQ(files.size(), 2u);
  std::vector<int64_t> a = BlockCodes(card_.Host(files[0].path), 0), b = BlockCodes(card_.Host(files[1].path), 0);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.front(), 0);
  EXPECT_NEAR(double(a.back()), 30.0, 1.0);
  EXPECT_NEAR(double(b.front()), 60.0, 1.0);
  EXPECT_EQ(b.back(), 89);
}

// Event at T with pre 5 s / 10 s, and manual with its own times: the file
// starts at a key frame at most a GOP before T - pre, ends at T + duration,
// runs beside the Normal file and holds the samples of its pre-time.
TEST_F(PvxbbTest, EventAndManualFilesTakeTheirPreTime) {
  struct Case {
    int kind;
    int pre, dur;
  } cases[] = {{2, 5000, 10000}, {8, 3000, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int64_t trigger = 7000;
    auto samples = std::make_shared<Samples>();
    FastRuns(trigger + c.dur + 1000, [c, samples, trigger](PVXBB_HANDLE h, int64_t ms) {
      samples->Put(h, ms);
      static int sent_kind = 0;
      if (sent_kind != c.kind && ms >= trigger) {
        sent_kind = c.kind;
        EXPECT_EQ(PVXBB_SetStatus(h, c.kind), 0);
      }
    });
    Recordparam p = card_.Param(1, 60000);
    p.storage[0].prvevt = p.storage[0].prvusr = c.pre;
    p.storage[0].evtdur = p.storage[0].usrdur = c.dur;
    size_t before = card_.Done(c.kind).size();
    RunToEnd(card_.Media(2), p);
    std::vector<FileNote> ev = card_.Done(c.kind);
    ASSERT_EQ(ev.size(), before + 1);
    const FileNote& e = ev.back();
    EXPECT_EQ(e.bad, 0);
    EXPECT_TRUE(e.complete);
    int64_t want_first = (trigger - c.pre) * 30 / 1000, want_last = (trigger + c.dur) * 30 / 1000 - 1;
    for (int s = 0; s < 2; ++s) {
      std::vector<int64_t> codes = BlockCodes(card_.Host(e.path), s);
      ASSERT_FALSE(codes.empty());
      EXPECT_LE(codes.front(), want_first);
      EXPECT_GT(codes.front(), want_first - 30);
      EXPECT_NEAR(double(codes.back()), double(want_last), 1.0);
      for (size_t i = 1; i < codes.size(); ++i) ASSERT_EQ(codes[i], codes[i - 1] + 1);
    }
    std::vector<uint32_t> st = SampleTimes(card_.Host(e.path), 2);
    ASSERT_FALSE(st.empty());
    EXPECT_LE(int64_t(st.front()), trigger - c.pre);
    EXPECT_GE(int64_t(st.back()), trigger + c.dur - 100);
    // The Normal file went on beside it.
    std::vector<FileNote> normal = card_.Done(1);
    ASSERT_FALSE(normal.empty());
    EXPECT_EQ(BlockCodes(card_.Host(normal.back().path), 0).size(), size_t((trigger + c.dur + 1000) * 30 / 1000));
  }
}

// Ready with usemd: status 4 makes a park file of prvprk + prkdur and the
// run stays ready (no continuous file).
TEST_F(PvxbbTest, MotionParkFileFromReady) {
  FastRuns(6000, [](PVXBB_HANDLE h, int64_t ms) {
    static bool sent = false;
    if (!sent && ms >= 3000) {
      sent = true;
      EXPECT_EQ(PVXBB_SetStatus(h, 4), 0);
    }
  });
  Recordparam p = card_.Param(16, 60000);
  p.storage[0].prvprk = 1000;
  p.storage[0].prkdur = 2000;
  RunToEnd(card_.Media(1), p);
  EXPECT_TRUE(card_.Done(1).empty());
  std::vector<FileNote> park = card_.Done(4);
  ASSERT_EQ(park.size(), 1u);
  EXPECT_EQ(park[0].bad, 0);
  std::vector<int64_t> codes = BlockCodes(card_.Host(park[0].path), 0);
  ASSERT_FALSE(codes.empty());
  EXPECT_LE(codes.front(), 60);
  EXPECT_GT(codes.front(), 30);
  EXPECT_NEAR(double(codes.back()), 149.0, 1.0);

  // Without usemd the status is refused.
  p.usemd = 0;
  FastRuns(1000);
  ASSERT_EQ(PVXBB_Start(h_, &p), 0);
  EXPECT_EQ(PVXBB_SetStatus(h_, 4), PVXBB_ERR_STATE);
  pvxbb_test::WaitRunEnd(h_);
  EXPECT_EQ(PVXBB_Stop(h_, 0), 0);
}

// Park time-lapse: files of timelapse_dur at the play rate; status 4 again
// cuts to the next file; seamless 0 lets the file complete and starts no
// next one.
TEST_F(PvxbbTest, ParkTimelapseFiles) {
  struct Case {
    const char* what;
    int64_t at_ms;
    int status;    // 0: SetSeamless(0) instead
    size_t files;
    uint32_t first_frames;
  } cases[] = {
      {"cut", 2000, 4, 3, 10},        // 0-2 s, 2-6 s, 6-7 s
      {"no loop", 1000, 0, 1, 20},  // 0-4 s, then nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FileNote> before = card_.Done(4);
    FastRuns(7000, [c](PVXBB_HANDLE h, int64_t ms) {
      static const char* done = nullptr;
      if (done != c.what && ms >= c.at_ms) {
        done = c.what;
        EXPECT_EQ(c.status ? PVXBB_SetStatus(h, c.status) : PVXBB_SetSeamless(h, 0), 0);
      }
    });
    Recordparam p = card_.Param(4, 60000);
    p.storage[0].timelapse = 1;
    p.storage[0].timelapse_fps = 30;
    p.storage[0].timelapse_dur = 4000;
    p.parkcontrol = p.usemd = 0;
    RunToEnd(card_.Media(1, 320, 240, 5), p);
    std::vector<FileNote> files = card_.Done(4);
    ASSERT_EQ(files.size() - before.size(), c.files);
    const FileNote& first = files[before.size()];
    bbmedia::AviFileInfo f;
    ASSERT_EQ(bbmedia::ReadAviFile(card_.Host(first.path), &f), 1);
    EXPECT_EQ(f.streams[0].rate, 30u);
    EXPECT_EQ(f.streams[0].length, c.first_frames);
    EXPECT_EQ(f.streams[1].length, 0u);  // no sound in time-lapse
    EXPECT_EQ(first.bad, 0);
    EXPECT_TRUE(card_.Done(1).empty());
  }
}

// bad: 1 under a second, 2 an event shorter than its pre-time, -1 only for
// a continuous file cut at its size limit (an event file cut there is 0).
TEST_F(PvxbbTest, BadFlagsOfShortAndFullFiles) {
  FastRuns(600);
  RunToEnd(card_.Media(1), card_.Param(1, 60000));
  ASSERT_EQ(card_.Done(1).size(), 1u);
  EXPECT_EQ(card_.Done(1)[0].bad, 1);

  // The ring holds 1 s when the 5 s event starts.
  FastRuns(3000, [](PVXBB_HANDLE h, int64_t ms) {
    static bool sent = false;
    if (!sent && ms >= 1000) {
      sent = true;
      PVXBB_SetStatus(h, 2);
    }
  });
  Recordparam p = card_.Param(1, 60000);
  p.storage[0].prvevt = 5000;
  p.storage[0].evtdur = 1500;
  RunToEnd(card_.Media(1), p);
  ASSERT_EQ(card_.Done(2).size(), 1u);
  EXPECT_EQ(card_.Done(2)[0].bad, 2);

  // Files of at most 700 KiB: the continuous ones end early with -1, the
  // event file cut by the limit keeps 0.
  FastRuns(25000, [](PVXBB_HANDLE h, int64_t ms) {
    static bool sent = false;
    if (!sent && ms >= 1500) {
      sent = true;
      PVXBB_SetStatus(h, 2);
    }
  });
  p = card_.Param(1, 60000);
  p.storage[0].f168 = 700 * 1024;
  p.storage[0].prvevt = 1000;
  p.storage[0].evtdur = 30000;
  VvrMediaConfig m = card_.Media(1);
  m.channels[0].bitrate = 200000;
  size_t normal_before = card_.Done(1).size();
  RunToEnd(m, p);
  std::vector<FileNote> normal = card_.Done(1);
  ASSERT_GE(normal.size() - normal_before, 3u);
  for (size_t i = normal_before; i < normal.size(); ++i) {
    if (i + 1 < normal.size()) {
      EXPECT_EQ(normal[i].bad, -1) << normal[i].path;
    }
    struct stat st;
    ASSERT_EQ(stat(card_.Host(normal[i].path).c_str(), &st), 0);
    EXPECT_LE(st.st_size, 700 * 1024);
  }
  ASSERT_EQ(card_.Done(2).size(), 2u);
  EXPECT_EQ(card_.Done(2)[1].bad, 0);
  EXPECT_LT(BlockCodes(card_.Host(card_.Done(2)[1].path), 0).back(), 25000 * 30 / 1000 - 30);
}

// A scripted drive: start, an event after 8 s, the end after 20 s: 20 s of
// Normal files and one event file, each read by ffprobe with two video
// streams.
TEST_F(PvxbbTest, ScriptedDriveWithOneEvent) {
  ASSERT_FALSE(bbtest::FindFfprobe().empty()) << "ffprobe is needed (package ffmpeg)";
  FastRuns(20000, [](PVXBB_HANDLE h, int64_t ms) {
    static bool sent = false;
    if (!sent && ms >= 8000) {
      sent = true;
      EXPECT_EQ(PVXBB_SetStatus(h, 2), 0);
    }
  });
  Recordparam p = card_.Param(1, 10000);
  p.storage[0].prvevt = 5000;
  p.storage[0].evtdur = 10000;
  card_.rename_on_done = true;
  RunToEnd(card_.Media(2), p);
  std::vector<FileNote> normal = card_.Done(1), event = card_.Done(2);
  ASSERT_EQ(event.size(), 1u);
  uint32_t frames = 0;
  for (const FileNote& f : normal) frames += VideoFrames(card_.Host(f.path), 0);
  EXPECT_EQ(frames, 600u);
  normal.push_back(event[0]);
  for (const FileNote& f : normal) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.path.substr(f.path.size() - 4), ".avi");
    std::vector<std::map<std::string, std::string>> st;
    ASSERT_EQ(bbtest::ProbeStreams(card_.Host(f.path), &st), 0);
    ASSERT_GE(st.size(), 3u);
    EXPECT_EQ(st[0]["codec_name"], "h264");
    EXPECT_EQ(st[1]["codec_name"], "h264");
    EXPECT_EQ(st[2]["codec_name"], "pcm_s16le");
  }
}
