/*
 * Runs the capture source in a pipe and checks the pictures, notices and errors that come out.
 * Tests end the source in a file or in the recording fake sink and play the pipe until enough
 * frames are there. A picture is identified by the block code in its luma, which has to match the
 * frame's number, and colours are checked where a reference rendered for that number is reddest or
 * bluest. Since the camera may drop frames, many checks go by code or sequence number and not by
 * position. Refusal tests expect the change to playing to fail with a bus error.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "board/host_file.h"
#include "doruvizizi/doruvizizi.h"
#include "camera_fixture.h"
#include "test_support.h"

namespace {

using camt::CameraTest;
using camt::Frame;

constexpr int32_t kDone = PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE);

// Codes strictly rising; consecutive unless frames were dropped.
void ExpectCountingCodes(const std::vector<int64_t>& codes, bool dropped) {
  // The codes 4, 5, 7 pass when a drop was reported and fail otherwise; 4, 4 fails in both cases.
  for (size_t i = 0; i < codes.size(); ++i) {
    ASSERT_GE(codes[i], 0) << "frame " << i << " has no block code";
    if (i == 0) continue;
    EXPECT_GT(codes[i], codes[i - 1]) << "frame " << i;
    if (!dropped) {
      EXPECT_EQ(codes[i], codes[i - 1] + 1) << "frame " << i;
    }
  }
}

TEST_F(CameraTest, TenNv21FramesThroughAQueueIntoAFile) {
  SourceToFile({}, {{"filepath", "/mnt/mmc/out.yuv"}, {"count", 10}});
  RunUntilDone();
  struct stat st;
  ASSERT_EQ(stat(Host("/mnt/mmc/out.yuv").c_str(), &st), 0);
  // An NV21 frame of 640 x 480 has 307200 luma and 153600 chroma bytes, 460800 together.
  EXPECT_EQ(st.st_size, 10 * 460800);
  std::vector<int64_t> codes;
  for (const auto& f : camt::FileFrames(Host("/mnt/mmc/out.yuv"), 460800)) codes.push_back(camt::CodeOf(f.data(), 640, 480));
  ASSERT_EQ(codes.size(), 10u);
  EXPECT_EQ(codes[0], 0) << "the first frame is frame 0";
  ExpectCountingCodes(codes, Dropped());
  EXPECT_EQ(Count(kDone), 1) << "one done notice";
  EXPECT_EQ(pvx_pipe_get_state(pipe_), PVX_STATE_NULL);
}

// ---- pixel formats ----

struct FormatCase {
  const char* fourcc;
  size_t bytes;  // of a 320x240 frame; 0 for coded ones
};

// googletest uses this to print the parameter in its messages; without it the struct would show as
// raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.fourcc; }

class CaptureFormat : public CameraTest, public testing::WithParamInterface<FormatCase> {};

// The position of the reference's reddest (or bluest) chroma sample, away
// from the block code: x even, row even.
void FindChroma(const bbmedia::Nv21Frame& ref, bool red, int* x, int* row) {
  // Lies below the smallest possible difference of two bytes, -255, so the first sample is taken
  // in any case.
  int best = -1000;
  // For a height of 240 this looks at rows 0 to 78. The step of 2 visits each chroma row once, as
  // two picture rows share one.
  for (int r = 0; r < ref.height / 2 - 40; r += 2) {
    // A chroma row holds width / 2 pairs of V and U, so it is as many bytes long as a luma row.
    const uint8_t* vu = ref.vu() + size_t(r / 2) * ref.width;
    for (int c = 0; c < ref.width; c += 2) {
      int score = red ? vu[c] - vu[c + 1] : vu[c + 1] - vu[c];
      if (score > best) {
        best = score;
        *x = c;
        *row = r;
      }
    }
  }
  // Requires a clear colour, so the callers' margins have something to measure. A failure here
  // returns only from this helper.
  ASSERT_GT(best, 40) << "the scene shows no " << (red ? "red" : "blue");
}

// Cr and Cb at picture position (x, row) of a 4:2:0 frame.
void ChromaAt(const std::string& fourcc, const std::vector<uint8_t>& f, int w, int h, int x, int row, int* cr,
              int* cb) {
  size_t luma = size_t(w) * h;
  // With w = 320, h = 240, x = 10 and row = 6 this is 76800 + 3 * 320 + 10 = 77770. The position
  // works because x is even and so falls on the first byte of a pair.
  size_t pair = luma + size_t(row / 2) * w + size_t(x);
  if (fourcc == "NV21") {
    *cr = f[pair];
    *cb = f[pair + 1];
  } else if (fourcc == "NV12") {
    *cb = f[pair];
    *cr = f[pair + 1];
  } else {  // I420
    // For the same position in I420, i is 3 * 160 + 5 = 485; Cb is then at 76800 + 485 and Cr a
    // quarter of the luma size, 19200 bytes, further on.
    size_t i = size_t(row / 2) * (w / 2) + size_t(x / 2);
    *cb = f[luma + i];
    *cr = f[luma + luma / 4 + i];
  }
}

// Reads one raw sample of two bytes, low byte first; x and y count samples, not bytes.
int Sample(const std::vector<uint8_t>& f, int w, int x, int y) {
  size_t i = (size_t(y) * w + x) * 2;
  return f[i] | (f[i + 1] << 8);
}

TEST_P(CaptureFormat, FramesOfTheFormat) {
  const FormatCase& c = GetParam();
  const std::string fourcc = c.fourcc;
  const int w = 320, h = 240;
  // Written before the pipe plays and before Reference reads the scene, so that both sides use the
  // same one.
  SetScene("static");
  bool coded = fourcc == "H264" || fourcc == "H265";
  if (coded) {
    // Coded pictures have no readable block code, so they go to a file for ffprobe to check the
    // codec, the size and the packet count.
    SourceToFile({{"width", w}, {"height", h}, {"pixelformat", c.fourcc}, {"fps_d", 10}},
                 {{"filepath", "/mnt/mmc/out.bin"}, {"count", 12}});
    RunUntilDone();
    ASSERT_FALSE(bbtest::FindFfprobe().empty()) << "ffprobe is needed (package ffmpeg)";
    std::vector<std::map<std::string, std::string>> streams;
    ASSERT_EQ(bbtest::ProbeStreams(Host("/mnt/mmc/out.bin"), &streams), 0);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_name"], fourcc == "H264" ? "h264" : "hevc");
    EXPECT_EQ(streams[0]["nb_read_packets"], "12");
    EXPECT_EQ(streams[0]["width"], "320");
    return;
  }
  SourceToFrames({{"width", w}, {"height", h}, {"pixelformat", c.fourcc}});
  std::vector<Frame> frames = RunFrames(3);
  ASSERT_EQ(frames.size(), 3u);
  // Rendered for the sequence number of the first frame received, which need not be 0 if the
  // camera dropped some.
  bbmedia::Nv21Frame ref = camt::Reference(w, h, frames[0].sequence);
  const Frame& f0 = frames[0];
  std::vector<uint8_t> bytes = f0.Bytes();
  EXPECT_EQ(f0.fourcc, PVX_FOURCC(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]));
  EXPECT_EQ(f0.flags & PVX_BUFFER_KEY, PVX_BUFFER_KEY);
  // JPEG frames vary in length, so their table entry is 0 and the size check is passed over.
  if (c.bytes) {
    EXPECT_EQ(bytes.size(), c.bytes);
  }
  int x = 0, row = 0;
  if (fourcc == "NV12" || fourcc == "NV21" || fourcc == "I420") {
    EXPECT_EQ(camt::CodeOf(bytes.data(), w, h), int64_t(f0.sequence));
    FindChroma(ref, true, &x, &row);
    int cr = 0, cb = 0;
    ChromaAt(fourcc, bytes, w, h, x, row, &cr, &cb);
    EXPECT_GT(cr, cb + 40) << "a red area decodes red";
    FindChroma(ref, false, &x, &row);
    ChromaAt(fourcc, bytes, w, h, x, row, &cr, &cb);
    EXPECT_GT(cb, cr + 40) << "a blue area decodes blue";
  } else if (fourcc == "YUYV") {
    std::vector<uint8_t> luma(size_t(w) * h);
    // YUYV stores Y, U, Y, V, so the luma is in the even bytes; gathered into a plane it can be
    // read like that of the other formats.
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = bytes[2 * i];
    EXPECT_EQ(camt::CodeOf(luma.data(), w, h), int64_t(f0.sequence));
    FindChroma(ref, true, &x, &row);
    // As x is even, this address starts a group of four bytes for two pixels: quad[1] is their U
    // and quad[3] their V.
    const uint8_t* quad = bytes.data() + (size_t(row) * w + x) * 2;
    EXPECT_GT(quad[3], quad[1] + 40) << "V above U in a red area";
  } else if (fourcc == "MJPG" || fourcc == "PJPG") {
    tjhandle tj = tjInitDecompress();
    int jw = 0, jh = 0, sub = 0, space = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, bytes.data(), bytes.size(), &jw, &jh, &sub, &space), 0) << tjGetErrorStr();
    EXPECT_EQ(jw, w);
    EXPECT_EQ(jh, h);
    std::vector<uint8_t> gray(size_t(w) * h);
    // Decoding to gray gives the luma as a w x h plane, in which the block code can be looked up
    // directly.
    ASSERT_EQ(tjDecompress2(tj, bytes.data(), bytes.size(), gray.data(), w, w, h, TJPF_GRAY, 0), 0);
    tjDestroy(tj);
    EXPECT_EQ(camt::CodeOf(gray.data(), w, h), int64_t(f0.sequence));
  } else {  // BG12, RG12
    ASSERT_EQ(bytes.size() % 2, 0u);
    for (size_t i = 0; i < bytes.size(); i += 2) {
      // Samples are 12 bits wide in 16, so a value of 4096 or more means a set bit above them or
      // swapped bytes.
      ASSERT_LT(bytes[i] | (bytes[i + 1] << 8), 4096) << "sample " << i / 2;
    }
    bool rggb = fourcc == "RG12";
    // Red at odd rows and columns of BGGR, at even ones of RGGB; blue the other way.
    for (bool red : {true, false}) {
      // x and row are even, so they name the top left corner of a 2 x 2 colour cell.
      FindChroma(ref, red, &x, &row);
      // In RGGB the red site is that corner and the blue one lies a column right and a row down;
      // in BGGR the two change places.
      int at_red = rggb ? Sample(bytes, w, x, row) : Sample(bytes, w, x + 1, row + 1);
      int at_blue = rggb ? Sample(bytes, w, x + 1, row + 1) : Sample(bytes, w, x, row);
      if (red) {
        EXPECT_GT(at_red, at_blue + 600) << "the red site of a red area";
      } else {
        EXPECT_GT(at_blue, at_red + 600) << "the blue site of a blue area";
      }
    }
  }
}

// The 4:2:0 formats take 320 * 240 * 3 / 2 = 115200 bytes, and YUYV and the raw formats with two
// bytes per pixel 153600. The last argument names each test after its code, so the codes must be
// unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormat,
                         testing::Values(FormatCase{"NV21", 115200}, FormatCase{"NV12", 115200},
                                         FormatCase{"I420", 115200}, FormatCase{"YUYV", 153600},
                                         FormatCase{"MJPG", 0}, FormatCase{"PJPG", 0}, FormatCase{"BG12", 153600},
                                         FormatCase{"RG12", 153600}, FormatCase{"H264", 0}, FormatCase{"H265", 0}),
                         [](const testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.fourcc); });

TEST_F(CameraTest, ACodeAsANumberSelectsTheFormatToo) {
  // The cast selects the int64_t constructor of Prop, so the code is passed as an integer property
  // and not as text.
  SourceToFrames({{"width", 320}, {"height", 240}, {"pixelformat", int64_t(PVX_FOURCC('N', 'V', '1', '2'))}});
  std::vector<Frame> f = RunFrames(1);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].fourcc, PVX_FOURCC('N', 'V', '1', '2'));
}

TEST_F(CameraTest, TwoPlanesHoldLumaAndChromaAndWriteTheSameBytes) {
  SetScene("static");
  SourceToFrames({{"mplane", 2}});
  std::vector<Frame> f = RunFrames(2);
  ASSERT_EQ(f.size(), 2u);
  ASSERT_EQ(f[0].memories.size(), 2u);
  // The first memory holds one luma byte per pixel, the second half as many bytes of interleaved
  // chroma.
  EXPECT_EQ(f[0].memories[0].size(), 640u * 480);
  EXPECT_EQ(f[0].memories[1].size(), 640u * 480 / 2);
  std::vector<uint8_t> ref = camt::Reference(640, 480, f[0].sequence).data;
  EXPECT_TRUE(f[0].Bytes() == ref) << "the two memories in order are the one-plane frame";
}

TEST_F(CameraTest, TwoPlaneFramesInAFileAreTheOnePlaneBytes) {
  SetScene("static");
  SourceToFile({{"mplane", 2}, {"width", 320}, {"height", 240}}, {{"filepath", "/mnt/mmc/two.yuv"}, {"count", 3}});
  RunUntilDone();
  auto frames = camt::FileFrames(Host("/mnt/mmc/two.yuv"), 115200);
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& f : frames) {
    // The frame's number is read from the picture itself, because after a drop the position in the
    // file no longer tells it.
    int64_t n = camt::CodeOf(f.data(), 320, 240);
    ASSERT_GE(n, 0);
    EXPECT_TRUE(f == camt::Reference(320, 240, uint64_t(n)).data) << "frame " << n;
  }
}

TEST_F(CameraTest, RotatedQuarterFramesReadBackWhenTurnedBack) {
  SourceToFrames({{"rotate", 90}});
  std::vector<Frame> f = RunFrames(3);
  ASSERT_EQ(f.size(), 3u);
  for (const Frame& fr : f) {
    // A quarter turn swaps width and height but keeps the byte count, so the size alone would not
    // show a missing rotation; the block code below does.
    ASSERT_EQ(fr.Bytes().size(), 480u * 640 * 3 / 2);
    // 480 wide, 640 high: turned back it is 640 x 480 again.
    std::vector<uint8_t> back = camt::TurnBack(fr.memories[0].data(), 480, 640);
    EXPECT_EQ(camt::CodeOf(back.data(), 640, 480), int64_t(fr.sequence));
  }
}

TEST_F(CameraTest, HalfTurnAndThreeQuartersKeepTheirSizes) {
  for (int degrees : {180, 270}) {
    SCOPED_TRACE(degrees);
    // The fixture's pipe is replaced for each angle, so the plug-ins of the round before are gone.
    // TearDown deletes the last one.
    pvx_object_delete(pipe_);
    pipe_ = pvx_pipe_new("pipe");
    pvx_pipe_set_bus_handler(pipe_, pvxt::BusLog::Handler, &bus_);
    // A log of its own for each angle keeps the earlier angle's frames out. The sink holds its
    // address, so the pipe has to be stopped before the round ends.
    camt::FrameLog log;
    pvx_plugin* src = AddSource({{"rotate", degrees}, {"width", 320}, {"height", 240}});
    pvx_plugin* sink = Add("pvxfakesink", "sink");
    pvx_structure* s = log.Properties();
    pvx_plugin_setformat(sink, s);
    pvx_object_delete(s);
    pvx_plugin_link(src, sink);
    ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
    ASSERT_TRUE(log.WaitForCount(1));
    pvx_pipe_set_state(pipe_, PVX_STATE_NULL);
    Frame f = log.Frames()[0];
    const uint8_t* y = f.memories[0].data();
    if (degrees == 180) {
      std::vector<uint8_t> back(y, y + 320 * 240);
      // Reversing the order of all pixels of a plane is a half turn, so this undoes the 180
      // degrees.
      std::reverse(back.begin(), back.end());
      EXPECT_EQ(camt::CodeOf(back.data(), 320, 240), int64_t(f.sequence));
    } else {
      // Three quarters clockwise: one quarter clockwise more is the half
      // turn of the original, so turn back three times.
      std::vector<uint8_t> a = camt::TurnBack(y, 240, 320);        // 320 x 240 turned by a half
      // TurnBack took one of the three quarters away; the reversal undoes the other two in one
      // step.
      std::reverse(a.begin(), a.end());
      EXPECT_EQ(camt::CodeOf(a.data(), 320, 240), int64_t(f.sequence));
    }
  }
}

TEST_F(CameraTest, SkipTenCountOneWritesTheEleventhFrame) {
  SourceToFile({}, {{"filepath", "/mnt/mmc/one.yuv"}, {"count", 1}, {"skip", 10}});
  RunUntilDone();
  auto frames = camt::FileFrames(Host("/mnt/mmc/one.yuv"), 460800);
  ASSERT_EQ(frames.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(Host("/mnt/mmc/one.yuv").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 460800);
  int64_t code = camt::CodeOf(frames[0].data(), 640, 480);
  // Skip counts frames that reach the sink. If the camera dropped some on the way, the eleventh
  // arrival has a number above 10.
  if (Dropped()) {
    EXPECT_GE(code, 10);
  } else {
    EXPECT_EQ(code, 10);
  }
}

// ---- bad input ----

struct BadCase {
  const char* name;
  std::vector<camt::Prop> props;
  // The detail part of the expected capture error; the test combines it with the capture category.
  int detail;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class CaptureRefuses : public CameraTest, public testing::WithParamInterface<BadCase> {};

TEST_P(CaptureRefuses, ABusErrorAndThePipeStaysStopped) {
  // Starts from a valid source and lays the case's properties over it, so the case differs from a
  // working setup in nothing else.
  pvx_plugin* src = SourceToFrames();
  pvx_structure* s = camt::MakeStructure("v4l2fmt", GetParam().props);
  pvx_plugin_setformat(src, s);
  pvx_object_delete(s);
  // Removed in each case, though only MissingDevice names this device.
  unlink(Host("/dev/video2").c_str());
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  EXPECT_EQ(pvx_pipe_get_state(pipe_), PVX_STATE_NULL);
  ASSERT_TRUE(bus_.WaitForCode(PVX_ERROR(PVX_CAT_CAPTURE, GetParam().detail)));
  // The refusal has to come before the pipe ever reports playing, and the error has to carry the
  // name given to the source plug-in.
  for (const pvxt::BusMessage& m : bus_.Messages()) {
    EXPECT_NE(m.code, PVX_MSG_STATE_PLAYING);
    if (m.code == PVX_ERROR(PVX_CAT_CAPTURE, GetParam().detail)) {
      EXPECT_EQ(m.text, "v4l2src");
    }
  }
  EXPECT_EQ(frames_.Frames().size(), 0u);
}

// The sizes break one rule at a time: 641 is odd but not too large, and 4098 is too large but
// even. /dev/video7 is beyond the four devices the fixture creates, while /tmp/video0 has a good
// number in a wrong folder.
INSTANTIATE_TEST_SUITE_P(
    Bad, CaptureRefuses,
    testing::Values(BadCase{"MissingDevice", {{"device", "/dev/video2"}}, PVX_CAPTURE_NO_DEVICE},
                    BadCase{"NoCameraNumber", {{"device", "/dev/video7"}}, PVX_CAPTURE_NO_DEVICE},
                    BadCase{"OtherPath", {{"device", "/tmp/video0"}}, PVX_CAPTURE_NO_DEVICE},
                    BadCase{"OddWidth", {{"width", 641}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"TooSmall", {{"height", 8}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"TooLarge", {{"width", 4098}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"UnknownCode", {{"pixelformat", "ABCD"}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"CodeOfFiveLetters", {{"pixelformat", "NV211"}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"Rotation45", {{"rotate", 45}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"NoRate", {{"fps_d", 0}}, PVX_CAPTURE_BAD_FORMAT},
                    BadCase{"NoBuffers", {{"buffers", 0}}, PVX_CAPTURE_BAD_FORMAT}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST_F(CameraTest, ACharacterDeviceIsRefusedByName) {
  // The fixture's plain file gives way to a link to a real character device, which exists but
  // isn't a simulated camera.
  ASSERT_EQ(unlink(Host("/dev/video1").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", Host("/dev/video1").c_str()), 0);
  SourceToFrames({{"device", "/dev/video1"}});
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(bus_.WaitForCode(PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_NOT_SUPPORTED)));
  for (const pvxt::BusMessage& m : bus_.Messages()) {
    if (m.code == PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_NOT_SUPPORTED)) {
      EXPECT_NE(m.str.find("/dev/video1"), std::string::npos) << m.str;
    }
  }
  EXPECT_EQ(pvx_pipe_get_state(pipe_), PVX_STATE_NULL);
}

TEST_F(CameraTest, AFileThatNamesNoCameraIsRefused) {
  // The file now gives the number 3, which doesn't match the 1 in its path. It exists already, so
  // O_CREAT isn't needed.
  ASSERT_EQ(HostWriteWhole(Host("/dev/video1"), "camera 3\n", O_WRONLY | O_TRUNC, 0644), 1);
  SourceToFrames({{"device", "/dev/video1"}});
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  EXPECT_TRUE(bus_.WaitForCode(PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_NO_DEVICE)));
}

TEST_F(CameraTest, AMissingIspFileIsAWarningAndCaptureRuns) {
  SourceToFrames({{"ini_path", "/mnt/blackbox/bin/isp.ini"}, {"channel", 2}, {"io", 1}, {"wdr", 1}, {"useisp", 1},
                  {"input", 3}});
  std::vector<Frame> f = RunFrames(2);
  EXPECT_EQ(f.size(), 2u);
  EXPECT_EQ(Count(PVX_NOTICE(PVX_CAT_CAPTURE, PVX_CAPTURE_NO_INI)), 1);
  // The dump is taken after the run and shows that the source keeps the properties it was given,
  // each on a line with plug-in, format and key.
  ASSERT_EQ(pvx_pipe_dump(pipe_, "/mnt/mmc/pipe.txt"), 0);
  std::string dump = HostFileText(Host("/mnt/mmc/pipe.txt"));
  for (const char* line : {"property v4l2src v4l2fmt channel 4 2", "property v4l2src v4l2fmt io 4 1",
                           "property v4l2src v4l2fmt wdr 4 1", "property v4l2src v4l2fmt useisp 4 1",
                           "property v4l2src v4l2fmt input 4 3"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

// ---- pacing and drops ----

TEST_F(CameraTest, StampsRiseAndSequenceGapsAreTheDroppedFrames) {
  // Two buffers at a high rate run out soon once the sink stops giving them back.
  SourceToFrames({{"fps_d", 100}, {"buffers", 2}, {"width", 160}, {"height", 120}});
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(frames_.WaitForCount(3));
  // The sink keeps its buffer and the queue the other: the camera has none.
  frames_.Hold(true);
  // The stamp of the newest frame marks the start of the hold; it is compared with the system
  // tick, so both have to use the same clock.
  uint32_t held_at = frames_.Frames().back().timestamp;
  // The unsigned difference read as signed stays right when the 32-bit tick wraps.
  ASSERT_TRUE(pvxt::WaitUntil([&] { return int32_t(JNX_GetSystemTick() - held_at) > 600; }));
  frames_.Hold(false);
  // Asks for 20 frames beyond those already logged, so the run goes on well past the gap.
  ASSERT_TRUE(frames_.WaitForCount(frames_.Frames().size() + 20));
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
  std::vector<Frame> f = frames_.Frames();
  uint64_t gaps = 0;
  for (size_t i = 1; i < f.size(); ++i) {
    EXPECT_GT(int32_t(f[i].timestamp - f[i - 1].timestamp), 0) << "frame " << i;
    ASSERT_GT(f[i].sequence, f[i - 1].sequence);
    // Sequence 5 followed by 9 adds 3, for the missing 6, 7 and 8.
    gaps += f[i].sequence - f[i - 1].sequence - 1;
  }
  uint64_t reported = 0;
  // One notice can stand for several frames, so the counts in param are added up and not the
  // notices.
  for (const pvxt::BusMessage& m : bus_.Messages())
    if (m.code == PVX_NOTICE(PVX_CAT_CAPTURE, PVX_CAPTURE_DROPPED)) reported += m.param;
  // Frames dropped after the last one that reached the sink are reported too.
  EXPECT_GE(reported, gaps);
  EXPECT_GT(gaps, 0u) << "the camera dropped while its buffers were held";
  uint64_t tail = reported - gaps;
  EXPECT_LE(tail, 10u) << "drops after the last frame are at most the stop's few";
}

// ---- clips ----

TEST_F(CameraTest, AThreeFrameClipLoopsAtTheAskedSize) {
  camt::WriteClip(Host("/sim/camera0.y4m"), 160, 120, {40, 120, 200});
  SourceToFrames({{"width", 320}, {"height", 240}, {"fps_d", 60}});
  // Seven frames from a clip of three make it start over at least twice.
  std::vector<Frame> f = RunFrames(7);
  ASSERT_EQ(f.size(), 7u);
  const int lumas[3] = {40, 120, 200};
  for (const Frame& fr : f) {
    ASSERT_EQ(fr.Bytes().size(), 320u * 240 * 3 / 2);
    const uint8_t* y = fr.memories[0].data();
    long sum = 0;
    for (int i = 0; i < 320 * 240; ++i) sum += y[i];
    // The clip picture follows from the sequence number, so a dropped frame doesn't shift the
    // expectation: number 4 has to show 120. The mean may be off by 1 to leave room for scaling.
    EXPECT_NEAR(double(sum) / (320 * 240), lumas[fr.sequence % 3], 1.0) << "frame " << fr.sequence;
  }
}

TEST_F(CameraTest, ARefusedClipIsABusError) {
  // The tag asks for 4:4:4 chroma, which the clip reader doesn't take.
  camt::WriteClip(Host("/sim/camera0.y4m"), 160, 120, {40}, "C444");
  SourceToFrames();
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  EXPECT_TRUE(bus_.WaitForCode(PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_BAD_CLIP)));
  EXPECT_EQ(pvx_pipe_get_state(pipe_), PVX_STATE_NULL);
}

TEST_F(CameraTest, AClipPlacedWhileRunningIsTakenUp) {
  SourceToFrames({{"width", 320}, {"height", 240}, {"fps_d", 100}});
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  // At least one frame has to come from the scene before the clip exists; the last check relies on
  // it.
  ASSERT_TRUE(frames_.WaitForCount(1));
  camt::WriteClip(Host("/sim/camera0.y4m"), 160, 120, {77});
  auto flat = [](const Frame& fr) {
    const std::vector<uint8_t>& y = fr.memories[0];
    // Looks at the luma alone, since the chroma follows in the same memory and has another value.
    return std::all_of(y.begin(), y.begin() + 320 * 240, [](uint8_t v) { return v == 77; });
  };
  EXPECT_TRUE(pvxt::WaitUntil([&] {
    std::vector<Frame> f = frames_.Frames();
    // Only the newest frame counts, as the older ones still show the scene. The list isn't empty,
    // because one frame was awaited above.
    return flat(f.back());
  }));
  pvx_pipe_set_state(pipe_, PVX_STATE_NULL);
  // A block code in the first frame shows that it came from the scene; the flat clip picture has
  // none.
  EXPECT_GE(camt::CodeOf(frames_.Frames()[0].memories[0].data(), 320, 240), 0) << "the scene before";
}

}  // namespace
