/*
 * Writes small Y4M clips under a temporary board root and checks which ones the clip reader opens.
 * The parameterized test varies the size, the header tags and the bytes after the last frame, and
 * reads a frame back when the clip should open. The other test damages a clip one part at a time
 * and expects a refusal each time. Both set the process-wide board root and put it back to empty
 * at the end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include "board/board.h"
#include "board/host_file.h"
#include "camera_fixture.h"
#include "sim/temp_root.h"
#include "y4m_clip.h"

namespace {

struct ClipCase {
  const char* name;
  int w, h;
  const char* tags;
  size_t extra;     // bytes after the three frames
  int frames;       // -1: refused
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipHeader : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipHeader, ParsedStrictly) {
  const ClipCase& c = GetParam();
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  // The frames get the lumas 10, 20 and 30, so a first byte of 30 below proves that index 2 is the
  // third frame.
  camt::WriteClip(root.Host("/sim/camera0.y4m"), c.w, c.h, {10, 20, 30}, c.tags, c.extra);
  pvxcap::Y4mClip clip;
  std::string error;
  bool ok = clip.Open("/sim/camera0.y4m", &error);
  if (c.frames < 0) {
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
  } else {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(int(clip.frames()), c.frames);
    EXPECT_EQ(clip.width(), c.w);
    std::vector<uint8_t> f;
    ASSERT_TRUE(clip.ReadFrame(2, &f));
    EXPECT_EQ(f[0], 30);
    EXPECT_EQ(f.size(), clip.frame_bytes());
  }
  BoardSetRootForTest("");
}

// In TruncatedLastFrame the extra bytes are 6 for "FRAME" and its newline plus 1000 of the 4608 a
// 64x48 frame needs, so the partial frame is not counted and the clip still opens with three.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipHeader,
    testing::Values(ClipCase{"Jpeg", 64, 48, "F10:1 C420jpeg", 0, 3}, ClipCase{"Mpeg2", 64, 48, "C420mpeg2", 0, 3},
                    ClipCase{"Paldv", 64, 48, "C420paldv XYSCSS=420PALDV", 0, 3}, ClipCase{"NoChroma", 64, 48, "", 0, 3},
                    ClipCase{"OddSize", 63, 47, "C420jpeg", 0, 3},
                    ClipCase{"TruncatedLastFrame", 64, 48, "C420jpeg", 6 + 1000, 3},
                    ClipCase{"Chroma422", 64, 48, "C422", 0, -1}, ClipCase{"Mono", 64, 48, "Cmono", 0, -1},
                    ClipCase{"TenBit", 64, 48, "C420p10", 0, -1}, ClipCase{"TooWide", 4100, 4, "", 0, -1},
                    ClipCase{"DoubleSpace", 64, 48, " C420jpeg", 0, -1}),
    [](const testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

TEST(ClipFile, NoSignatureOrNoFrameIsRefused) {
  sim::TempRoot root;
  BoardSetRootForTest(root.path());
  std::string error;
  pvxcap::Y4mClip clip;
  camt::WriteClip(root.Host("/sim/a.y4m"), 16, 16, {}, "C420jpeg");
  EXPECT_FALSE(clip.Open("/sim/a.y4m", &error)) << "no frame";
  camt::WriteClip(root.Host("/sim/b.y4m"), 16, 16, {1}, "C420jpeg");
  std::string data = HostFileText(root.Host("/sim/b.y4m"));
  data.replace(0, 9, "YUV4MPEG3");
  HostWriteWhole(root.Host("/sim/b.y4m"), data, O_WRONLY | O_TRUNC, 0644);
  EXPECT_FALSE(clip.Open("/sim/b.y4m", &error)) << "signature";
  // The signature is made good again, so the next refusal can come only from the frame header.
  data.replace(0, 9, "YUV4MPEG2");
  size_t at = data.find("FRAME");
  data.replace(at, 5, "FRAMX");
  HostWriteWhole(root.Host("/sim/b.y4m"), data, O_WRONLY | O_TRUNC, 0644);
  EXPECT_FALSE(clip.Open("/sim/b.y4m", &error)) << "frame header";
  EXPECT_FALSE(clip.Open("/sim/none.y4m", &error)) << "missing";
  BoardSetRootForTest("");
}

}  // namespace
