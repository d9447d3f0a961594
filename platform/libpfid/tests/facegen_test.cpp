// The face renderer, its scripts and pictures, and the facegen tool.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "facegen/picture_io.h"
#include "kit_fixture.h"
#include "pfid_dicts/dicts.h"

namespace facekit {
namespace {

// Reads in binary so that byte counts and offsets hold; a file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Checks the script grammar: segments separated by semicolons, each a pose, an angle for yaw and
// pitch, and a duration in seconds.
TEST(FacegenScriptTest, SegmentsAndPoses) {
  std::vector<facegen::Segment> segs;
  std::string err;
  ASSERT_TRUE(facegen::ParseScript("open 3; closed 3; yaw -25 3; none 12", &segs, &err)) << err;
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_TRUE(segs[0].pose.face && !segs[0].pose.closed);
  EXPECT_TRUE(segs[1].pose.closed);
  EXPECT_EQ(segs[2].pose.yaw, -25);
  EXPECT_EQ(segs[2].text, "yaw -25");
  EXPECT_FALSE(segs[3].pose.face);
  EXPECT_EQ(segs[3].seconds, 12);
  // Reuses segs, so a size of 1 shows both that empty segments are skipped and that a parse
  // replaces the earlier result.
  ASSERT_TRUE(facegen::ParseScript(" pitch 20 0.5 ;;", &segs, &err)) << err;
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].pose.pitch, 20);
  // Each entry breaks one rule, among them a missing or extra number, an unknown pose, an angle
  // out of range and a negative duration. The last one has a valid first segment, so an error
  // further on must fail the whole script.
  for (const char* bad : {"", ";", "open", "open x", "open 3 4", "blink 3", "yaw 3", "yaw 90 3", "open -1",
                          "closed 3; yaw left 3"}) {
    EXPECT_FALSE(facegen::ParseScript(bad, &segs, &err)) << bad;
    EXPECT_FALSE(err.empty()) << bad;
  }
}

// Rendering has to be a pure function of its arguments: the same pose and frame number give the
// same bytes, while another frame number or a missing face changes them.
TEST(FacegenRenderTest, FramesAreRepeatableAndNoisy) {
  facegen::Scene s;
  s.width = 160;
  s.height = 120;
  facegen::Pose open, none;
  none.face = false;
  std::vector<uint8_t> a(160 * 120), b(a.size()), c(a.size()), d(a.size());
  facegen::Render(s, open, 0.5, 5, a.data());
  facegen::Render(s, open, 0.5, 5, b.data());
  facegen::Render(s, open, 0.5, 6, c.data());
  facegen::Render(s, none, 0.5, 5, d.data());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);  // sensor noise per frame
  EXPECT_NE(a, d);
}

TEST(PictureIoTest, PgmRoundTripAndBadFiles) {
  sim::TempRoot dir;
  std::vector<uint8_t> grey(40 * 30);
  // Because 7 is odd, the 1,200 pixels run through all 256 byte values. That includes newlines and
  // spaces, which a reader must not mistake for header separators.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7);
  std::string err, path = dir.path() + "/a.pgm";
  ASSERT_TRUE(facegen::WritePgm(path, 40, 30, grey.data(), &err)) << err;
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(facegen::ReadPgm(path, &w, &h, &back, &err)) << err;
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(back, grey);
  std::string bytes = ReadFile(path);
  // The bad files are one byte short, of the wrong type, of too large a maximum value, of an
  // absurd width, and empty. The valid header "P5\n40 30\n255\n" is 13 bytes long, so substr(13)
  // keeps just the pixels.
  for (const std::string& bad : {bytes.substr(0, bytes.size() - 1), "P2\n40 30\n255\n" + bytes.substr(13),
                                 std::string("P5\n40 30\n65535\n"), std::string("P5\n99999999 1\n255\n"),
                                 std::string("")}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    EXPECT_FALSE(facegen::ReadPgm(path, &w, &h, &back, &err));
    EXPECT_FALSE(err.empty());
  }
  EXPECT_FALSE(facegen::ReadPgm(dir.path() + "/missing.pgm", &w, &h, &back, &err));
}

// At 10 frames a second the durations give 3, 2, 1 and 4 frames, which is where the printed ranges
// and the total of 10 come from.
TEST(FacegenToolTest, ClipHasTheScriptsFrames) {
  sim::TempRoot dir;
  std::string clip = dir.path() + "/face.y4m";
  RunResult r = RunTool({Tool("facegen"), "clip", "--size", "64x48", "--fps", "10", "--script",
                     "open 0.3; closed 0.2; yaw -25 0.1; none 0.4", "-o", clip});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "frames 0-2: open\nframes 3-4: closed\nframes 5-5: yaw -25\nframes 6-9: none\n");
  std::string y4m = ReadFile(clip);
  const std::string header = "YUV4MPEG2 W64 H48 F10:1 Ip A1:1 C420jpeg\n";
  ASSERT_EQ(y4m.compare(0, header.size(), header), 0) << y4m.substr(0, 60);
  // A frame is the 6-byte marker "FRAME\n", 3,072 bytes of luma and two chroma planes of a quarter
  // of that each: 4,614 bytes.
  const size_t frame = 6 + 64 * 48 * 3 / 2;
  ASSERT_EQ(y4m.size(), header.size() + 10 * frame);
  EXPECT_EQ(y4m.compare(header.size(), 6, "FRAME\n"), 0);
  // The first chroma byte follows the marker and the luma plane; 128 is the neutral value, meaning
  // no colour.
  EXPECT_EQ(uint8_t(y4m[header.size() + 6 + 64 * 48]), 128);  // grey chroma
}

// A still must match the clip's frame of the same number byte for byte. As noise varies with the
// frame number, this also shows that both commands count frames alike.
TEST(FacegenToolTest, StillIsTheClipsFrame) {
  sim::TempRoot dir;
  std::string still = dir.path() + "/s.pgm", clip = dir.path() + "/c.y4m";
  ASSERT_EQ(RunTool({Tool("facegen"), "still", "--size", "96x64", "--pose", "pitch 20", "--frame", "2", "-o", still})
                .status,
            0);
  ASSERT_EQ(RunTool({Tool("facegen"), "clip", "--size", "96x64", "--script", "pitch 20 0.3", "-o", clip}).status, 0);
  int w, h;
  std::vector<uint8_t> grey;
  std::string err;
  ASSERT_TRUE(facegen::ReadPgm(still, &w, &h, &grey, &err)) << err;
  std::string y4m = ReadFile(clip);
  // Skips the header line, two whole frames and the third frame's marker. Frame numbers start at
  // 0, so --frame 2 is the third. Only the luma plane is compared, because a PGM holds no chroma.
  size_t third = y4m.find('\n') + 1 + 2 * (6 + 96 * 64 * 3 / 2) + 6;
  ASSERT_GE(y4m.size(), third + grey.size());
  EXPECT_EQ(y4m.compare(third, grey.size(), std::string(grey.begin(), grey.end())), 0);
}

// Each command line must exit with an error and say something. The cases cover absent and unknown
// commands, missing options, an unknown pose, an odd width, a tiny picture, a yaw without its
// angle and a frame rate of 0.
TEST(FacegenToolTest, BadArgumentsAreRefused) {
  sim::TempRoot dir;
  std::string out = dir.path() + "/x";
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {},
           {"dance"},
           {"clip", "-o", out},
           {"clip", "--script", "open 1"},
           {"clip", "--script", "wink 1", "-o", out},
           {"clip", "--size", "65x48", "--script", "open 1", "-o", out},
           {"still", "--size", "10x10", "-o", out},
           {"still", "--pose", "yaw", "-o", out},
           {"still", "--fps", "0", "-o", out},
           {"dicts"},
       }) {
    // The list holds arguments only; RunTool expects the program's path in front of them.
    args.insert(args.begin(), Tool("facegen"));
    RunResult r = RunTool(args);
    EXPECT_NE(r.status, 0) << args.size();
    EXPECT_FALSE(r.out.empty());
  }
}

// The dictionaries: the host's cascades as they are, our gaze parameters.
TEST(FacegenToolTest, DictsWritesTheFourFiles) {
  sim::TempRoot dir;
  std::string dms = dir.path() + "/mnt/mmc/dms";
  RunResult r = RunTool({Tool("facegen"), "dicts", dms});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const pfid_dicts::DictFile& f : pfid_dicts::kDictFiles) {
    SCOPED_TRACE(f.name);
    std::string bytes = ReadFile(dms + "/" + f.name);
    // An entry with a source is a plain copy from OpenCV's data directory; one without is the gaze
    // dictionary, whose text is generated.
    if (f.source)
      EXPECT_EQ(bytes, ReadFile(std::string(pfid_dicts::kOpenCvDataDir) + "/" + f.source));
    else
      EXPECT_EQ(bytes, pfid_dicts::GazeText());
    EXPECT_NE(r.out.find(f.name), std::string::npos);
  }
  // Pointing the tool at a directory that does not exist must fail with status 1 and name the
  // option to correct, even though dms already holds the files of the first run.
  r = RunTool({Tool("facegen"), "dicts", dms, "--opencv-data", dir.path() + "/none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("opencv-data"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace facekit
