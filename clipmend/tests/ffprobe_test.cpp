// Repairs of recordings with real H.264 (made with the ffmpeg program),
// checked with ffprobe; and the same with the recorder's own recordings when
// its recording tool is built.
#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "avi_builder.h"
#include "avi_reader.h"
#include "test_support.h"

namespace {

using avikit::Bytes;
using cmtest::BoardRootTest;
using cmtest::HasLine;
using cmtest::Lines;
using cmtest::RunResult;
using cmtest::Spawn;

const char kPath[] = "/mnt/mmc/Normal/20240101-120000s_FO_N.tmp";

class FfprobeTest : public BoardRootTest {
 protected:
  // The base set-up comes first, before the look for the programs. A skip raised here keeps the
  // test body from running, so Encode and Probe can count on both programs.
  void SetUp() override {
    BoardRootTest::SetUp();
    if (!cmtest::HaveProgram("ffmpeg") || !cmtest::HaveProgram("ffprobe"))
      GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  }

  // 12 s of 160x120 H.264 at 30 fps, a key frame with SPS every 30 frames.
  std::vector<Bytes> Encode(const std::string& source) {
    // Two sources must not share a file: "testsrc" gives testsrc.h264, and "testsrc2", just 8
    // characters long, gives testsrc2.h264.
    std::string out = root_ + "/" + source.substr(0, 8) + ".h264";
    // -bf 0 keeps the pictures in the order they are shown, and repeat-headers=1 puts the
    // parameter sets before every key frame, so each can be decoded without what came before. The
    // output is a bare H.264 stream without a container, which SplitAccessUnits can divide.
    RunResult r = Spawn({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source + "=size=160x120:rate=30",
                         "-t", "12", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "30",
                         "-pix_fmt", "yuv420p", "-x264-params", "repeat-headers=1", "-f", "h264", out});
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(out, std::ios::binary);
    Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return avikit::SplitAccessUnits(stream);
  }

  // Packets per stream as ffprobe counts them: "codec,count" lines.
  std::vector<std::string> Probe(const std::string& realPath) {
    // -count_packets makes ffprobe read the file to its end and count, instead of relying on a
    // length in a header; p=0 drops the section name, which leaves lines such as "h264,270".
    RunResult r = Spawn({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                         "stream=codec_name,nb_read_packets", "-of", "csv=p=0", realPath});
    EXPECT_EQ(r.status, 0) << r.out;
    return Lines(r.out);
  }
};

TEST_F(FfprobeTest, RecordingCutAtNineSecondsPlays) {
  std::vector<std::vector<Bytes>> frames = {Encode("testsrc"), Encode("testsrc2")};
  ASSERT_EQ(frames[0].size(), 360u);
  ASSERT_EQ(frames[1].size(), 360u);
  ASSERT_TRUE(avikit::IsKeyFrameStart(frames[0][0].data(), frames[0][0].size()));
  ASSERT_TRUE(avikit::IsKeyFrameStart(frames[1][30].data(), frames[1][30].size()));

  avikit::Layout layout;
  layout.width = 160;
  layout.height = 120;
  layout.logicalPath = kPath;
  avikit::Plan plan;
  plan.frames = 360;
  // The plan holds only a pointer: frames has to live until Build returns.
  plan.realFrames = &frames;
  avikit::Image img = avikit::Build(layout, plan, false);
  // The power goes at 9 s, in the middle of the first frame of that second.
  const avikit::ChunkInfo* cut = nullptr;
  // Frame 270 of stream 00 falls on 270 / 30 = 9 s, so the first chunk at or past 9000 ms has
  // frames 0 to 269 of both streams in front of it. The pointer goes into img.chunks, so img must
  // stay as it is.
  for (const auto& c : img.chunks)
    if (c.timeMs >= 9000) {
      cut = &c;
      break;
    }
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->id, "00dc");
  // 8 bytes of chunk header and half the data: the header is valid, but the frame is not whole and
  // must not be counted.
  Bytes exact(img.bytes.begin(), img.bytes.begin() + cut->pos + 8 + cut->size / 2);

  struct Variant {
    const char* path;
    bool preallocated;
  };
  // On the card, exact length and pre-allocated; and outside it, as a
  // recording made on the development machine.
  for (const Variant& v : {Variant{kPath, false}, Variant{kPath, true},
                           Variant{"/data/20240101-120000s_FO_N.tmp", false}}) {
    SCOPED_TRACE(std::string(v.path) + (v.preallocated ? " pre-allocated" : " exact length"));
    Bytes file = v.preallocated ? avikit::Preallocated(exact, img.bytes.size() + 300000, avikit::OldData::kRandom)
                                : exact;
    Write(v.path, file);
    RunResult r = RunProgram({v.path});
    ASSERT_EQ(r.status, 0) << r.out;
    // 270 frames of each of the two streams; counting the cut one would give 541.
    EXPECT_TRUE(HasLine(r.out, "video frame : 540")) << r.out;

    std::vector<std::string> streams = Probe(Real(v.path));
    ASSERT_GE(streams.size(), 3u);
    EXPECT_EQ(streams[0], "h264,270");
    EXPECT_EQ(streams[1], "h264,270");
    // Only the codec is compared, as a prefix; the number of sound packets is left open.
    EXPECT_EQ(streams[2].rfind("pcm_s16le,", 0), 0u) << streams[2];

    RunResult again = RunProgram({v.path});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(HasLine(again.out, "This is a good file")) << again.out;
  }
}

// The recorder's recording tool, when built: record, cut by ending the
// process, repair, probe.
TEST(RecsynthAcceptance, AbortedRecordingIsRepaired) {
  std::string recsynth = std::string(BB_BIN_DIR) + "/recsynth";
  if (access(recsynth.c_str(), X_OK) != 0) GTEST_SKIP() << "recsynth is not built";
  if (!cmtest::HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // mkdtemp writes the chosen name over the six X, so this has to be a writable array.
  char tmpl[] = "/tmp/clipmend-rs-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  RunResult rec = Spawn({recsynth, "--channels", "2", "--seconds", "12", "--abort-at", "9", "--out", dir},
                        {"BB_ROOT="});
  std::string file;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".tmp") file = dir + "/" + n;
    }
    closedir(d);
  }
  ASSERT_FALSE(file.empty()) << rec.out;
  RunResult r = Spawn({std::string(BB_BIN_DIR) + "/clipmend", file}, {"BB_ROOT="});
  EXPECT_EQ(r.status, 0) << r.out;
  RunResult probe = Spawn({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                           "-of", "csv=p=0", file});
  std::vector<std::string> counts = Lines(probe.out);
  ASSERT_GE(counts.size(), 2u) << probe.out;
  for (int s = 0; s < 2; ++s) {
    int packets = atoi(counts[static_cast<size_t>(s)].c_str());
    // Bounds, because how much had reached the file when the process ended is not fixed: 9 s at 30
    // pictures a second would be 270.
    EXPECT_GE(packets, 240) << "stream " << s;
    EXPECT_LE(packets, 280) << "stream " << s;
  }
  // The data stream keeps its 20 samples a second: it lasts as long as the
  // pictures.
  RunResult times = Spawn({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0",
                           file});
  // -1 means not seen. A missing stream then fails the checks below, and so does a duration that
  // is no number, which atof turns into 0.
  double video = -1, data = -1;
  for (const std::string& line : Lines(times.out)) {
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    std::string type = line.substr(0, comma);
    double d = atof(line.c_str() + comma + 1);
    if (type == "video" && video < 0) video = d;
    if (type == "subtitle" || type == "data") data = d;
  }
  EXPECT_GT(video, 7.5) << times.out;
  // 0.25 s is 5 samples at 20 a second. With a rate of 50 in the header, the 180 samples of 9 s
  // would last only 3.6 s and fail here.
  EXPECT_NEAR(data, video, 0.25) << times.out;
  RunResult again = Spawn({std::string(BB_BIN_DIR) + "/clipmend", file}, {"BB_ROOT="});
  EXPECT_TRUE(HasLine(again.out, "This is a good file")) << again.out;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
