// The recording chain end to end, faster than real time: files are checked
// with the reader, with ffprobe and by decoding their frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "bbmedia/avi_reader.h"
#include "bbmedia/recorder.h"
#include "bbmedia/result.h"
#include "board/board.h"
#include "common/records_userdata.h"
#include "test_support.h"

using namespace bbmedia;

namespace {

constexpr int64_t kMs = 1000000;
const char* kHostFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct DoneFile {
  int kind;
  std::string path;  // board path
  int channel;
  int bad;
};

MediaSetup Channels(int n, int w = 320, int h = 240) {
  MediaSetup m;
  for (int k = 0; k < n; ++k) {
    ChannelSetup c;
    c.width = w;
    c.height = h;
    c.fps = 30;
    c.bitrate = 500000;
    m.channels.push_back(c);
  }
  return m;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    BoardSetRootForTest(root_.path());
    for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/mmc/Normal", "/mnt/mmc/Event", "/mnt/mmc/Motion",
                          "/mnt/mmc/Camcorder", "/sim"})
      ASSERT_EQ(mkdir(BoardPath(d).c_str(), 0755), 0) << d;
  }

  std::string Host(const std::string& board) { return BoardPath(board); }

  // One run: script(recorder, ms since the start) at every tick, data samples
  // at 20 a second holding their number, the run ending at run_ms; unpaced,
  // or paced at speed.
  int Run(const MediaSetup& media, SegmentSetup seg, int status, int64_t run_ms,
          std::function<void(Recorder&, int64_t)> script = nullptr, double speed = 0) {
    Recorder rec;
    int r = rec.Configure(media);
    if (r != kOk) return r;
    RecorderCallbacks cb;
    cb.file_name = [this](int kind, int channel, const struct tm&) {
      EXPECT_EQ(channel, 1);
      const char* folder = kind == kKindNormal ? "Normal" : kind == kKindEvent ? "Event"
                           : kind == kKindPark ? "Motion" : "Camcorder";
      char name[96];
      snprintf(name, sizeof name, "/mnt/mmc/%s/%03d_FO_%d.tmp", folder, counter_++, kind);
      return std::string(name);
    };
    cb.file_opened = [this](int kind, int channel, const std::string& path) {
      std::lock_guard<std::mutex> lk(mu_);
      opened_.push_back({kind, path, channel, 0});
    };
    cb.file_done = [this](int kind, const std::string& path, int channel, int bad) {
      struct stat st;
      EXPECT_EQ(stat(Host(path).c_str(), &st), 0) << "closed before the report";
      std::lock_guard<std::mutex> lk(mu_);
      done_.push_back({kind, path, channel, bad});
    };
    cb.fault = [this](int code, const std::string& text) {
      std::lock_guard<std::mutex> lk(mu_);
      faults_.push_back({code, text, 0, 0});
    };
    int64_t t0 = -1, next_data = 0;
    uint32_t sample = 0;
    cb.tick = [&](int64_t t) {
      if (t0 < 0) t0 = next_data = t;
      if (script) script(rec, (t - t0) / kMs);
      while (next_data <= t) {
        UserDataSample s;
        memset(&s, 0, sizeof s);
        s.time = sample++;
        rec.PutDataAt(&s, sizeof s, next_data);
        next_data += 50 * kMs;
      }
    };
    RecorderOptions opt;
    opt.speed = speed;
    opt.run_ns = run_ms * kMs;
    r = rec.Start(seg, cb, status, opt);
    if (r != kOk) return r;
    rec.WaitRunEnd();
    return rec.Stop();
  }

  // Drive for 4 s with a 1 s event (pre-time 1 s) at 2.5 s, and at the
  // first tick from at_ms on put(recorder, sample) of a sample numbered
  // 9999. The event file and the Normal one, or none on a failure.
  std::vector<DoneFile> EventRunWithSample(int64_t at_ms, double speed,
                                           const std::function<void(Recorder&, const UserDataSample&)>& put) {
    SegmentSetup seg;
    seg.normal_ms = 10000;
    seg.event = {1000, 1000};
    int step = 0;
    int r = Run(Channels(1), seg, kKindNormal, 4000,
                [&](Recorder& rec, int64_t ms) {
                  if (step == 0 && ms >= 2500) {
                    ++step;
                    EXPECT_EQ(rec.SetStatus(kKindEvent), kOk);
                  } else if (step == 1 && ms >= at_ms) {
                    ++step;
                    UserDataSample s;
                    memset(&s, 0, sizeof s);
                    s.time = 9999;
                    put(rec, s);
                  }
                },
                speed);
    std::vector<DoneFile> ev = Done(kKindEvent), normal = Done(kKindNormal);
    if (r != kOk || ev.size() != 1 || normal.size() != 1) return {};
    return {ev[0], normal[0]};
  }

  std::vector<DoneFile> Done(int kind) {
    std::vector<DoneFile> r;
    for (const DoneFile& d : done_)
      if (d.kind == kind) r.push_back(d);
    return r;
  }

  // Block codes of stream k, all of them readable.
  std::vector<int64_t> Codes(const std::string& board, int stream) {
    std::vector<int64_t> c;
    EXPECT_EQ(bbtest::DecodeBlockCodes(Host(board), stream, &c), 1);
    for (int64_t v : c) EXPECT_GE(v, 0);
    return c;
  }

  std::vector<uint32_t> SampleNumbers(const std::string& board, int stream) {
    AviFileInfo f;
    EXPECT_EQ(ReadAviFile(Host(board), &f), 1);
    std::vector<uint32_t> r;
    char id[8];
    snprintf(id, sizeof id, "%02dtx", stream);
    for (const auto& c : bbtest::ChunksOf(f, id)) {
      std::vector<uint8_t> d;
      EXPECT_EQ(ReadAviChunk(Host(board), c, &d), 1);
      EXPECT_EQ(d.size(), sizeof(UserDataSample));
      UserDataSample s;
      memcpy(&s, d.data(), sizeof s);
      r.push_back(s.time);
    }
    return r;
  }

  bbtest::TempDir root_;
  int counter_ = 0;  // names stay unique across runs
  std::mutex mu_;
  std::vector<DoneFile> opened_, done_, faults_;
};

bool StartsWithSps(const std::vector<uint8_t>& p) {
  return p.size() > 5 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1 && p[4] == 0x67;
}

// Continuous files cut every second: nothing lost or doubled across the
// cuts, every file starts with key frames of both channels, and ffprobe
// reads each one as written.
TEST_F(RecorderTest, ContinuousFilesCutWithoutLoss) {
  SegmentSetup seg;
  seg.normal_ms = 1000;
  ASSERT_EQ(Run(Channels(2), seg, kKindNormal, 3000), kOk);
  std::vector<DoneFile> files = Done(kKindNormal);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(opened_.size(), 3u);
  ASSERT_FALSE(bbtest::FindFfprobe().empty()) << "ffprobe is needed (package ffmpeg)";
  int64_t next_code[2] = {0, 0};
  uint32_t next_sample = 0;
  for (const DoneFile& d : files) {
    SCOPED_TRACE(d.path);
    EXPECT_EQ(d.channel, 1);
    EXPECT_EQ(d.bad, 0);
    AviFileInfo f;
    ASSERT_EQ(ReadAviFile(Host(d.path), &f), 1);
    EXPECT_EQ(f.tail_path, d.path);
    ASSERT_EQ(f.streams.size(), 4u);
    ASSERT_GE(f.chunks.size(), 2u);
    EXPECT_EQ(f.chunks[0].id, "00dc");
    EXPECT_EQ(f.chunks[1].id, "01dc");
    for (int k = 0; k < 2; ++k) {
      auto video = bbtest::ChunksOf(f, k ? "01dc" : "00dc");
      EXPECT_EQ(video.size(), 30u);
      EXPECT_EQ(f.streams[size_t(k)].length, video.size());
      // Every key frame starts with SPS, the first of each file is one.
      for (size_t i = 0; i < f.index.size(); ++i) {
        if (f.index[i].id != f.chunks[i].id) continue;
        if (f.index[i].id.substr(2) != "dc") continue;
        std::vector<uint8_t> data;
        ASSERT_EQ(ReadAviChunk(Host(d.path), f.chunks[i], &data), 1);
        EXPECT_EQ((f.index[i].flags & 0x10) != 0, StartsWithSps(data)) << i;
      }
      std::vector<uint8_t> first;
      ASSERT_EQ(ReadAviChunk(Host(d.path), video[0], &first), 1);
      EXPECT_TRUE(StartsWithSps(first));
      std::vector<int64_t> codes = Codes(d.path, k);
      ASSERT_EQ(codes.size(), video.size());
      for (int64_t c : codes) EXPECT_EQ(c, next_code[k]++);
    }
    auto audio = bbtest::ChunksOf(f, "02wb");
    EXPECT_EQ(audio.size(), 10u);
    for (uint32_t s : SampleNumbers(d.path, 3)) EXPECT_EQ(s, next_sample++);

    std::vector<std::map<std::string, std::string>> st;
    ASSERT_EQ(bbtest::ProbeStreams(Host(d.path), &st), 0);
    ASSERT_GE(st.size(), 3u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(st[size_t(k)]["codec_name"], "h264");
      EXPECT_EQ(st[size_t(k)]["width"], "320");
      EXPECT_EQ(st[size_t(k)]["height"], "240");
      EXPECT_EQ(st[size_t(k)]["nb_read_packets"], "30");
    }
    EXPECT_EQ(st[2]["codec_name"], "pcm_s16le");
    EXPECT_EQ(st[2]["sample_rate"], "16000");
    EXPECT_EQ(st[2]["channels"], "1");
    EXPECT_NE(st[2]["nb_read_packets"], "0");
  }
  EXPECT_EQ(next_sample, 60u);
}

// A recording cut anywhere behind its header still opens; an aborted one
// has its whole header list and the movie list's header.
TEST_F(RecorderTest, CutAndAbortedFilesStillOpen) {
  ASSERT_FALSE(bbtest::FindFfprobe().empty());
  SegmentSetup seg;
  seg.normal_ms = 10000;
  ASSERT_EQ(Run(Channels(2), seg, kKindNormal, 1500), kOk);
  ASSERT_EQ(done_.size(), 1u);
  std::string whole = Host(done_[0].path);
  AviFileInfo f;
  ASSERT_EQ(ReadAviFile(whole, &f), 1);
  uint64_t from = f.movi_offset + 12, to = f.file_size;
  for (int i = 0; i <= 24; ++i) {
    uint64_t at = from + (to - from) * uint64_t(i) / 24 - (i % 3);
    std::string cut = root_.path() + "/cut.avi";
    ASSERT_TRUE(bbtest::CopyPrefix(whole, cut, at));
    std::vector<std::map<std::string, std::string>> st;
    EXPECT_EQ(bbtest::ProbeStreams(cut, &st), 0) << "cut at " << at;
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[0]["codec_name"], "h264");
  }

  // Abort in the middle of a run.
  Recorder rec;
  ASSERT_EQ(rec.Configure(Channels(2)), kOk);
  RecorderCallbacks cb;
  std::string name = "/mnt/mmc/Normal/aborted_FO_N.tmp";
  cb.file_name = [&](int, int, const struct tm&) { return name; };
  std::mutex mu;
  std::condition_variable cv;
  bool half = false;
  int64_t t0 = -1;
  cb.tick = [&](int64_t t) {
    if (t0 < 0) t0 = t;
    if (t - t0 >= 1200 * kMs) {
      std::lock_guard<std::mutex> lk(mu);
      half = true;
      cv.notify_all();
    }
  };
  int done = 0;
  cb.file_done = [&](int, const std::string&, int, int) { ++done; };
  RecorderOptions opt;
  opt.speed = 4;
  ASSERT_EQ(rec.Start(seg, cb, kKindNormal, opt), kOk);
  {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait(lk, [&] { return half; });
  }
  rec.Abort();
  EXPECT_FALSE(rec.running());
  EXPECT_EQ(done, 0);
  AviFileInfo a;
  ASSERT_EQ(ReadAviFile(Host(name), &a), 1);
  EXPECT_TRUE(a.hdrl);
  EXPECT_EQ(a.streams.size(), 4u);
  EXPECT_TRUE(a.movi);
  EXPECT_EQ(a.riff_size, 0u);
  EXPECT_FALSE(a.idx1);
  std::vector<std::map<std::string, std::string>> st;
  EXPECT_EQ(bbtest::ProbeStreams(Host(name), &st), 0);
}

// Event and manual files start at the newest common key frame at or before
// trigger - pre-time, end at trigger + duration, and hold the data samples
// of their pre-time; the continuous file goes on beside them.
TEST_F(RecorderTest, EventFilesComeFromTheRing) {
  struct Case {
    int kind;
  } cases[] = {{kKindEvent}, {kKindManual}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    done_.clear();
    SegmentSetup seg;
    seg.normal_ms = 10000;
    seg.event = {1000, 1000};
    seg.manual = {1200, 800};
    const KindTiming& k = c.kind == kKindEvent ? seg.event : seg.manual;
    bool sent = false;
    ASSERT_EQ(Run(Channels(2), seg, kKindNormal, 4000,
                  [&](Recorder& r, int64_t ms) {
                    if (!sent && ms >= 2500) {
                      sent = true;
                      EXPECT_EQ(r.SetStatus(c.kind), kOk);
                    }
                  }),
              kOk);
    ASSERT_EQ(Done(kKindNormal).size(), 1u);
    std::vector<DoneFile> ev = Done(c.kind);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].bad, 0);
    // Trigger at frame 75; keys every 30 frames and at the trigger.
    int64_t trigger = 75, pre = k.pre_ms * 30 / 1000, dur = k.dur_ms * 30 / 1000;
    int64_t first_key = (trigger - pre) / 30 * 30;
    for (int s = 0; s < 2; ++s) {
      std::vector<int64_t> codes = Codes(ev[0].path, s);
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(codes.front(), first_key);
      EXPECT_EQ(codes.back(), trigger + dur - 1);
      for (size_t i = 1; i < codes.size(); ++i) EXPECT_EQ(codes[i], codes[i - 1] + 1);
    }
    std::vector<uint32_t> samples = SampleNumbers(ev[0].path, 3);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(), uint32_t(first_key * 20 / 30));
    EXPECT_EQ(Codes(Done(kKindNormal)[0].path, 0).size(), 120u);
  }
}

// A sample stamped ahead of the ticks (a paced clock runs on while they lag
// behind it) waits for its tick: the event file running then still ends at
// trigger + duration, and the sample goes where its time is.
TEST_F(RecorderTest, SampleAheadOfTheTicksDoesNotEndAnEventFile) {
  std::vector<DoneFile> files = EventRunWithSample(2700, 0, [](Recorder& r, const UserDataSample& s) {
    EXPECT_EQ(r.PutDataAt(&s, sizeof s, r.Now() + 1000 * kMs), kOk);
  });
  ASSERT_EQ(files.size(), 2u);
  std::vector<int64_t> codes = Codes(files[0].path, 0);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 75 + 30 - 1);
  std::vector<uint32_t> in_event = SampleNumbers(files[0].path, 2);
  EXPECT_EQ(std::count(in_event.begin(), in_event.end(), 9999u), 0);
  std::vector<uint32_t> in_normal = SampleNumbers(files[1].path, 2);
  auto at = std::find(in_normal.begin(), in_normal.end(), 9999u);
  ASSERT_NE(at, in_normal.end());
  // Among the samples of its time (the regular ones are 50 ms apart).
  ASSERT_NE(at, in_normal.begin());
  EXPECT_GE(*(at - 1), 3600u / 50);
}

// A paced run whose ticks lag behind its clock: a sample put from the tick
// callback is stamped with that tick, so it lands in the event file that
// covers the tick.
TEST_F(RecorderTest, SampleFromTheTickCallbackTakesTheTicksTime) {
  std::vector<DoneFile> files = EventRunWithSample(3400, 4.0, [](Recorder& r, const UserDataSample& s) {
    usleep(250 * 1000);  // 1 s of media time behind the clock
    EXPECT_EQ(r.PutData(&s, sizeof s), kOk);
  });
  ASSERT_EQ(files.size(), 2u);
  std::vector<uint32_t> in_event = SampleNumbers(files[0].path, 2);
  EXPECT_EQ(std::count(in_event.begin(), in_event.end(), 9999u), 1);
}

// A status change cuts at once: ready ends the file, drive starts one.
TEST_F(RecorderTest, StatusChangesCutAtTheTick) {
  SegmentSetup seg;
  seg.normal_ms = 10000;
  int step = 0;
  ASSERT_EQ(Run(Channels(2), seg, kKindNormal, 3000,
                [&](Recorder& r, int64_t ms) {
                  if (step == 0 && ms >= 1200) {
                    r.SetSeamless(true);
                    r.SetStatus(kKindReady);
                    ++step;
                  } else if (step == 1 && ms >= 2000) {
                    r.SetStatus(kKindNormal);
                    ++step;
                  }
                }),
            kOk);
  std::vector<DoneFile> files = Done(kKindNormal);
  ASSERT_EQ(files.size(), 2u);
  std::vector<int64_t> a = Codes(files[0].path, 1), b = Codes(files[1].path, 1);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.front(), 0);
  EXPECT_EQ(a.back(), 35);
  EXPECT_EQ(b.front(), 60);
  EXPECT_EQ(b.back(), 89);
}

TEST_F(RecorderTest, TimelapseFilesCarryThePlayRate) {
  SegmentSetup seg;
  seg.park_timelapse = {true, 5, 30, 2000};
  ASSERT_EQ(Run(Channels(1), seg, kKindPark, 4000), kOk);
  std::vector<DoneFile> files = Done(kKindPark);
  ASSERT_EQ(files.size(), 2u);
  for (const DoneFile& d : files) {
    AviFileInfo f;
    ASSERT_EQ(ReadAviFile(Host(d.path), &f), 1);
    EXPECT_EQ(f.streams[0].rate, 30u);
    EXPECT_EQ(f.streams[0].length, 10u);
    EXPECT_EQ(f.streams[1].length, 0u);  // no sound in time-lapse
    EXPECT_TRUE(bbtest::ChunksOf(f, "01wb").empty());
    EXPECT_EQ(d.bad, 0);
  }
}

// Continuous files end before their size limit: bad -1, each within it.
TEST_F(RecorderTest, SizeLimitCutsContinuousFiles) {
  SegmentSetup seg;
  seg.normal_ms = 60000;
  seg.size_limit = 1024 * 1024;
  MediaSetup m = Channels(1);
  m.channels[0].bitrate = 400000;
  ASSERT_EQ(Run(m, seg, kKindNormal, 16000), kOk);
  std::vector<DoneFile> files = Done(kKindNormal);
  ASSERT_GE(files.size(), 2u);
  int64_t next = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st;
    ASSERT_EQ(stat(Host(files[i].path).c_str(), &st), 0);
    EXPECT_LE(st.st_size, seg.size_limit);
    if (i + 1 < files.size()) {
      EXPECT_EQ(files[i].bad, -1);
    }
    for (int64_t c : Codes(files[i].path, 0)) EXPECT_EQ(c, next++);
  }
}

// The font overlay: a line whose centred x wrapped is drawn from x 0.
TEST_F(RecorderTest, FontOverlayWithWrappedXDrawsFromTheLeft) {
  std::string font = "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf";
  for (const char* d : {"/mnt/blackbox", "/mnt/blackbox/res", "/mnt/blackbox/res/rova_no_lcd_e",
                        "/mnt/blackbox/res/rova_no_lcd_e/font"})
    ASSERT_EQ(mkdir(Host(d).c_str(), 0755), 0);
  ASSERT_EQ(symlink(kHostFont, Host(font).c_str()), 0);
  // Bright pixels in the top-left corner, above what the bars reach.
  auto bright = [&](const std::string& board) {
    int w, h;
    std::vector<uint8_t> y, u, v;
    EXPECT_EQ(bbtest::DecodeFirstFrame(Host(board), 0, &w, &h, &y, &u, &v), 1);
    int n = 0;
    for (int r = 4; r < 24; ++r)
      for (int x = 0; x < 60; ++x) n += y[size_t(r * w + x)] > 215;
    return n;
  };
  struct Case {
    int64_t x;
    bool line;
  } cases[] = {{0, false}, {int64_t(uint32_t(320 / 2 - 7 * 60 - 1)), true}, {-61, true}, {4000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    done_.clear();
    MediaSetup m = Channels(1);
    m.channels[0].bitrate = 2000000;
    if (c.line) {
      m.channels[0].font_line = [](char* buf, int size, int channel) {
        EXPECT_EQ(channel, 0);
        return snprintf(buf, size_t(size), "%s", "Kestro TZ84 V1.00.003 20240301-09h05m07s 043km/h 12.40V MIC ON  2CH STD");
      };
      m.channels[0].font_path = font;
      m.channels[0].text_x = c.x;
    }
    SegmentSetup seg;
    ASSERT_EQ(Run(m, seg, kKindNormal, 1000), kOk);
    ASSERT_EQ(done_.size(), 1u);
    EXPECT_EQ(bright(done_[0].path) > 20, c.line);
  }
}

TEST_F(RecorderTest, TextOverlayCallbackDrawsEveryFrame) {
  MediaSetup m = Channels(2);
  std::atomic<int> calls[2] = {{0}, {0}};
  for (int k = 0; k < 2; ++k)
    m.channels[size_t(k)].text_overlay = [&calls](uint8_t* frame, int channel, int w, int h) {
      EXPECT_EQ(w, 320);
      EXPECT_EQ(h, 240);
      memset(frame, 235, size_t(w) * 20);
      calls[channel]++;
    };
  SegmentSetup seg;
  ASSERT_EQ(Run(m, seg, kKindNormal, 1000), kOk);
  EXPECT_EQ(calls[0].load(), 30);
  EXPECT_EQ(calls[1].load(), 30);
}

// A write failure: the fault is reported once with errno, the files are
// closed and reported, and the recorder starts again afterwards.
TEST_F(RecorderTest, WriteFailureIsReportedAndRecorderRestarts) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit lim = old;
  lim.rlim_cur = 48 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  SegmentSetup seg;
  seg.normal_ms = 60000;
  MediaSetup m = Channels(2);
  for (auto& c : m.channels) c.bitrate = 3000000;
  int r = Run(m, seg, kKindNormal, 3000);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(r, kOk);
  ASSERT_EQ(faults_.size(), 1u);
  EXPECT_EQ(faults_[0].kind, EFBIG);
  EXPECT_EQ(faults_[0].path, "write error");
  EXPECT_EQ(done_.size(), 1u);
  faults_.clear();
  done_.clear();
  ASSERT_EQ(Run(Channels(1), seg, kKindNormal, 1000), kOk);
  EXPECT_TRUE(faults_.empty());
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_[0].bad, 0);
}

// Callbacks may call the recorder again; a fast stop closes the continuous
// and the event file at once and reports both.
TEST_F(RecorderTest, CallbacksCallBackAndFastStopClosesEverything) {
  ASSERT_EQ(mkdir(Host("/mnt/mmc/cb").c_str(), 0755), 0);
  Recorder rec;
  ASSERT_EQ(rec.Configure(Channels(2)), kOk);
  RecorderCallbacks cb;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> done_kinds;
  int opened = 0, n = 0;
  cb.file_name = [&](int kind, int, const struct tm&) {
    return "/mnt/mmc/cb/" + std::to_string(n++) + "_" + std::to_string(kind) + ".tmp";
  };
  cb.file_opened = [&](int kind, int, const std::string&) {
    EXPECT_EQ(rec.SetBitRate(1, 300000), kOk);
    UserDataSample s = {};
    EXPECT_EQ(rec.PutData(&s, sizeof s), kOk);
    std::lock_guard<std::mutex> lk(mu);
    ++opened;
    cv.notify_all();
    (void)kind;
  };
  cb.file_done = [&](int kind, const std::string& path, int, int) {
    // The file may go at once.
    EXPECT_EQ(unlink(Host(path).c_str()), 0);
    std::lock_guard<std::mutex> lk(mu);
    done_kinds.push_back(kind);
    cv.notify_all();
  };
  SegmentSetup seg;
  seg.normal_ms = 500;
  seg.event = {500, 60000};
  RecorderOptions opt;
  opt.speed = 2;
  ASSERT_EQ(rec.Start(seg, cb, kKindNormal, opt), kOk);
  {
    std::unique_lock<std::mutex> lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return !done_kinds.empty(); }));
  }
  ASSERT_EQ(rec.SetStatus(kKindEvent), kOk);
  {
    std::unique_lock<std::mutex> lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return opened >= 3; }));
  }
  ASSERT_EQ(rec.Stop(true), kOk);
  EXPECT_FALSE(rec.running());
  std::lock_guard<std::mutex> lk(mu);
  EXPECT_EQ(int(done_kinds.size()), opened);
  EXPECT_EQ(std::count(done_kinds.begin(), done_kinds.end(), kKindEvent), 1);
}

// A fast stop drops the droppable work still queued on the callback thread
// and runs the rest.
TEST_F(RecorderTest, FastStopDropsQueuedDroppableWork) {
  Recorder rec;
  ASSERT_EQ(rec.Configure(Channels(1)), kOk);
  RecorderOptions opt;
  opt.speed = 4;
  ASSERT_EQ(rec.Start(SegmentSetup(), RecorderCallbacks(), kKindReady, opt), kOk);
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> kept{0}, dropped{0};
  ASSERT_EQ(rec.PostCallback(
                [&] {
                  std::unique_lock<std::mutex> lk(mu);
                  cv.wait(lk, [&] { return release; });
                },
                false),
            kOk);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(rec.PostCallback([&] { dropped++; }, true), kOk);
  ASSERT_EQ(rec.PostCallback([&] { kept++; }, false), kOk);
  std::thread stopper([&] { EXPECT_EQ(rec.Stop(true), kOk); });
  // Work is refused from the moment the queue was cut.
  while (rec.PostCallback([] {}, true) == kOk) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    std::lock_guard<std::mutex> lk(mu);
    release = true;
  }
  cv.notify_all();
  stopper.join();
  EXPECT_EQ(dropped.load(), 0);
  EXPECT_EQ(kept.load(), 1);
  EXPECT_EQ(rec.PostCallback([] {}, false), kErrState);
}

TEST_F(RecorderTest, BadSetUpAndWrongStateAreRefused) {
  Recorder rec;
  RecorderCallbacks cb;
  SegmentSetup seg;
  EXPECT_EQ(rec.Start(seg, cb, kKindNormal), kErrState);  // not configured
  EXPECT_EQ(rec.SetStatus(kKindEvent), kErrState);
  UserDataSample s = {};
  EXPECT_EQ(rec.PutData(&s, sizeof s), kErrState);
  MediaSetup none;
  EXPECT_EQ(rec.Configure(none), kErrInvalid);
  EXPECT_EQ(rec.Configure(Channels(5)), kErrInvalid);
  MediaSetup odd = Channels(1, 321, 240);
  EXPECT_EQ(rec.Configure(odd), kErrInvalid);
  MediaSetup zero = Channels(1);
  zero.channels[0].fps = 0;
  EXPECT_EQ(rec.Configure(zero), kErrInvalid);
  zero.channels[0].fps = 30;
  zero.channels[0].bitrate = 0;
  EXPECT_EQ(rec.Configure(zero), kErrInvalid);

  ASSERT_EQ(rec.Configure(Channels(1)), kOk);
  EXPECT_EQ(rec.Start(seg, cb, kKindEvent), kErrInvalid);
  SegmentSetup no_len;
  no_len.normal_ms = 0;
  EXPECT_EQ(rec.Start(no_len, cb, kKindNormal), kErrInvalid);
  RecorderOptions opt;
  opt.speed = 0;
  ASSERT_EQ(rec.Start(seg, cb, kKindReady, opt), kOk);
  EXPECT_EQ(rec.Start(seg, cb, kKindReady, opt), kErrState);
  EXPECT_EQ(rec.Configure(Channels(1)), kErrState);
  EXPECT_EQ(rec.SetStatus(3), kErrInvalid);
  EXPECT_EQ(rec.SetBitRate(1, 1000), kErrInvalid);
  EXPECT_EQ(rec.SetBitRate(0, 0), kErrInvalid);
  EXPECT_EQ(rec.PutData(&s, 0), kErrInvalid);
  EXPECT_EQ(rec.PutData(&s, sizeof s), kOk);
  EXPECT_EQ(rec.SetBitRate(0, 100000), kOk);
  EXPECT_EQ(rec.Stop(), kOk);
  EXPECT_EQ(rec.Stop(), kErrState);
}

}  // namespace
